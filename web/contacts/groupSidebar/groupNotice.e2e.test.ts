import { afterEach, describe, expect, it, vi } from 'vitest';
import { flushPromises } from '@vue/test-utils';
import type { ChatCloud } from '../../../stand-ins/cloud/cloud';
import { ManualClock } from '../../../stand-ins/cloud/clock';
import { inProcessLinks } from '../../../stand-ins/sdk/link';
import { createStandInSdk } from '../../../stand-ins/sdk/module';
import { seededCloud, TEST_APP_ID } from '../../../stand-ins/sdk/test-fixtures';
import TIMUploadPlugin from '../../../stand-ins/sdk/upload-plugin';
import standInFriendPlugin from '../../../stand-ins/sdk/friend-plugin';
import { ImService } from '../../chat-service/imService';
import type { ChatSdkModule } from '../../chat-service/sdk/sdk-types';
import { HeldRequests } from '../../test-support/heldRequests';
import GroupChatSidebar from './GroupChatSidebar.vue';
import { buttonNamed, fakeContactServices, mountWithServices, unmountAll } from '../services/contactTestServices';

// alice, the owner, edits the group notice in the side panel while bob, an administrator driven
// from here through the stand-in cloud, changes it too; alice's own save is held on its way out.

const GROUP = 'team';
const CONVERSATION = { id: `GROUP${GROUP}`, kind: 'group', members: 0 };
let cloud: ChatCloud | null = null;
const services: ImService[] = [];

afterEach(async () => {
  unmountAll();
  for (const service of services.splice(0)) await service.logout();
  cloud = null;
});

async function signedIn(userID: string, network = new HeldRequests()): Promise<ImService> {
  const { sdk } = createStandInSdk({ links: network.links(inProcessLinks(cloud!)) });
  const service = new ImService({
    adapter: { loadSdk: async () => sdk as unknown as ChatSdkModule, loadSdkPlugins: async () => [standInFriendPlugin], loadUploadPlugin: async () => TIMUploadPlugin, loadCallEngine: async () => null },
    readAppId: () => TEST_APP_ID,
    warn: () => undefined,
  });
  services.push(service);
  expect(await service.login(userID, cloud!.issueUserSig(userID))).toBe(true);
  return service;
}

const editor = () => document.querySelector<HTMLTextAreaElement>('[data-dialog="group-profile-detail"] textarea');
const changedNote = () => document.querySelector('[data-detail="changed-meanwhile"]')?.textContent ?? null;
const cardText = () => document.querySelector('.group-sidebar-card-text')?.textContent;

describe('the group notice editor against an administrator’s changes', { timeout: 30_000 }, () => {
  it('keeps what alice types, shows bob’s notice beside it, and saves her words though her request reaches the cloud after his next change', async () => {
    cloud = seededCloud(new ManualClock(Date.now()));
    const network = new HeldRequests();
    const alice = await signedIn('alice', network);
    const bob = await signedIn('bob');
    const fakes = fakeContactServices();
    const wrapper = mountWithServices(GroupChatSidebar, { conversation: CONVERSATION, open: true, messages: [] }, { ...fakes, services: { ...fakes.services, im: alice } as never });
    // The empty text shows while the profile loads too: the label says when it has come.
    await vi.waitFor(() => expect([document.querySelector('.group-sidebar-card-label')?.textContent, cardText()]).toEqual(['群公告', '暂无群公告']));

    document.querySelector<HTMLButtonElement>('.group-sidebar-card')!.click();
    await flushPromises();
    buttonNamed('编辑').click();
    await flushPromises();
    editor()!.value = 'alice 的公告';
    editor()!.dispatchEvent(new Event('input'));

    // The home view hands the side panel the group tip of bob's change, on which it reloads.
    await bob.updateGroupProfile({ groupID: GROUP, notification: 'bob 的公告' });
    const tip = await vi.waitFor(async () => {
      const last = (await alice.getMessageList(CONVERSATION.id, '')).list.at(-1);
      expect(last?.type).toBe('TIMGroupTipElem');
      return last!;
    });
    await wrapper.setProps({ messages: [tip] });
    await vi.waitFor(() => expect(changedNote()).toBe('已被他人修改为：bob 的公告'));
    expect(editor()!.value).toBe('alice 的公告');

    const request = network.holdNext('updateGroupProfile');
    buttonNamed('保存').click();
    await request.left;
    await bob.updateGroupProfile({ groupID: GROUP, notification: 'bob 的第二版' });
    request.release();

    await vi.waitFor(() => expect(fakes.toast.success).toHaveBeenCalledWith('已保存'));
    expect((await bob.getGroupProfile(GROUP))?.notice).toBe('alice 的公告');
    await vi.waitFor(() => expect(cardText()).toBe('alice 的公告'));
    expect(editor()).toBeNull();
  });
});
