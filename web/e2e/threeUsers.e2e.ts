import { mkdirSync } from 'node:fs';
import { resolve } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, beforeEach, expect, it } from 'vitest';
import { DEMO_GROUP_ID } from '../../stand-ins/server/state/seed';
import { control } from '../../stand-ins/server/test-support';
import { lowContrastTexts } from './contrast';
import { screenshotBothPalettes, signedInPage, startWorld, toastAfter, type E2eWorld } from './support';

// Three users, each in a page of their own: alice owns the demo group, bob administers it and
// carol is a member; alice is friends with both. They manage the group from the conversation
// header and the management dialog, and change their friendships from the header's menu.
const SHOTS = resolve(__dirname, '../../build/e2e-shots/three-users');
const GROUP_ROW = `.conversation-row[data-conversation-id="GROUP${DEMO_GROUP_ID}"]`;
let world: E2eWorld;

const ALICE = '10001';
const BOB = '10002';
const CAROL = '10003';
let pages: Page[] = [];

beforeAll(async () => {
  mkdirSync(SHOTS, { recursive: true });
  world = await startWorld();
}, 300_000);
afterAll(async () => world?.dispose());

beforeEach(async () => {
  await control(world.server, 'reset');
  await control(world.server, 'captcha', { enabled: false });
  const cloud = world.server.world.cloud;
  cloud.contacts.addFriend(ALICE, CAROL, { source: 'AddSource_Type_vekta_k', wording: '', remark: '' });
  cloud.contacts.accept(CAROL, ALICE, '');
  cloud.send(CAROL, { ID: 'carol-hello', conversationType: 'C2C', to: ALICE, type: 'TIMTextElem', payload: { text: '我是 Carol' }, cloudCustomData: '', needReadReceipt: false, atUserList: [], clientTime: 0, random: 0, clientSequence: 0 }, null);
});
afterEach(async () => {
  await Promise.all(pages.map((page) => page.context().close()));
  pages = [];
});

async function signInAll(): Promise<[Page, Page, Page]> {
  const signedIn = await Promise.all([signedInPage(world, 'alice', 'Alice#2025'), signedInPage(world, 'bob', 'Bob#2025', 'dark'), signedInPage(world, 'carol', 'Carol#2025')]);
  pages = signedIn;
  return signedIn;
}

function cloudGroup() {
  return world.server.world.cloud.snapshot().groups.find((group) => group.groupID === DEMO_GROUP_ID);
}

async function openGroup(page: Page): Promise<void> {
  await page.click(GROUP_ROW);
  await page.waitForSelector('.chat-session-header >> text=Velm 演示群');
}

async function menuItem(page: Page, label: string): Promise<void> {
  await page.click('.chat-session-header button[aria-label="更多"]');
  await page.click(`.chat-session-menu-item:has-text("${label}")`);
}

async function confirmDanger(page: Page, label: string): Promise<void> {
  await page.click(`.vk-danger-dialog >> button:text-is("${label}")`);
}

async function pickMember(page: Page, dialog: string, name: string): Promise<void> {
  await page.click(`${dialog} .vk-contact-pick-row:has-text("${name}")`);
}

const memberIds = () => cloudGroup()?.members.map((member) => member.userID) ?? [];

it(
  'the owner mutes and frees a member, removes and invites them, changes the avatar and hands the group to the administrator',
  { timeout: 280_000 },
  async () => {
    const [alice, bob, carol] = await signInAll();
    await Promise.all([openGroup(alice), openGroup(bob), openGroup(carol)]);
    // The role badges of the side bar read in the light (alice) and the dark (bob) palette.
    for (const page of [alice, bob]) {
      await page.waitForSelector('.group-sidebar-badge.owner');
      expect(await lowContrastTexts(page, 4.5, '.group-sidebar-rows')).toEqual([]);
    }

    // Long-term mute from the management dialog locks carol's composer; lifting it frees it.
    await alice.click('button[aria-label="群管理"]');
    await alice.waitForSelector('[data-dialog="group-manage"] >> text=允许普通成员显示语音/视频按钮');
    await alice.screenshot({ path: `${SHOTS}/alice-manage-light.png` });
    await alice.click('.manage-card:has-text("成员禁言") >> button:text-is("添加")');
    await pickMember(alice, '[data-overlay="mute-picker"]', 'Carol');
    await alice.screenshot({ path: `${SHOTS}/alice-mute-picker-light.png` });
    await toastAfter(alice, () => alice.click('button:has-text("确认禁言")'), '成员禁言已更新');
    await carol.waitForSelector('.chat-composer >> text=你已被禁言，暂时无法发言');
    await alice.click('button:text-is("查看禁言列表")');
    await toastAfter(alice, () => alice.click('[data-overlay="mute-list"] >> button:has-text("解除")'), '已解除成员禁言');
    await carol.waitForSelector('.chat-composer >> text=你已被禁言，暂时无法发言', { state: 'detached' });
    await alice.keyboard.press('Escape');
    await alice.keyboard.press('Escape');
    await alice.waitForSelector('[data-dialog="group-manage"]', { state: 'detached' });

    // Removal asks first; inviting carol back makes her a member again.
    await alice.click('button[aria-label="移除成员"]');
    await pickMember(alice, '[data-dialog="group-member-action"]', 'Carol');
    await screenshotBothPalettes(alice, `${SHOTS}/alice-remove-members`);
    await alice.click('[data-dialog="group-member-action"] >> button:has-text("确认移除")');
    await toastAfter(alice, () => confirmDanger(alice, '确认移除'), '已移出');
    await expect.poll(memberIds).not.toContain(CAROL);
    await alice.click('button[aria-label="邀请好友"]');
    await pickMember(alice, '[data-dialog="group-member-action"]', 'Carol');
    await toastAfter(alice, () => alice.click('[data-dialog="group-member-action"] >> button:has-text("确定邀请")'), '已发出邀请');
    await expect.poll(memberIds).toContain(CAROL);

    // A default avatar reaches the chat group.
    await alice.click('.chat-session-header button[aria-label="更多"]');
    await alice.click('.chat-session-card-avatar');
    await alice.waitForSelector('[data-dialog="group-avatar-picker"] .avatar-option');
    await alice.screenshot({ path: `${SHOTS}/alice-avatar-picker-light.png` });
    await toastAfter(alice, () => alice.click('[data-dialog="group-avatar-picker"] .avatar-option >> nth=0'), '群头像已更新');
    await alice.waitForSelector('[data-dialog="group-avatar-picker"]', { state: 'detached' });
    await expect.poll(() => cloudGroup()?.avatar).not.toBe('');

    // Handing the group to bob gives him the owner's switches and takes alice's management away.
    await menuItem(alice, '转让群主');
    await pickMember(alice, '[data-dialog="group-transfer-owner"]', 'Bob');
    await alice.click('[data-dialog="group-transfer-owner"] >> button:has-text("确认转让")');
    await toastAfter(alice, () => confirmDanger(alice, '确认转让'), '已转让');
    await expect.poll(() => cloudGroup()?.ownerID).toBe(BOB);
    await alice.waitForSelector('button[aria-label="群管理"]', { state: 'detached' });
    await bob.click('button[aria-label="群管理"]');
    await bob.waitForSelector('[data-dialog="group-manage"] >> text=允许普通成员显示语音/视频按钮');
    await bob.screenshot({ path: `${SHOTS}/bob-manage-dark.png` });
    await bob.keyboard.press('Escape');
    await bob.click('.chat-session-header button[aria-label="更多"]');
    await bob.click('.chat-session-card-avatar');
    await bob.waitForSelector('[data-dialog="group-avatar-picker"] .avatar-option img');
    await bob.screenshot({ path: `${SHOTS}/bob-avatar-picker-dark.png` });
  },
);

it('a remark, a block and a deleted friend reach the chat cloud; a member leaves the group and its owner dissolves it', { timeout: 240_000 }, async () => {
  const [alice, bob, carol] = await signInAll();
  const contacts = world.server.world.cloud.contacts;

  await alice.click('.conversation-row[data-conversation-id="C2C10002"]');
  await menuItem(alice, '设置备注');
  await alice.fill('input[placeholder="输入备注名，留空表示清除备注"]', '老鲍');
  await alice.click('button:text-is("保存")');
  await alice.waitForSelector('.conversation-row[data-conversation-id="C2C10002"] >> text=老鲍');
  await expect.poll(() => contacts.friendProfiles(ALICE, [BOB])[0]?.friendRemark).toBe('老鲍');
  await menuItem(alice, '拉黑好友');
  await toastAfter(alice, () => confirmDanger(alice, '拉黑'), '已拉黑');
  await alice.waitForSelector('.vk-danger-dialog', { state: 'detached' });
  await expect.poll(() => contacts.isBlocked(ALICE, BOB)).toBe(true);
  await expect.poll(() => contacts.isFriend(ALICE, BOB)).toBe(false);

  await alice.click('.conversation-row[data-conversation-id="C2C10003"]');
  await menuItem(alice, '删除好友');
  await confirmDanger(alice, '删除');
  await expect.poll(() => contacts.isFriend(ALICE, CAROL)).toBe(false);
  await alice.waitForSelector('.vk-danger-dialog', { state: 'detached' });
  await alice.screenshot({ path: `${SHOTS}/alice-friends-after.png` });

  await openGroup(carol);
  await menuItem(carol, '退出群聊');
  await confirmDanger(carol, '退出群聊');
  await carol.waitForSelector(GROUP_ROW, { state: 'detached' });
  await expect.poll(memberIds).not.toContain(CAROL);

  await openGroup(bob);
  await openGroup(alice);
  await menuItem(alice, '解散群聊');
  await confirmDanger(alice, '解散群聊');
  await alice.waitForSelector(GROUP_ROW, { state: 'detached' });
  await bob.waitForSelector(GROUP_ROW, { state: 'detached' });
  await expect.poll(cloudGroup).toBeUndefined();
  await bob.screenshot({ path: `${SHOTS}/bob-after-dissolve-dark.png` });
});
