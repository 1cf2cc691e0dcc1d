// @vitest-environment node
import { afterEach, describe, expect, it, vi } from 'vitest';
import standInFriendPlugin from '../../stand-ins/sdk/friend-plugin';
import { ImService } from './imService';
import { SDK_LOG_LEVEL } from './sdk/sdk-instance';
import { KICKED_EVENT, KICKED_REASON } from './events/service-events';
import { SDK_LOGIN_TIMEOUT_MS } from './sdk/sign-in';
import { UNDRAWN_PAGE_WAIT_MS } from './events/latest-once-a-frame';
import type { ChatSdkInstance, ChatSdkModule, SdkEvent } from './sdk/sdk-types';
import { serviceOverStandIn, signedInService, type ServiceUnderTest } from '../test-support/chatService';
import { seededCloud, standInOver, standInOverDroppableLinks, TEST_APP_ID } from '../../stand-ins/sdk/test-fixtures';
import { DroppableLinks } from '../../stand-ins/sdk/test-links';
import TIMUploadPlugin from '../../stand-ins/sdk/upload-plugin';
import type { ChatMessage } from './messages/chat-message';
import type { ConversationItem } from './conversations/conversations';

afterEach(() => {
  vi.useRealTimers();
});

type OneObjectEmit = (name: string, data: unknown) => void;

/** A service over an SDK whose `create` answers one object for the page, whose listeners outlive destroy, as the vendor's does. */
function serviceOverOneObject(methods: Partial<ChatSdkInstance> = {}): { service: ImService; emit: OneObjectEmit } {
  const listeners = new Map<string, ((event: SdkEvent) => void)[]>();
  const emit: OneObjectEmit = (name, data) => [...(listeners.get(name) ?? [])].forEach((handler) => handler({ name, data }));
  const tim: ChatSdkInstance = {
    on: (name, handler) => void listeners.set(name, [...(listeners.get(name) ?? []), handler]),
    off: (name, handler) => void listeners.set(name, (listeners.get(name) ?? []).filter((known) => known !== handler)),
    login: async () => queueMicrotask(() => emit('sdkStateReady', undefined)),
    logout: async () => ({}),
    destroy: async () => undefined,
    ...methods,
  };
  const EVENT = {
    SDK_READY: 'sdkStateReady',
    MESSAGE_RECEIVED: 'onMessageReceived',
    CONVERSATION_LIST_UPDATED: 'onConversationListUpdated',
    TOTAL_UNREAD_MESSAGE_COUNT_UPDATED: 'onTotalUnreadMessageCountUpdated',
    MESSAGE_REVOKED: 'onMessageRevoked',
  };
  const sdk: ChatSdkModule = { create: () => tim, EVENT, TYPES: {} };
  const service = new ImService({
    adapter: { loadSdk: async () => sdk, loadSdkPlugins: async () => [], loadUploadPlugin: async () => null, loadCallEngine: async () => null },
    readAppId: () => 1400000001,
    warn: () => undefined,
  });
  return { service, emit };
}

describe('init and sign-in', () => {
  it('answers false for app id 0 without loading the SDK, and logs start and init-result', async () => {
    const loadSdk = vi.fn();
    const { service, logLines } = serviceOverStandIn({ appId: 0 });
    (service as unknown as { deps: { adapter: { loadSdk: unknown } } }).deps.adapter.loadSdk = loadSdk;
    expect(await service.init()).toBe(false);
    expect(await service.login('alice', 'sig')).toBe(false);
    expect(loadSdk).not.toHaveBeenCalled();
    expect(logLines.map(([, detail]) => detail['phase'])).toEqual(['start', 'init-result']);
    expect(logLines[1]![1]['ok']).toBe(false);
  });

  it('loads the SDK for blank credentials but makes no instance, so nothing dials', async () => {
    const { service, hand, logLines } = serviceOverStandIn();
    expect(await service.login('alice', '   ')).toBe(false);
    expect(service.initialized).toBe(true);
    expect(service.sdkModule).not.toBeNull();
    expect(service.isLoggedIn).toBe(false);
    expect(hand.instances).toHaveLength(0);
    expect(logLines.at(-1)![1]).toMatchObject({ phase: 'invalid-credential', hasUserSig: false });
  });

  it('binds 17 handlers with the lite build, registers the upload plug-in, and signs in', async () => {
    const { service, warnings } = await signedInService('alice');
    expect(service.isLoggedIn).toBe(true);
    expect(service.getLoginUserId()).toBe('alice');
    expect(service.uploadPluginRegistered).toBe(true);
    expect(service.eventsBound).toBe(true);
    expect(warnings.find(([text]) => text === '[imService] bound message mutation events')?.[1]).toEqual({
      messageReceived: 'onMessageReceived',
      messageModified: 'onMessageModified',
      messageRevoked: 'onMessageRevoked',
    });
  });

  it('never puts the user signature into a sign-in log line', async () => {
    const setup = serviceOverStandIn();
    const sig = setup.cloud.issueUserSig('alice');
    setup.hand.rejectNext('login', new Error(`signature ${sig} refused`));
    expect(await setup.service.login('alice', sig)).toBe(false);
    expect(await setup.service.login('alice', sig)).toBe(true);
    expect(JSON.stringify(setup.logLines)).not.toContain(sig);
    expect(setup.logLines.find(([, detail]) => detail['phase'] === 'failed')![1]['error']).toContain('[redacted]');
  });

  it('counts a sign-in as done after 5000 ms when SDK_READY never comes', async () => {
    vi.useFakeTimers();
    const { service, hand, cloud } = serviceOverStandIn();
    hand.readyDelayMs = 'never';
    let answer: boolean | undefined;
    void service.login('alice', cloud.issueUserSig('alice')).then((ok) => (answer = ok));
    await vi.advanceTimersByTimeAsync(4999);
    expect(answer).toBeUndefined();
    await vi.advanceTimersByTimeAsync(1);
    expect(answer).toBe(true);
    expect(service.isLoggedIn).toBe(true);
  });

  it('answers false once the SDK sign-in stays unanswered for 15 s, and a later sign-in still works', async () => {
    vi.useFakeTimers();
    const { service, hand, cloud } = serviceOverStandIn();
    await service.init();
    hand.hangNext('login');
    let answer: boolean | undefined;
    void service.login('alice', cloud.issueUserSig('alice')).then((ok) => (answer = ok));
    await vi.advanceTimersByTimeAsync(14_999);
    expect(answer).toBeUndefined();
    await vi.advanceTimersByTimeAsync(1);
    expect(answer).toBe(false);
    expect(service.isLoggedIn).toBe(false);

    let retried: boolean | undefined;
    void service.login('alice', cloud.issueUserSig('alice')).then((ok) => (retried = ok));
    await vi.advanceTimersByTimeAsync(10);
    expect(retried).toBe(true);
  });

  it('waits for ready again on a second sign-in after logout, still at most 5000 ms', async () => {
    vi.useFakeTimers();
    const { service, hand, cloud } = serviceOverStandIn();
    const first = service.login('alice', cloud.issueUserSig('alice'));
    await vi.advanceTimersByTimeAsync(10);
    expect(await first).toBe(true);
    expect(service.sdkReady).toBe(true);
    await service.logout();
    expect(service.sdkReady).toBe(false);

    hand.readyDelayMs = 'never';
    let answer: boolean | undefined;
    void service.login('alice', cloud.issueUserSig('alice')).then((ok) => (answer = ok));
    await vi.advanceTimersByTimeAsync(100);
    expect(answer).toBeUndefined();
    hand.releaseReady();
    await vi.advanceTimersByTimeAsync(0);
    expect(answer).toBe(true);
  });

  it('clears the ready state on SDK_NOT_READY', async () => {
    const { service, hand } = await signedInService('alice');
    hand.emit('SDK_NOT_READY', {});
    expect(service.isLoggedIn).toBe(false);
    expect(service.sdkReady).toBe(false);
    expect(service.getLoginUserId()).toBe('alice');
  });

  it('logout clears the sign-in and lets go of the instance; the next sign-in’s instance reaches the same callbacks', async () => {
    const { service, hand, cloud } = await signedInService('alice');
    const received = vi.fn();
    service.setOnMessageReceivedCallback(received);
    await service.logout();
    expect(service.isLoggedIn).toBe(false);
    expect(service.getLoginUserId()).toBe('');
    expect(service.tim).toBeNull();
    expect(hand.instances[0]!.destroyed).toBe(true);

    expect(await service.login('alice', cloud.issueUserSig('alice'))).toBe(true);
    expect(hand.instances).toHaveLength(2);
    expect(service.getTimInstance()?.getFriendList).toBeTypeOf('function');
    hand.injectMessages([{ from: 'bob', payload: { text: 'hi' } }]);
    expect(received).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['refused', (hand: ServiceUnderTest['hand']) => hand.rejectNext('login', { code: 70001, message: 'expired' })],
    ['unanswered', (hand: ServiceUnderTest['hand']) => hand.hangNext('login')],
  ])('a %s sign-in lets go of its instance, and the next one signs in on a new instance', async (_label, plan) => {
    vi.useFakeTimers();
    const { service, hand, cloud } = serviceOverStandIn();
    plan(hand);
    const first = service.login('alice', cloud.issueUserSig('alice'));
    await vi.advanceTimersByTimeAsync(SDK_LOGIN_TIMEOUT_MS);
    expect(await first).toBe(false);
    expect(service.tim).toBeNull();
    expect(hand.instances.map((instance) => instance.destroyed)).toEqual([true]);

    const second = service.login('alice', cloud.issueUserSig('alice'));
    await vi.advanceTimersByTimeAsync(10);
    expect(await second).toBe(true);
    expect(hand.instances.map((instance) => instance.destroyed)).toEqual([true, false]);
    expect(service.eventsBound).toBe(true);
    expect(service.uploadPluginRegistered).toBe(true);
  });

  const flush = (turns: number) => Array.from({ length: turns }).reduce<Promise<void>>((chain) => chain.then(() => undefined), Promise.resolve());

  it.each([0, 1, 2, 3, 4, 5, 6, 8, 12, 20])('a sign-out %i turns into a sign-in leaves a usable service, and the sign-in’s answer holds', async (turns) => {
    const { service, hand, cloud } = serviceOverStandIn();
    const signIn = service.login('alice', cloud.issueUserSig('alice'));
    await flush(turns);
    const signOut = service.logout();
    const [signedIn] = await Promise.all([signIn, signOut]);
    expect(signedIn).toBe(false);
    expect(service.isLoggedIn).toBe(false);
    expect(service.tim).toBeNull();
    expect(hand.instances.every((instance) => instance.destroyed)).toBe(true);

    expect(await service.login('alice', cloud.issueUserSig('alice'))).toBe(true);
    expect(service.isLoggedIn).toBe(true);
    expect(service.getTimInstance()).not.toBeNull();
    expect(hand.instances.filter((instance) => !instance.destroyed)).toHaveLength(1);
  });

  it.each([0, 1, 2, 4, 8])('a sign-in %i turns into a sign-out signs in on a new instance once the old one is gone', async (turns) => {
    const { service, hand, cloud } = await signedInService('alice');
    const signOut = service.logout();
    await flush(turns);
    const signIn = service.login('bob', cloud.issueUserSig('bob'));
    const [, signedIn] = await Promise.all([signOut, signIn]);
    expect(signedIn).toBe(true);
    expect([service.isLoggedIn, service.getLoginUserId()]).toEqual([true, 'bob']);
    expect(hand.instances.map((instance) => instance.destroyed)).toEqual([true, false]);
    expect(service.getTimInstance()).not.toBeNull();
  });

  it('no call made while signed out makes an instance: before the first sign-in, after a sign-out, after a failed one', async () => {
    const { service, hand, cloud } = serviceOverStandIn();
    const callsWhileSignedOut = async () => {
      expect(await service.init()).toBe(true);
      expect((await service.getConversationList()).list).toEqual([]);
      expect(await service.getFriendList()).toEqual([]);
      expect(await service.getTotalUnreadCount()).toBe(0);
      await expect(service.sendTextMessage({ conversationID: 'C2Cbob', text: 'hi' } as never)).rejects.toThrow('IM未初始化');
    };
    await callsWhileSignedOut();
    expect(hand.instances).toHaveLength(0);

    expect(await service.login('alice', cloud.issueUserSig('alice'))).toBe(true);
    await service.logout();
    await callsWhileSignedOut();
    expect(hand.instances.map((instance) => instance.destroyed)).toEqual([true]);

    hand.rejectNext('login', { code: 70001, message: 'expired' });
    expect(await service.login('alice', cloud.issueUserSig('alice'))).toBe(false);
    await callsWhileSignedOut();
    expect(hand.instances.map((instance) => instance.destroyed)).toEqual([true, true]);
  });

  it('handles each event once after a sign-out and a new sign-in, when create answers the same object with its listeners kept', async () => {
    const { service, emit } = serviceOverOneObject();
    const received = vi.fn();
    service.setOnMessageReceivedCallback(received);
    expect(await service.login('alice', 'sig')).toBe(true);
    await service.logout();
    expect(await service.login('alice', 'sig')).toBe(true);
    emit('onMessageReceived', [{ ID: 'm1', from: 'bob', to: 'alice', conversationID: 'C2Cbob', type: 'TIMTextElem', payload: { text: 'hi' } }]);
    expect(received).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['a list push', (emit: OneObjectEmit) => emit('onConversationListUpdated', [{ conversationID: 'C2Ccarol' }])],
    ['a total', (emit: OneObjectEmit) => emit('onTotalUnreadMessageCountUpdated', 4)],
  ])('%s waiting for its frame across a sign-out and a quick sign-in on the same object never reaches the next account', async (_label, push) => {
    vi.useFakeTimers();
    const { service, emit } = serviceOverOneObject();
    const handedOn: unknown[] = [];
    service.setOnConversationsChangedCallback((list) => handedOn.push(list.map((item) => item.id)));
    service.setOnTotalUnreadChangedCallback((total) => handedOn.push(total));
    expect(await service.login('alice', 'sig')).toBe(true);
    push(emit);
    await service.logout();
    expect(await service.login('bob', 'sig')).toBe(true);
    await vi.advanceTimersByTimeAsync(UNDRAWN_PAGE_WAIT_MS);
    expect(handedOn).toEqual([]);

    emit('onConversationListUpdated', [{ conversationID: 'C2Cdave' }]);
    emit('onTotalUnreadMessageCountUpdated', 2);
    await vi.advanceTimersByTimeAsync(UNDRAWN_PAGE_WAIT_MS);
    expect(handedOn).toEqual([['C2Cdave'], 2]);
  });

  it('a total asked of the SDK that answers after a sign-out and a quick sign-in on the same object is not the next account’s', async () => {
    vi.useFakeTimers();
    const answers: ((total: number) => void)[] = [];
    const { service, emit } = serviceOverOneObject({ getTotalUnreadMessageCount: () => new Promise((resolve) => answers.push((total) => resolve({ data: { totalUnreadCount: total } }))) });
    const totals: number[] = [];
    service.setOnTotalUnreadChangedCallback((total) => totals.push(total));
    expect(await service.login('alice', 'sig')).toBe(true);
    emit('onTotalUnreadMessageCountUpdated', { other: 1 });
    await vi.advanceTimersByTimeAsync(UNDRAWN_PAGE_WAIT_MS);
    expect(answers).toHaveLength(1);
    await service.logout();
    expect(await service.login('bob', 'sig')).toBe(true);
    answers[0]!(7);
    await vi.advanceTimersByTimeAsync(0);
    expect(totals).toEqual([]);

    emit('onTotalUnreadMessageCountUpdated', { other: 1 });
    await vi.advanceTimersByTimeAsync(UNDRAWN_PAGE_WAIT_MS);
    answers[1]!(3);
    await vi.advanceTimersByTimeAsync(0);
    expect(totals).toEqual([3]);
  });

  it('a recall whose operator is still being looked up when the session ends never reaches the next account', async () => {
    const lookups: (() => void)[] = [];
    const { service, emit } = serviceOverOneObject({ getGroupMemberProfile: () => new Promise((resolve) => lookups.push(() => resolve({ data: { memberList: [] } }))) });
    const updated = vi.fn();
    service.setOnMessageUpdatedCallback(updated);
    expect(await service.login('alice', 'sig')).toBe(true);
    const recalled = (ID: string) => [{ ID, from: 'bob', conversationID: 'GROUPteam', type: 'TIMTextElem', payload: { text: 'hi' }, isRevoked: true, revoker: 'carol' }];
    emit('onMessageRevoked', recalled('m1'));
    await vi.waitFor(() => expect(lookups).toHaveLength(1));
    await service.logout();
    expect(await service.login('bob', 'sig')).toBe(true);
    lookups[0]!();
    emit('onMessageRevoked', recalled('m2'));
    await vi.waitFor(() => expect(lookups).toHaveLength(2));
    lookups[1]!();
    await vi.waitFor(() => expect(updated).toHaveBeenCalledTimes(1));
    expect(updated.mock.calls[0]![0].map((message: ChatMessage) => message.messageID)).toEqual(['m2']);
  });

  it('applies the friend plug-in and the quiet log level to every instance it makes', async () => {
    const created: { plugins: unknown[]; levels: number[] }[] = [];
    const { service, cloud } = serviceOverStandIn();
    const adapter = (service as unknown as { deps: { adapter: { loadSdk(): Promise<ChatSdkModule> } } }).deps.adapter;
    const loadSdk = adapter.loadSdk.bind(adapter);
    adapter.loadSdk = async () => {
      const sdk = await loadSdk();
      return {
        ...sdk,
        create(options) {
          const tim = sdk.create(options)!;
          const record = { plugins: [] as unknown[], levels: [] as number[] };
          created.push(record);
          const use = tim.use!.bind(tim);
          return Object.assign(tim, {
            use: (plugin: unknown) => (record.plugins.push(plugin), use(plugin)),
            setLogLevel: (level: number) => record.levels.push(level),
          });
        },
      };
    };
    expect(await service.login('alice', cloud.issueUserSig('alice'))).toBe(true);
    await service.logout();
    expect(await service.login('alice', cloud.issueUserSig('alice'))).toBe(true);
    expect(created).toEqual([
      { plugins: [standInFriendPlugin], levels: [SDK_LOG_LEVEL] },
      { plugins: [standInFriendPlugin], levels: [SDK_LOG_LEVEL] },
    ]);
  });
});

describe('the kick road', () => {
  it('KICKED_OUT dispatches one vk:im-kicked with the reason and keeps the user id until logout', async () => {
    const { service, hand, kicks } = await signedInService('alice');
    hand.kick('multipleDevice');
    expect(kicks).toHaveLength(1);
    expect(kicks[0]!.type).toBe(KICKED_EVENT);
    expect(kicks[0]!.detail).toEqual({ reason: KICKED_REASON });
    expect(service.isLoggedIn).toBe(false);
    expect(service.getLoginUserId()).toBe('alice');
  });

  it.each([
    [70001, 1],
    [70002, 1],
    [70003, 0],
    [6014, 0],
  ])('ERROR with code %i gives %i kick events', async (code, expected) => {
    const { service, hand, kicks } = await signedInService('alice');
    hand.error(code, 'refused');
    expect(kicks).toHaveLength(expected);
    expect(service.isLoggedIn).toBe(expected === 0);
  });

  it('a signature that expired while the link was down ends the session through the kick, after the reconnection', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const cloud = seededCloud();
    const network = new DroppableLinks(cloud);
    const { sdk, hand } = standInOver(network.links);
    hand.reconnectDelayMs = 5;
    const kicks: CustomEvent[] = [];
    const service = new ImService({
      adapter: { loadSdk: async () => sdk as unknown as ChatSdkModule, loadSdkPlugins: async () => [standInFriendPlugin], loadUploadPlugin: async () => TIMUploadPlugin, loadCallEngine: async () => null },
      readAppId: () => TEST_APP_ID,
      warn: () => undefined,
      dispatchEvent: (event) => kicks.push(event as CustomEvent),
    });
    expect(await service.login('alice', cloud.issueUserSig('alice'))).toBe(true);
    network.refuseNextSignIn = { code: 70001, message: 'userSig expired' };
    network.dropAll();
    await vi.waitFor(() => expect(kicks.map((event) => [event.type, event.detail])).toEqual([[KICKED_EVENT, { reason: KICKED_REASON }]]));
    expect([service.isLoggedIn, service.getLoginUserId()]).toEqual([false, 'alice']);
    await service.logout();
  });

  it('a second sign-in of the same user elsewhere kicks this page', async () => {
    const first = await signedInService('carol');
    const second = serviceOverStandIn({ cloud: first.cloud });
    expect(await second.service.login('carol', first.cloud.issueUserSig('carol'))).toBe(true);
    await vi.waitFor(() => expect(first.kicks).toHaveLength(1));
  });
});

describe('a link lost while the window was hidden', () => {
  afterEach(() => vi.unstubAllGlobals());

  function hiddenPage(onLine: boolean) {
    const page = Object.assign(new EventTarget(), { document: { visibilityState: 'hidden' } });
    const told: string[] = [];
    for (const type of ['online', 'offline']) page.addEventListener(type, () => told.push(type));
    vi.stubGlobal('window', page);
    vi.stubGlobal('document', page.document);
    vi.stubGlobal('navigator', { onLine });
    return told;
  }

  it.each([
    ['signed in, the browser online', true, true, ['online']],
    ['signed in, the browser offline', true, false, ['online', 'offline']],
    ['signed out', false, true, []],
  ])('%s: the return to the window tells the SDK %j', async (_what, signedIn, onLine, expected) => {
    const told = hiddenPage(onLine);
    const { service } = signedIn ? await signedInService('alice') : serviceOverStandIn();
    service.redialLostLink();
    expect(told).toEqual(expected);
    await service.logout();
  });

  it('is dialled again within the shortest wait when the user comes back, not after the grown back-off', async () => {
    hiddenPage(true);
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const { timers, cloud, network, sdk, hand } = standInOverDroppableLinks();
    const service = new ImService({
      adapter: { loadSdk: async () => sdk as unknown as ChatSdkModule, loadSdkPlugins: async () => [standInFriendPlugin], loadUploadPlugin: async () => TIMUploadPlugin, loadCallEngine: async () => null },
      readAppId: () => TEST_APP_ID,
      warn: () => undefined,
    });
    expect(await service.login('alice', cloud.issueUserSig('alice'))).toBe(true);
    network.down = true;
    network.dropAll();
    await timers.advance(15 * 60_000);
    network.down = false;
    const dials = network.madeAt.length;

    service.redialLostLink();
    await timers.advance(1000);
    expect(network.madeAt).toHaveLength(dials + 1);
    await service.logout();
  });
});

describe('events', () => {
  it('reports received messages as records, typing signals kept, system account dropped', async () => {
    const { service, hand } = await signedInService('alice');
    const batches: ChatMessage[][] = [];
    service.setOnMessageReceivedCallback((messages) => batches.push(messages));
    hand.injectMessages([
      { from: 'bob', payload: { text: ' 你好 ' } },
      { from: 'bob', type: 'TIMCustomElem', payload: { data: '{"businessID":"user_typing_status","typingStatus":1}', description: '', extension: '' } },
      { from: '@TIM#SYSTEM', conversationID: '@TIM#SYSTEM', payload: { text: 'notice' } },
    ]);
    expect(batches).toHaveLength(1);
    expect(batches[0]!.map((message) => [message.conversationID, message.type, message.customData, message.isSelf])).toEqual([
      ['C2Cbob', 'TIMTextElem', '你好', false],
      ['C2Cbob', 'TIMCustomElem', '{"businessID":"user_typing_status","typingStatus":1}', false],
    ]);
  });

  it('a callback set to null is skipped while listeners still run', async () => {
    const { service, hand } = await signedInService('alice');
    const groupList = vi.fn();
    const listener = vi.fn();
    service.setOnGroupListUpdatedCallback(groupList);
    service.setOnGroupListUpdatedCallback(null);
    service.addOnGroupListUpdatedListener(listener);
    hand.emit('GROUP_LIST_UPDATED', [{ groupID: 'team', name: 'Team', memberCount: 3 }]);
    expect(groupList).not.toHaveBeenCalled();
    expect(listener).toHaveBeenCalledWith([{ groupID: 'team', name: 'Team', avatar: '', memberCount: 3, groupType: '' }]);
  });

  it('PROFILE_UPDATED with an empty list calls only the self-profile callback and listeners', async () => {
    const { service, hand } = await signedInService('alice');
    const profiles = vi.fn();
    const self = vi.fn();
    const listener = vi.fn();
    service.setOnProfilesUpdatedCallback(profiles);
    service.setOnSelfProfileUpdatedCallback(self);
    service.addOnSelfProfileUpdatedListener(listener);
    hand.emit('PROFILE_UPDATED', []);
    expect(profiles).not.toHaveBeenCalled();
    expect([self.mock.calls.length, listener.mock.calls.length]).toEqual([1, 1]);
    hand.emit('PROFILE_UPDATED', [{ userID: 'bob', nick: 'Bob' }]);
    expect(profiles).toHaveBeenCalledTimes(1);
    expect(self).toHaveBeenCalledTimes(1);
    hand.emit('PROFILE_UPDATED', [{ userID: 'alice', nick: 'A' }]);
    expect(self).toHaveBeenCalledTimes(2);
  });

  it('CONVERSATION_LIST_UPDATED without a list gives an empty list, and the sync flag calls sync-completed', async () => {
    const { service, hand } = await signedInService('alice');
    const lists: ConversationItem[][] = [];
    const synced = vi.fn();
    service.setOnConversationsChangedCallback((list) => lists.push(list));
    service.setOnConversationSyncCompletedCallback(synced);
    hand.emit('CONVERSATION_LIST_UPDATED', { unrelated: 1 });
    await vi.waitFor(() => expect(lists).toEqual([[]]));
    hand.emit('CONVERSATION_LIST_UPDATED', { conversationList: [{ conversationID: 'C2Cbob' }, { conversationID: 'C2C@TIM#SYSTEM' }] }, { isSyncCompleted: true });
    expect(lists.map((list) => list.map((item) => item.id))).toEqual([[], ['C2Cbob']]);
    expect(synced).toHaveBeenCalledTimes(1);
  });

  it('hands on only the latest of the list pushes that come before a frame, and the push that ends the sync at once in place of any waiting', async () => {
    const { service, hand } = await signedInService('alice');
    const lists: string[][] = [];
    const synced = vi.fn();
    service.setOnConversationsChangedCallback((list) => lists.push(list.map((item) => item.id)));
    service.setOnConversationSyncCompletedCallback(synced);
    const listOf = (...ids: string[]) => ({ conversationList: ids.map((conversationID) => ({ conversationID })) });
    for (const ids of [['C2Cbob'], ['C2Cbob', 'C2Ccarol'], ['C2Ccarol', 'C2Cbob']]) hand.emit('CONVERSATION_LIST_UPDATED', listOf(...ids));
    expect(lists).toEqual([]);
    await vi.waitFor(() => expect(lists).toEqual([['C2Ccarol', 'C2Cbob']]));

    hand.emit('CONVERSATION_LIST_UPDATED', listOf('C2Cdave'));
    hand.emit('CONVERSATION_LIST_UPDATED', listOf('C2Cdave', 'C2Cbob'), { isSyncCompleted: true });
    expect(lists.slice(1)).toEqual([['C2Cdave', 'C2Cbob']]);
    expect(synced).toHaveBeenCalledTimes(1);

    hand.emit('CONVERSATION_LIST_UPDATED', listOf('C2Cerin'));
    await service.logout();
    hand.emit('CONVERSATION_LIST_UPDATED', listOf('C2Cfrank'));
    // Timers of one delay run in the order they were set: this one runs after any the pushes set.
    await new Promise((resolve) => setTimeout(resolve, UNDRAWN_PAGE_WAIT_MS));
    expect(lists.slice(1)).toEqual([['C2Cdave', 'C2Cbob']]);
  });

  it('hands on the first list of each sign-in\'s sync at once, and the lists after it once a frame', async () => {
    const { service, cloud, hand } = await signedInService('alice');
    const lists: string[][] = [];
    service.setOnConversationsChangedCallback((list) => lists.push(list.map((item) => item.id)));
    const listOf = (...ids: string[]) => ({ conversationList: ids.map((conversationID) => ({ conversationID })) });
    for (const round of [1, 2]) {
      await service.logout();
      lists.length = 0;
      hand.readyDelayMs = 'never';
      const signingIn = service.login('alice', cloud.issueUserSig('alice'));
      await vi.waitFor(() => expect(service.eventsBound).toBe(true));
      hand.emit('CONVERSATION_LIST_UPDATED', listOf('C2Cbob'), { isSyncCompleted: false });
      expect(lists, `sign-in ${round}`).toEqual([['C2Cbob']]);
      hand.emit('CONVERSATION_LIST_UPDATED', listOf('C2Cbob', 'C2Ccarol'), { isSyncCompleted: false });
      hand.emit('CONVERSATION_LIST_UPDATED', listOf('C2Cbob', 'C2Ccarol', 'C2Cdave'), { isSyncCompleted: false });
      expect(lists).toHaveLength(1);
      await vi.waitFor(() => expect(lists).toEqual([['C2Cbob'], ['C2Cbob', 'C2Ccarol', 'C2Cdave']]));
      hand.releaseReady();
      expect(await signingIn).toBe(true);
    }
  });

  it('keeps the sync announced while signing in for views that register later, until the session ends', async () => {
    const { service, cloud, hand } = await signedInService('alice');
    expect(service.conversationListSynced).toBe(true);
    await service.logout();
    expect(service.conversationListSynced).toBe(false);
    hand.readyDelayMs = 'never';
    const signingIn = service.login('alice', cloud.issueUserSig('alice'));
    hand.emit('CONVERSATION_LIST_UPDATED', { conversationList: [] });
    expect(service.conversationListSynced).toBe(false);
    await vi.waitFor(() => {
      hand.releaseReady();
      expect(service.conversationListSynced).toBe(true);
    });
    expect(await signingIn).toBe(true);
  });

  it('announces tips of types 4, 5, 6, 7, 10, 11 to tip listeners, not joins and not revoked tips', async () => {
    const { service, hand } = await signedInService('alice');
    const tips = vi.fn();
    const received = vi.fn();
    service.addOnGroupTipChangedListener(tips);
    service.setOnMessageReceivedCallback(received);
    const tip = (operationType: number) => ({
      conversationID: 'GROUPteam',
      conversationType: 'GROUP',
      to: 'team',
      type: 'TIMGroupTipElem' as const,
      payload: { operationType, groupID: 'team', userIDList: ['carol'] },
    });
    hand.injectMessages([tip(1)]);
    expect(received).toHaveBeenCalledTimes(1);
    expect(tips).not.toHaveBeenCalled();
    hand.injectMessages([tip(4), tip(11)]);
    expect(tips.mock.calls).toEqual([
      ['team', 4],
      ['team', 11],
    ]);
    hand.emit('MESSAGE_REVOKED', [tip(6)]);
    expect(tips).toHaveBeenCalledTimes(2);
  });

  it('notifyGroupProfileUpdated asks tip and group-list listeners to reload, not the callback', async () => {
    const { service } = serviceOverStandIn();
    const tips = vi.fn();
    const groups = vi.fn();
    const callback = vi.fn();
    service.addOnGroupTipChangedListener(tips);
    service.addOnGroupListUpdatedListener(groups);
    service.setOnGroupListUpdatedCallback(callback);
    service.notifyGroupProfileUpdated('  ');
    expect(tips).not.toHaveBeenCalled();
    service.notifyGroupProfileUpdated(' team ');
    expect(tips).toHaveBeenCalledWith('team', 0);
    expect(groups).toHaveBeenCalledWith([{ groupID: 'team', name: '', avatar: '', memberCount: 0, groupType: '' }]);
    expect(callback).not.toHaveBeenCalled();
  });

  it('a group-application event is never bound with the lite build, and is when the SDK defines it', async () => {
    const lite = await signedInService('alice');
    const snapshot = vi.fn();
    lite.service.setOnGroupApplicationUpdatedCallback(snapshot);
    lite.hand.emit('GROUP_APPLICATION_LIST_UPDATED', { applicationList: [{ handleStatus: 0 }] });
    expect(snapshot).not.toHaveBeenCalled();

    const full = await signedInService('alice', { sdkOptions: { groupApplicationEvent: true } });
    full.service.setOnGroupApplicationUpdatedCallback(snapshot);
    full.hand.emit('GROUP_APPLICATION_LIST_UPDATED', { applicationList: [{ handleStatus: 0 }, { handleStatus: 1 }] });
    expect(snapshot).toHaveBeenCalledWith({ pendingCount: 1 });
  });

  it('logs a thousand modified events only 20 times, on the console channel', async () => {
    const { service, hand, warnings } = await signedInService('alice');
    service.setOnMessageUpdatedCallback(() => undefined);
    for (let index = 0; index < 1000; index += 1) hand.emit('MESSAGE_MODIFIED', [{ ID: `m${index}`, conversationID: 'C2Cbob', type: 'TIMTextElem', payload: { text: 'x' } }]);
    expect(warnings.filter(([text]) => text === '[imService] message modified payload')).toHaveLength(20);
  });
});

describe('unread counts', () => {
  it.each([
    ['number', 7],
    ['text', 7],
    ['record', 7],
    ['promise', 7],
  ] as const)('reads the SDK total when it answers as a %s', async (form, expected) => {
    const { service, hand, cloud } = await signedInService('alice');
    for (let index = 0; index < 7; index += 1) cloud.ensureAccount({ userID: `u${index}` });
    hand.unreadForm = form;
    (hand.instances[0] as unknown as { totalUnread: number }).totalUnread = 7;
    expect(await service.getTotalUnreadCount()).toBe(expected);
  });

  it('a conversation page the SDK fails to deliver is empty, finished and marked failed', async () => {
    const { service, hand } = await signedInService('alice');
    hand.rejectNext('getConversationList', new Error('network'));
    expect(await service.getConversationList({ count: 100 })).toEqual({ list: [], nextCursor: '', finished: true, failed: true });
    expect((await service.getConversationList({ count: 100 })).failed).toBeUndefined();
  });

  it('marks a conversation page partial while the SDK has not finished its sync of the list', async () => {
    const { service, hand, cloud } = serviceOverStandIn();
    hand.readyDelayMs = 'never';
    hand.holdConversationSync = true;
    hand.conversationSyncPageSize = 1;
    const bob = await signedInService('bob', { cloud });
    await bob.service.sendTextMessage({ conversationID: 'C2Calice', kind: 'c2c', text: 'hi' });
    await bob.service.sendTextMessage({ conversationID: 'GROUPteam', kind: 'group', text: 'hi all' });
    const completed = vi.fn();
    service.setOnConversationSyncCompletedCallback(completed);
    void service.login('alice', cloud.issueUserSig('alice'));
    await vi.waitFor(() => expect(hand.instances[0]?.signedInUser).toBe('alice'));

    expect(await service.getConversationList()).toEqual({ list: [], nextCursor: '', finished: true, partial: true });
    hand.releaseReady();
    await vi.waitFor(() => expect(hand.instances[0]?.heldConversationSync).not.toBeNull());
    expect((await service.getConversationList()).list).toHaveLength(1);
    hand.releaseConversationSync();
    await vi.waitFor(() => expect(completed).toHaveBeenCalledTimes(1));
    const whole = await service.getConversationList();
    expect(whole.partial).toBeUndefined();
    expect(whole.list.map((item) => item.id).sort()).toEqual(['C2Cbob', 'GROUPteam']);
  });

  it('answers 0 when the SDK lacks the method or throws', async () => {
    const { service, hand } = await signedInService('alice');
    hand.disableMethod('getTotalUnreadMessageCount');
    expect(await service.getTotalUnreadCount()).toBe(0);
  });

  it.each([
    [{ data: 7 }, 7],
    [{ data: '3.9' }, 3],
    [{ data: -2 }, 0],
    [{ data: { unreadCount: 5 } }, 5],
    [{ data: { totalUnreadCount: 4 } }, 4],
  ])('the total-unread event %j reports %i', async (data, expected) => {
    const { service, hand } = await signedInService('alice');
    const totals: number[] = [];
    service.setOnTotalUnreadChangedCallback((count) => totals.push(count));
    hand.emit('TOTAL_UNREAD_MESSAGE_COUNT_UPDATED', data.data);
    await vi.waitFor(() => expect(totals).toEqual([expected]));
  });

  it('reports only the latest of the totals that come before a frame', async () => {
    const { service, hand } = await signedInService('alice');
    const totals: number[] = [];
    service.setOnTotalUnreadChangedCallback((count) => totals.push(count));
    for (const total of [1, 0, 1, 0, 2]) hand.emit('TOTAL_UNREAD_MESSAGE_COUNT_UPDATED', total);
    expect(totals).toEqual([]);
    await vi.waitFor(() => expect(totals).toEqual([2]));
    hand.emit('TOTAL_UNREAD_MESSAGE_COUNT_UPDATED', 3);
    await vi.waitFor(() => expect(totals).toEqual([2, 3]));
  });

  it('an event without a count makes the service ask the SDK', async () => {
    const { service, hand } = await signedInService('alice');
    (hand.instances[0] as unknown as { totalUnread: number }).totalUnread = 9;
    const totals: number[] = [];
    service.setOnTotalUnreadChangedCallback((count) => totals.push(count));
    hand.emit('TOTAL_UNREAD_MESSAGE_COUNT_UPDATED', { other: 1 });
    await vi.waitFor(() => expect(totals).toEqual([9]));
  });
});

describe('read receipts', () => {
  function receiptRecord(id: string, extra: Record<string, unknown> = {}) {
    return { ID: id, conversationID: 'C2Cbob', from: 'bob', needReadReceipt: true, isRead: false, ...extra };
  }

  function context(messages: () => unknown[], readStatus = true) {
    return {
      isReadStatusEnabled: () => readStatus,
      isLoggedIn: () => true,
      loginUserId: () => 'alice',
      currentConversationId: () => 'C2Cbob',
      getMessages: messages,
    };
  }

  it('sends each eligible message once, after the last of several schedulings', async () => {
    const { service, cloud } = await signedInService('alice');
    vi.useFakeTimers();
    const send = vi.fn(async () => ({ code: 0 }));
    service.tim!.sendMessageReadReceipt = send;
    const records = [
      receiptRecord('m1'),
      receiptRecord('m2', { conversationID: 'C2Ccarol' }),
      receiptRecord('m3', { from: 'alice' }),
      receiptRecord('m4', { isSelf: true }),
      receiptRecord(''),
      receiptRecord('m6', { isRead: true }),
      receiptRecord('m7', { needReadReceipt: false }),
      receiptRecord('m8'),
    ];
    const early = vi.fn(() => records);
    service.scheduleSendReadReceipts(context(early), 120);
    service.scheduleSendReadReceipts(context(early), 120);
    service.scheduleSendReadReceipts(context(() => records), 120);
    await vi.advanceTimersByTimeAsync(120);
    expect(early).not.toHaveBeenCalled();
    expect(send).toHaveBeenCalledTimes(1);
    expect((send.mock.calls[0] as unknown as [{ ID: string }[]])[0].map((record) => record.ID)).toEqual(['m1', 'm8']);

    const fresh = [receiptRecord('m1'), receiptRecord('m8')];
    service.scheduleSendReadReceipts(context(() => fresh), 120);
    await vi.advanceTimersByTimeAsync(120);
    expect(send).toHaveBeenCalledTimes(1);

    vi.useRealTimers();
    await service.logout();
    await service.login('alice', cloud.issueUserSig('alice'));
    service.tim!.sendMessageReadReceipt = send;
    await service.sendReadReceiptsNow(context(() => [receiptRecord('m1')]));
    expect(send).toHaveBeenCalledTimes(2);
  });

  it('sends nothing while read status is off', async () => {
    const { service } = await signedInService('alice');
    vi.useFakeTimers();
    const send = vi.fn(async () => ({}));
    service.tim!.sendMessageReadReceipt = send;
    service.scheduleSendReadReceipts(context(() => [receiptRecord('m1')], false), 0);
    await vi.advanceTimersByTimeAsync(10);
    await service.sendReadReceiptsNow(context(() => [receiptRecord('m1')], false));
    expect(send).not.toHaveBeenCalled();
  });

  it('a failed batch is not retried for the same records, but is for a fresh record', async () => {
    const { service } = await signedInService('alice');
    const send = vi.fn().mockRejectedValueOnce({ code: 1, message: 'x' }).mockResolvedValue({});
    service.tim!.sendMessageReadReceipt = send;
    const records = [receiptRecord('m1')];
    await service.sendReadReceiptsNow(context(() => records));
    await service.sendReadReceiptsNow(context(() => records));
    expect(send).toHaveBeenCalledTimes(1);
    await service.sendReadReceiptsNow(context(() => [receiptRecord('m1')]));
    expect(send).toHaveBeenCalledTimes(2);
  });

  it('a receipt reaches the sender, in the vendor’s shape (ids, the read state kept on the message), as an update marked read', async () => {
    const alice = await signedInService('alice');
    const bob = serviceOverStandIn({ cloud: alice.cloud });
    await bob.service.login('bob', alice.cloud.issueUserSig('bob'));
    const updates: ChatMessage[] = [];
    alice.service.setOnMessageUpdatedCallback((messages) => updates.push(...messages));
    const received: ChatMessage[] = [];
    bob.service.setOnMessageReceivedCallback((messages) => received.push(...messages));
    const tim = alice.service.tim!;
    const message = (tim['createTextMessage'] as (o: unknown) => Record<string, unknown>)({
      to: 'bob',
      conversationType: 'C2C',
      payload: { text: 'read me' },
      needReadReceipt: true,
    });
    await (tim['sendMessage'] as (m: unknown) => Promise<unknown>)(message);
    await vi.waitFor(() => expect(received).toHaveLength(1));
    await bob.service.sendReadReceiptsNow({
      isReadStatusEnabled: () => true,
      loginUserId: () => 'bob',
      currentConversationId: () => 'C2Calice',
      getMessages: () => received.map((entry) => entry.rawMessage),
    });
    await vi.waitFor(() => expect(updates.some((entry) => entry.messageID === message['ID'] && entry.isPeerRead)).toBe(true));
  });
});
