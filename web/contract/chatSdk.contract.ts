import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { BASE_EVENT, BASE_TYPES } from '../../stand-ins/sdk/constants';
import { useContractPage } from './contractBrowser';
import type { ChatSide, ChatSurface } from './contractPage';

// The chat SDK the page loads against our stand-in: the names the chat service calls and reads,
// on the instance the service builds (with the plug-ins it applies), and how calls are refused.
const contract = useContractPage();

const SERVICE_SOURCE = (() => {
  const folder = join(import.meta.dirname, '../chat-service');
  return readdirSync(folder, { recursive: true, encoding: 'utf8' })
    .filter((name) => name.endsWith('.ts') && !name.includes('.test.') && !name.endsWith('.e2e.test.ts'))
    .map((name) => readFileSync(join(folder, name), 'utf8'))
    .join('\n');
})();

/**
 * The vendor instance's methods that the chat service calls: those its code calls on an instance
 * (`tim.name(`, `tim?.name?.(`) or names as text for `sdkMethod`. Taken from the vendor's list, so
 * that a method the stand-in lacks is found whether or not the stand-in knows of it.
 */
function methodsTheServiceCalls(vendorMethods: readonly string[]): string[] {
  return vendorMethods.filter((name) => new RegExp(`\\btim[?!]?\\.${name}\\b|(?<!addEventListener\\()'${name}'`).test(SERVICE_SOURCE));
}

/** The events the service binds; the lite build defines no group-application event, so that one may be missing. */
const BOUND_EVENTS = [
  'SDK_READY',
  'SDK_NOT_READY',
  'CONVERSATION_LIST_UPDATED',
  'TOTAL_UNREAD_MESSAGE_COUNT_UPDATED',
  'PROFILE_UPDATED',
  'USER_STATUS_UPDATED',
  'FRIEND_LIST_UPDATED',
  'FRIEND_APPLICATION_LIST_UPDATED',
  'GROUP_LIST_UPDATED',
  'GROUP_ATTRIBUTES_UPDATED',
  'BLACKLIST_UPDATED',
  'MESSAGE_RECEIVED',
  'MESSAGE_MODIFIED',
  'MESSAGE_REVOKED',
  'MESSAGE_READ_BY_PEER',
  'MESSAGE_READ_RECEIPT_RECEIVED',
  'KICKED_OUT',
  'ERROR',
];

/** The constants the service reads by key (with a fallback of its own where the table lacks one). */
const READ_TYPES = [
  'ALLOW_TYPE_ALLOW_ANY',
  'ALLOW_TYPE_DENY_ANY',
  'ALLOW_TYPE_NEED_CONFIRM',
  'CONV_GROUP',
  'GENDER_FEMALE',
  'GENDER_MALE',
  'GENDER_UNKNOWN',
  'MSG_AT_ALL',
  'MSG_REMIND_ACPT_AND_NOTE',
  'MSG_REMIND_ACPT_NOT_NOTE',
  'SNS_ADD_TYPE_BOTH',
  'SNS_APPLICATION_AGREE_AND_ADD',
  'SNS_APPLICATION_SENT_TO_ME',
  'SNS_CHECK_TYPE_BOTH',
  'SNS_DELETE_TYPE_BOTH',
  'SNS_TYPE_A_WITH_B',
  'SNS_TYPE_BOTH_WAY',
  'USER_STATUS_ONLINE',
];

function surfaceOf(side: ChatSide): Promise<ChatSurface> {
  return contract.page.evaluate((which) => window.velmContract.describeChat(which), side);
}

function missingFrom(table: Record<string, unknown>, keys: readonly string[]): string[] {
  return keys.filter((key) => !Object.hasOwn(table, key));
}

describe('the chat SDK as the service builds it', () => {
  it('is the lite build 1.6.10, with the upload plug-in registered', async () => {
    const vendor = await surfaceOf('vendor');
    expect(vendor.version).toBe('1.6.10');
    expect(vendor.uploadPluginRegistered).toBe(true);
  });

  it.each(['vendor', 'stand-in'] as const)('the %s instance offers every event and constant the service uses', async (side) => {
    const surface = await surfaceOf(side);
    expect({ events: missingFrom(surface.EVENT, BOUND_EVENTS), types: missingFrom(surface.TYPES, READ_TYPES) }).toEqual({ events: [], types: [] });
    expect(surface.EVENT).not.toHaveProperty('GROUP_APPLICATION_LIST_UPDATED');
  });

  it('the stand-in offers every vendor method the service calls, and none the vendor lacks', async () => {
    const [vendor, standIn] = await Promise.all([surfaceOf('vendor'), surfaceOf('stand-in')]);
    const called = methodsTheServiceCalls(vendor.methods);
    // The finder must see the service's calls at all: a few it cannot do without.
    expect(called).toEqual(expect.arrayContaining(['login', 'logout', 'on', 'off', 'sendMessage', 'getConversationList', 'getFriendList', 'createTextMessage']));
    expect({
      lacking: called.filter((name) => !standIn.methods.includes(name)),
      beyondVendor: standIn.methods.filter((name) => !vendor.methods.includes(name)),
    }).toEqual({ lacking: [], beyondVendor: [] });
  });

  it('the stand-in names its events and constants as the vendor does', async () => {
    const [vendor, standIn] = await Promise.all([surfaceOf('vendor'), surfaceOf('stand-in')]);
    const differing = (ours: Record<string, unknown>, theirs: Record<string, unknown>) =>
      Object.entries(ours)
        .filter(([key, value]) => theirs[key] !== value)
        .map(([key, value]) => `${key}: ours ${JSON.stringify(value)}, vendor ${JSON.stringify(theirs[key])}`);
    expect({
      events: differing(BASE_EVENT, vendor.EVENT),
      eventsBuilt: differing(standIn.EVENT, vendor.EVENT),
      types: differing(BASE_TYPES, vendor.TYPES),
      typesBuilt: differing(standIn.TYPES, vendor.TYPES),
    }).toEqual({ events: [], eventsBuilt: [], types: [], typesBuilt: [] });
  });
});

describe('a new instance after sign-out', () => {
  it.each(['vendor', 'stand-in'] as const)('the %s SDK makes a new instance that offers friends again', async (side) => {
    const dialled = contract.webSockets.length;
    const { destroyed, surface } = await contract.page.evaluate((which) => window.velmContract.renewedAfterSignOut(which), side);
    expect(destroyed).toBe(true);
    expect(['getFriendList', 'addToBlacklist', 'sendMessage'].filter((name) => !surface.methods.includes(name))).toEqual([]);
    expect(surface.uploadPluginRegistered).toBe(true);
    // The vendor's new instance dials its cloud again, as the next sign-in needs; ours dials at its first call.
    if (side === 'vendor') await expect.poll(() => contract.webSockets.length).toBeGreaterThan(dialled);
  });

  it('the vendor answers the same object again, whose listeners outlive the sign-out: the service takes its own off', async () => {
    expect(await contract.page.evaluate(() => window.velmContract.instanceAcrossSignOut('vendor'))).toEqual({ sameObject: true, earlierListenerRuns: true });
  });
});

describe('what the vendor fetches of its own', () => {
  it('asks its servers for its error texts as an instance is made, and a refusal leaves the page running and the instance usable', async () => {
    const surface = await surfaceOf('vendor');
    expect(surface.methods).toContain('login');
    await expect.poll(() => contract.refusedRequests.filter((url) => url.startsWith('https://web.sdk.qcloud.com/im/download/error-message/'))).not.toEqual([]);
    expect(contract.pageErrors).toEqual([]);
  });
});

describe('refusals before sign-in, through the service’s error texts', () => {
  // Calls whose refusal the service shows: by code 2024, without a text of its own, so the
  // operation's fallback shows; a check of parameters fails without a code and shows its own text.
  const CALLS = [
    { method: 'getMessageList', args: [{ conversationID: 'C2Cbob' }], fallback: '加载消息失败' },
    { method: 'sendMessage', args: [{}], fallback: '发送消息失败' },
    { method: 'revokeMessage', args: [{}], fallback: '撤回消息失败' },
    { method: 'joinGroup', args: [{ groupID: 'team' }], fallback: '加入群聊失败' },
    { method: 'getConversationList', args: [{}], fallback: '加载会话失败' },
    { method: 'getGroupList', args: [{}], fallback: '加载群聊失败' },
    { method: 'searchCloudUsers', args: [{ keywordList: ['a'] }], fallback: '搜索失败' },
    { method: 'logout', args: [], fallback: '退出失败' },
  ];

  it.each(['vendor', 'stand-in'] as const)('the %s SDK refuses with an error wrapping code 2024, shown as the fallback', async (side) => {
    const refusals = await contract.page.evaluate(([which, calls]) => window.velmContract.refusalsBeforeSignIn(which, calls), [side, CALLS] as const);
    expect(refusals.map(({ method, isError, code, shown, message }) => ({ method, isError, code, shown, wrapped: message.startsWith(`${method} failed. error: {"message": `) }))).toEqual(
      CALLS.map(({ method, fallback }) => ({ method, isError: true, code: 2024, shown: fallback, wrapped: true })),
    );
  });

  it('a refused parameter carries no code on either side, and shows the SDK’s own text', async () => {
    const call = { method: 'login', args: [{ userID: 'alice', userSig: '' }], fallback: '登录失败' };
    const [vendor, standIn] = await Promise.all(
      (['vendor', 'stand-in'] as const).map((side) => contract.page.evaluate(([which, calls]) => window.velmContract.refusalsBeforeSignIn(which, calls), [side, [call]] as const)),
    );
    for (const [refusal] of [vendor!, standIn!]) {
      expect(refusal).toMatchObject({ isError: true, code: null });
      expect(refusal!.shown).not.toBe('登录失败');
      expect(refusal!.shown).not.toContain('failed. error');
    }
    expect(vendor![0]!.shown).toBe('userSig can not be empty.');
  });
});
