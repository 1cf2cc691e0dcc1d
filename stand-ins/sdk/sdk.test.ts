import { describe, expect, it, vi } from 'vitest';
import TIMUploadPlugin from './upload-plugin.js';
import { ManualClock } from '../cloud/clock.js';
import { inProcessSdk, recordingClient, seededCloud, type RecordingClient } from './test-fixtures.js';
import type { SdkMessage } from './messages.js';
import type { ChatCloud } from '../cloud/cloud.js';
import type { SdkModule } from './module.js';

async function signedIn(sdk: SdkModule, cloud: ChatCloud, userID: string): Promise<RecordingClient> {
  const client = recordingClient(sdk);
  await client.tim.login({ userID, userSig: cloud.issueUserSig(userID) });
  await vi.waitFor(() => expect(client.eventsNamed(sdk.EVENT.SDK_READY!)).toHaveLength(1));
  return client;
}

async function pair() {
  const cloud = seededCloud();
  const { sdk, hand } = inProcessSdk(cloud);
  const alice = await signedIn(sdk, cloud, 'alice');
  const bob = await signedIn(sdk, cloud, 'bob');
  return { cloud, sdk, hand, alice, bob };
}

async function sendText(client: RecordingClient, to: string, text: string, conversationType = 'C2C') {
  const message = client.tim.createTextMessage({ to, conversationType, payload: { text } });
  const answer = (await client.tim.sendMessage(message)) as { code: number; data: { message: SdkMessage } };
  return { created: message, sent: answer.data.message, answer };
}

function receivedTexts(client: RecordingClient, sdk: SdkModule, eventKey: 'MESSAGE_RECEIVED' | 'MESSAGE_MODIFIED' | 'MESSAGE_REVOKED') {
  return client.eventsNamed(sdk.EVENT[eventKey]!).flatMap((event) => event.data as SdkMessage[]);
}

describe('module tables', () => {
  it('has the 17 events of the lite build and no group-application event unless asked', () => {
    const { sdk } = inProcessSdk(seededCloud());
    expect(sdk.EVENT.MESSAGE_RECEIVED).toBe('onMessageReceived');
    expect(sdk.EVENT.MESSAGE_MODIFIED).toBe('onMessageModified');
    expect(sdk.EVENT.MESSAGE_REVOKED).toBe('onMessageRevoked');
    expect('GROUP_APPLICATION_LIST_UPDATED' in sdk.EVENT).toBe(false);
    expect(inProcessSdk(seededCloud(), { groupApplicationEvent: true }).sdk.EVENT.GROUP_APPLICATION_LIST_UPDATED).toBeTruthy();
  });

  it('answers the constants the chat service reads, and can omit them', () => {
    const { sdk } = inProcessSdk(seededCloud());
    expect(sdk.TYPES).toMatchObject({
      CONV_C2C: 'C2C',
      CONV_GROUP: 'GROUP',
      MSG_REMIND_ACPT_AND_NOTE: 'AcceptAndNotify',
      MSG_REMIND_ACPT_NOT_NOTE: 'AcceptNotNotify',
    });
    expect(String(sdk.TYPES.MSG_AT_ALL)).not.toBe('');
    const bare = inProcessSdk(seededCloud(), { omitTypes: ['MSG_AT_ALL', 'CONV_GROUP'] }).sdk;
    expect(bare.TYPES.MSG_AT_ALL).toBeUndefined();
    expect(bare.TYPES.CONV_GROUP).toBeUndefined();
  });
});

describe('sign-in', () => {
  it('emits SDK_READY after login, then the synced conversation list', async () => {
    const { sdk, alice } = await pair();
    await vi.waitFor(() => expect(alice.eventsNamed(sdk.EVENT.CONVERSATION_LIST_UPDATED!)).not.toHaveLength(0));
    const names = alice.events.map((event) => event.name);
    expect(names.indexOf(sdk.EVENT.SDK_READY!)).toBeLessThan(names.indexOf(sdk.EVENT.CONVERSATION_LIST_UPDATED!));
    const synced = alice.eventsNamed(sdk.EVENT.CONVERSATION_LIST_UPDATED!)[0]!;
    expect(synced.isSyncCompleted).toBe(true);
    expect((synced.data as { conversationID: string }[]).map((c) => c.conversationID)).toContain('GROUPteam');
  });

  it('withholds SDK_READY until the hand releases it', async () => {
    const cloud = seededCloud();
    const { sdk, hand } = inProcessSdk(cloud);
    hand.readyDelayMs = 'never';
    const client = recordingClient(sdk);
    vi.useFakeTimers({ toFake: ['setTimeout'] });
    try {
      await client.tim.login({ userID: 'alice', userSig: cloud.issueUserSig('alice') });
      await vi.runAllTimersAsync();
      expect(client.eventsNamed(sdk.EVENT.SDK_READY!)).toHaveLength(0);
      hand.releaseReady();
      expect(client.eventsNamed(sdk.EVENT.SDK_READY!)).toHaveLength(1);
    } finally {
      vi.useRealTimers();
    }
  });

  it.each([
    ['an unknown signature', 'not-issued', 70002, /^login failed\. error: \{"message": .+, "code": 70002\} $/],
    // Like the vendor's own checks of parameters, without a code.
    ['an empty signature', '', undefined, /^login failed\. error: \{"message": .+\} $/],
  ])('rejects %s with an error that wraps code and message, as the vendor SDK does', async (_label, userSig, code, wrapped) => {
    const cloud = seededCloud();
    const client = recordingClient(inProcessSdk(cloud).sdk);
    const refusal: unknown = await client.tim.login({ userID: 'alice', userSig }).catch((error: unknown) => error);
    expect(refusal).toBeInstanceOf(Error);
    expect(refusal).toMatchObject({ code, errorCode: code, message: expect.stringMatching(wrapped) });
  });

  it('refuses calls before sign-in with the vendor SDK\'s code 2024', async () => {
    const client = recordingClient(inProcessSdk(seededCloud()).sdk);
    await expect(client.tim.getMessageList({ conversationID: 'C2Cbob' })).rejects.toMatchObject({ code: 2024, message: 'getMessageList failed. error: {"message": , "code": 2024} ' });
    await expect(client.tim.getFriendList()).rejects.toMatchObject({ code: 2024 });
  });

  it('kicks the first client when the same user signs in again', async () => {
    const { cloud, sdk, alice } = await pair();
    await signedIn(sdk, cloud, 'alice');
    await vi.waitFor(() => expect(alice.eventsNamed(sdk.EVENT.KICKED_OUT!)).toHaveLength(1));
    expect(alice.eventsNamed(sdk.EVENT.KICKED_OUT!)[0]!.data).toEqual({ type: 'multipleAccount' });
    expect(alice.tim.getLoginUser()).toBe('');
  });
});

describe('conversations', () => {
  const listed = async (client: RecordingClient) =>
    ((await client.tim.getConversationList()) as { data: { conversationList: { conversationID: string }[] } }).data.conversationList.map(
      (conversation) => conversation.conversationID,
    );
  const lastPushed = (client: RecordingClient, sdk: SdkModule) =>
    (client.eventsNamed(sdk.EVENT.CONVERSATION_LIST_UPDATED!).at(-1)!.data as { conversationID: string }[]).map((conversation) => conversation.conversationID);

  it('lists a chat with a peer never written to once its profile is asked, on that connection only, until it is deleted', async () => {
    const { cloud, sdk, alice, bob } = await pair();
    expect(await listed(alice)).not.toContain('C2Cbob');
    const profile = (await alice.tim.getConversationProfile('C2Cbob')) as { data: { conversation: { conversationID: string } } };
    expect(profile.data.conversation.conversationID).toBe('C2Cbob');
    expect(await listed(alice)).toContain('C2Cbob');
    await vi.waitFor(() => expect(lastPushed(alice, sdk)).toContain('C2Cbob'));
    // A later change pushed for another conversation keeps it in the list.
    await sendText(bob, 'team', 'hi all', 'GROUP');
    await vi.waitFor(() => expect(lastPushed(alice, sdk)).toContain('GROUPteam'));
    expect(lastPushed(alice, sdk)).toContain('C2Cbob');
    expect(await listed(bob)).not.toContain('C2Calice');

    await alice.tim.deleteConversation('C2Cbob');
    expect(await listed(alice)).not.toContain('C2Cbob');
    await alice.tim.getConversationProfile('C2Cbob');
    const again = await signedIn(sdk, cloud, 'alice');
    expect(await listed(again)).not.toContain('C2Cbob');
  });

  it('answers from what its sync brought so far, flagged as not synced, until the sync ends', async () => {
    const cloud = seededCloud();
    const { sdk, hand } = inProcessSdk(cloud);
    const bob = await signedIn(sdk, cloud, 'bob');
    const carol = await signedIn(sdk, cloud, 'carol');
    await sendText(bob, 'alice', 'from bob');
    await sendText(carol, 'alice', 'from carol');
    hand.conversationSyncPageSize = 1;
    hand.holdConversationSync = true;
    hand.readyDelayMs = 'never';
    const alice = recordingClient(sdk);
    await alice.tim.login({ userID: 'alice', userSig: cloud.issueUserSig('alice') });
    const answer = async () => ((await alice.tim.getConversationList()) as { data: { conversationList: unknown[]; isSyncCompleted: boolean } }).data;
    const pushed = () => alice.eventsNamed(sdk.EVENT.CONVERSATION_LIST_UPDATED!).map((event) => [(event.data as unknown[]).length, event['isSyncCompleted']]);

    expect(await answer()).toEqual({ conversationList: [], isSyncCompleted: false });
    hand.releaseReady();
    await vi.waitFor(() => expect(pushed()).toEqual([[1, false]]));
    expect(await answer()).toMatchObject({ conversationList: [expect.anything()], isSyncCompleted: false });
    const whole = cloud.conversationList('alice').length;
    for (let page = 2; page <= whole; page += 1) {
      await vi.waitFor(() => expect(hand.instances.at(-1)!.heldConversationSync).not.toBeNull());
      hand.releaseConversationSync();
      await vi.waitFor(() => expect(pushed()).toHaveLength(page));
    }
    expect(pushed()).toEqual(Array.from({ length: whole }, (_, index) => [index + 1, index + 1 === whole]));
    expect(await listed(alice)).toEqual(expect.arrayContaining(['C2Ccarol', 'C2Cbob']));
    expect((await answer()).isSyncCompleted).toBe(true);
  });
});

describe('the sync after sign-in', () => {
  const text = (ID: string, to: string) => ({
    ID, conversationType: 'C2C' as const, to, type: 'TIMTextElem' as const, payload: { text: ID }, cloudCustomData: '',
    needReadReceipt: false, atUserList: [], clientTime: 0, random: 0, clientSequence: 0,
  });
  /** A cloud where alice has `peers` chats (and the seeded group's), peer 1's the oldest; `later` moves its clock on. */
  function cloudWithChats(peers: number) {
    const clock = new ManualClock();
    const cloud = seededCloud(clock);
    const later = () => clock.advance(1000);
    for (let index = 1; index <= peers; index += 1) {
      later();
      cloud.ensureAccount({ userID: `peer-${index}`, nick: `Peer ${index}` });
      cloud.send(`peer-${index}`, text(`m-${index}`, 'alice'), null);
    }
    return { cloud, later };
  }
  const ids = (event: { data: unknown }) => (event.data as { conversationID: string }[]).map((conversation) => conversation.conversationID);

  it.each([
    { name: "the cloud's own page size", size: Number.POSITIVE_INFINITY, pages: [100, 200, 251] },
    { name: 'pages of the asked size', size: 120, pages: [120, 240, 251] },
  ])('hands on each page at once with the list so far, in $name, reading the list once', async ({ size, pages }) => {
    const { cloud } = cloudWithChats(250);
    const whole = cloud.conversationList('alice').map((conversation) => conversation.conversationID);
    expect(whole).toHaveLength(251);
    const { sdk, hand } = inProcessSdk(cloud);
    hand.conversationSyncPageSize = size;
    const reads = vi.spyOn(cloud, 'conversationList');
    const alice = await signedIn(sdk, cloud, 'alice');
    const synced = () => alice.eventsNamed(sdk.EVENT.CONVERSATION_LIST_UPDATED!);
    await vi.waitFor(() => expect(synced().at(-1)?.['isSyncCompleted']).toBe(true));
    expect(synced().map((event) => ids(event).length)).toEqual(pages);
    expect(synced().map((event) => event['isSyncCompleted'])).toEqual(pages.map((_, index) => index === pages.length - 1));
    expect(ids(synced().at(-1)!)).toEqual(whole);
    expect(reads).toHaveBeenCalledTimes(1);
  });

  it('keeps a change pushed while it runs, which a later page does not undo', async () => {
    const { cloud, later } = cloudWithChats(3);
    const { sdk, hand } = inProcessSdk(cloud);
    hand.conversationSyncPageSize = 2;
    hand.holdConversationSync = true;
    const alice = await signedIn(sdk, cloud, 'alice');
    const synced = () => alice.eventsNamed(sdk.EVENT.CONVERSATION_LIST_UPDATED!);
    await vi.waitFor(() => expect(hand.instances.at(-1)!.heldConversationSync).not.toBeNull());
    expect(ids(synced()[0]!)).toEqual(['C2Cpeer-3', 'C2Cpeer-2']);
    // peer-1's chat lies on the next page of the sync; a new text moves it to the top.
    later();
    cloud.send('peer-1', text('m-new', 'alice'), null);
    await vi.waitFor(() => expect(ids(synced().at(-1)!)[0]).toBe('C2Cpeer-1'));
    const pushedPeer1 = (synced().at(-1)!.data as { conversationID: string; lastMessage: { lastSequence: number } }[])[0]!;
    hand.releaseConversationSync();
    await vi.waitFor(() => expect(synced().at(-1)?.['isSyncCompleted']).toBe(true));
    const last = synced().at(-1)!.data as { conversationID: string; lastMessage: { lastSequence: number } }[];
    expect(new Set(ids(synced().at(-1)!)).size).toBe(last.length);
    expect(last.find((conversation) => conversation.conversationID === 'C2Cpeer-1')?.lastMessage.lastSequence).toBe(pushedPeer1.lastMessage.lastSequence);
  });

  it('ends with the whole list when a page fails', async () => {
    const { cloud } = cloudWithChats(3);
    const { sdk, hand } = inProcessSdk(cloud);
    hand.conversationSyncPageSize = 2;
    const page = vi.spyOn(cloud, 'conversationList');
    page.mockImplementationOnce(() => {
      throw new Error('the cloud is away');
    });
    const alice = await signedIn(sdk, cloud, 'alice');
    const synced = () => alice.eventsNamed(sdk.EVENT.CONVERSATION_LIST_UPDATED!);
    await vi.waitFor(() => expect(synced().at(-1)?.['isSyncCompleted']).toBe(true));
    expect(ids(synced().at(-1)!)).toEqual(cloud.conversationList('alice').map((conversation) => conversation.conversationID));
  });
});

describe('messages between two clients', () => {
  it('sends a text that keeps its ID and reaches the peer with unread counts', async () => {
    const { sdk, alice, bob } = await pair();
    const { created, sent, answer } = await sendText(alice, 'bob', 'hello');
    expect(created.status).toBe('success');
    expect(answer.code).toBe(0);
    expect(sent).toMatchObject({ ID: created.ID, flow: 'out', from: 'alice', conversationID: 'C2Cbob', status: 'success' });
    expect(sent.sequence).toBeGreaterThan(0);
    await vi.waitFor(() => expect(receivedTexts(bob, sdk, 'MESSAGE_RECEIVED')).toHaveLength(1));
    expect(receivedTexts(bob, sdk, 'MESSAGE_RECEIVED')[0]).toMatchObject({
      ID: created.ID,
      flow: 'in',
      conversationID: 'C2Calice',
      payload: { text: 'hello' },
    });
    await vi.waitFor(() => expect(bob.tim.getTotalUnreadMessageCount()).toBe(1));
    expect(bob.tim.findMessage(created.ID)).not.toBeNull();
    expect(receivedTexts(alice, sdk, 'MESSAGE_RECEIVED')).toHaveLength(0);
  });

  it('hands a burst on in a few batches, every text once and in order, a recall inside it after its text', async () => {
    const { sdk, alice, bob } = await pair();
    const sent: SdkMessage[] = [];
    for (let n = 0; n < 30; n += 1) {
      sent.push((await sendText(alice, 'bob', `burst ${n}`)).sent);
      if (n === 10) await alice.tim.revokeMessage({ ...sent[5]! });
    }
    await vi.waitFor(() => expect(receivedTexts(bob, sdk, 'MESSAGE_RECEIVED')).toHaveLength(30));
    expect(receivedTexts(bob, sdk, 'MESSAGE_RECEIVED').map((message) => message.payload['text'])).toEqual(sent.map((message) => message.payload['text']));
    expect(bob.eventsNamed(sdk.EVENT.MESSAGE_RECEIVED!).length).toBeLessThan(30);
    const recall = bob.events.findIndex((event) => event.name === sdk.EVENT.MESSAGE_REVOKED);
    const carrying = bob.events.findIndex((event) => event.name === sdk.EVENT.MESSAGE_RECEIVED && (event.data as SdkMessage[]).some((m) => m.ID === sent[5]!.ID));
    expect(carrying).toBeGreaterThanOrEqual(0);
    expect(recall).toBeGreaterThan(carrying);
    await vi.waitFor(() => expect(bob.tim.getTotalUnreadMessageCount()).toBe(30));
    const lists = bob.eventsNamed(sdk.EVENT.CONVERSATION_LIST_UPDATED!);
    expect(lists.at(-1)!.data).toEqual(expect.arrayContaining([expect.objectContaining({ conversationID: 'C2Calice', unreadCount: 30 })]));
  });

  it('pages history by 20, oldest first in each page', async () => {
    const { alice, bob } = await pair();
    for (let n = 0; n < 45; n += 1) await sendText(alice, 'bob', `m${n}`);
    const texts = (page: { messageList: SdkMessage[] }) => page.messageList.map((m) => m.payload['text']);
    type Page = { data: { messageList: SdkMessage[]; nextReqMessageID: string; isCompleted: boolean } };
    const first = ((await bob.tim.getMessageList({ conversationID: 'C2Calice' })) as Page).data;
    const second = ((await bob.tim.getMessageList({ conversationID: 'C2Calice', nextReqMessageID: first.nextReqMessageID })) as Page).data;
    const third = ((await bob.tim.getMessageList({ conversationID: 'C2Calice', nextReqMessageID: second.nextReqMessageID })) as Page).data;
    expect(texts(first)).toEqual(Array.from({ length: 20 }, (_, i) => `m${25 + i}`));
    expect(texts(second)[0]).toBe('m5');
    expect(texts(third)).toEqual(['m0', 'm1', 'm2', 'm3', 'm4']);
    expect([first.isCompleted, second.isCompleted, third.isCompleted]).toEqual([false, false, true]);
  });

  it.each([
    ['the system conversation', '@TIM#SYSTEM', { messageList: [], isCompleted: false, nextMessageSeq: '' }],
    ['an id of neither kind', 'alice', { messageList: [], isCompleted: false, nextReqMessageID: '' }],
  ])('answers %s with an empty page that is not the last and names no cursor', async (_case, conversationID, page) => {
    const { bob } = await pair();
    expect(await bob.tim.getMessageList({ conversationID })).toEqual({ code: 0, data: page });
  });

  it('recalls a message for both sides', async () => {
    const { sdk, alice, bob } = await pair();
    const { sent } = await sendText(alice, 'bob', 'oops');
    await alice.tim.revokeMessage({ ...sent });
    await vi.waitFor(() => expect(receivedTexts(bob, sdk, 'MESSAGE_REVOKED')).toHaveLength(1));
    expect(receivedTexts(bob, sdk, 'MESSAGE_REVOKED')[0]).toMatchObject({ ID: sent.ID, isRevoked: true, revoker: 'alice' });
    expect(alice.tim.findMessage(sent.ID)?.isRevoked).toBe(true);
  });

  it('modifies the text and cloud custom data and tells the other member', async () => {
    const { sdk, alice, bob } = await pair();
    const { sent } = await sendText(alice, 'bob', 'draft');
    const answer = (await alice.tim.modifyMessage({ ...sent, payload: { text: 'final' }, cloudCustomData: '{"edited":1}' })) as {
      data: { message: SdkMessage };
    };
    expect(answer.data.message).toMatchObject({ payload: { text: 'final' }, cloudCustomData: '{"edited":1}', isModified: true });
    await vi.waitFor(() => expect(receivedTexts(bob, sdk, 'MESSAGE_MODIFIED')).toHaveLength(1));
    expect(receivedTexts(bob, sdk, 'MESSAGE_MODIFIED')[0]!.payload).toEqual({ text: 'final' });
  });

  it('counts the changes of a message and refuses one made to an older version, with the code alone', async () => {
    const { sdk, alice, bob } = await pair();
    const { sent } = await sendText(alice, 'bob', 'draft');
    expect(sent).toMatchObject({ version: 0 });
    const first = (await alice.tim.modifyMessage({ ...sent, payload: { text: 'first' } })) as { data: { message: SdkMessage } };
    expect(first.data.message).toMatchObject({ version: 1 });
    await vi.waitFor(() => expect(receivedTexts(bob, sdk, 'MESSAGE_MODIFIED')[0]).toMatchObject({ version: 1 }));
    await expect(alice.tim.modifyMessage({ ...sent, version: 0, payload: { text: 'stale' } })).rejects.toMatchObject({ code: 2480, errorMessage: '' });
    await expect(alice.tim.modifyMessage({ ...sent, version: 1, payload: { text: 'second' } })).resolves.toMatchObject({ data: { message: { version: 2 } } });
  });

  it.each([
    ['the owner changes a member’s message', 'alice', 'carol', true],
    ['an administrator changes a member’s message', 'bob', 'carol', true],
    ['a member changes another member’s message', 'carol', 'bob', false],
  ])('in a group, %s: allowed %s', async (_label, actor, author, allowed) => {
    const cloud = seededCloud();
    const { sdk } = inProcessSdk(cloud);
    const writer = await signedIn(sdk, cloud, author);
    const { sent } = await sendText(writer, 'team', 'text', 'GROUP');
    const editor = await signedIn(sdk, cloud, actor);
    const modifying = editor.tim.modifyMessage({ ...sent, payload: { text: 'changed' } });
    const recalling = editor.tim.revokeMessage({ ...sent });
    if (allowed) {
      await expect(modifying).resolves.toMatchObject({ code: 0 });
      await expect(recalling).resolves.toMatchObject({ code: 0 });
    } else {
      await expect(modifying).rejects.toMatchObject({ code: 10007, message: expect.stringContaining('modifyMessage failed.') });
      await expect(recalling).rejects.toMatchObject({ code: 10007, message: expect.stringContaining('revokeMessage failed.') });
    }
  });

  it('names a member operator in the group tip as the vendor does, so members read a name instead of an id', async () => {
    const { sdk, alice, bob } = await pair();
    await bob.tim.updateGroupProfile({ groupID: 'team', notification: '周五聚餐' });
    await vi.waitFor(() => expect(receivedTexts(alice, sdk, 'MESSAGE_RECEIVED').filter((message) => message.type === 'TIMGroupTipElem')).toHaveLength(1));
    const [tip] = receivedTexts(alice, sdk, 'MESSAGE_RECEIVED').filter((message) => message.type === 'TIMGroupTipElem');
    expect(tip!.payload['operatorID']).toBe('bob');
    expect(tip!.payload['operatorInfo']).toEqual({ userID: 'bob', nick: expect.stringMatching(/\S/), avatar: expect.any(String) });

    await alice.tim.deleteGroupMember({ groupID: 'team', userIDList: ['carol'] });
    await vi.waitFor(() => expect(receivedTexts(bob, sdk, 'MESSAGE_RECEIVED').filter((message) => message.type === 'TIMGroupTipElem')).toHaveLength(2));
    const removal = receivedTexts(bob, sdk, 'MESSAGE_RECEIVED').filter((message) => message.type === 'TIMGroupTipElem')[1]!;
    expect(removal.payload['memberInfoList']).toEqual([{ userID: 'carol', nick: expect.stringMatching(/\S/), avatar: expect.any(String) }]);
  });

  it.each([['TIMGroupTipElem'], ['TIMGroupSystemNoticeElem']])('refuses a %s from a client, which only the cloud writes', async (type) => {
    const { sdk, alice, bob } = await pair();
    const forged = { ...bob.tim.createTextMessage({ to: 'team', conversationType: 'GROUP', payload: { text: '' } }), type };
    Object.assign(forged, { payload: { operationType: 3, operatorID: '10001', userIDList: ['carol'] } });
    await expect(bob.tim.sendMessage(forged)).rejects.toMatchObject({ code: undefined, message: expect.stringContaining('sendMessage failed.') });
    await sendText(bob, 'team', 'after', 'GROUP');
    await vi.waitFor(() => expect(receivedTexts(alice, sdk, 'MESSAGE_RECEIVED')).toHaveLength(1));
    expect(receivedTexts(alice, sdk, 'MESSAGE_RECEIVED')[0]!.type).toBe('TIMTextElem');
  });

  it('reports a read conversation to the sender as read by the peer', async () => {
    const { sdk, alice, bob } = await pair();
    const { sent } = await sendText(alice, 'bob', 'read me');
    await vi.waitFor(() => expect(bob.tim.getTotalUnreadMessageCount()).toBe(1));
    await bob.tim.setMessageRead({ conversationID: 'C2Calice' });
    await vi.waitFor(() => expect(alice.eventsNamed(sdk.EVENT.MESSAGE_READ_BY_PEER!)).toHaveLength(1));
    expect(alice.eventsNamed(sdk.EVENT.MESSAGE_READ_BY_PEER!)[0]!.data).toMatchObject([{ ID: sent.ID, isPeerRead: true }]);
    await vi.waitFor(() => expect(bob.tim.getTotalUnreadMessageCount()).toBe(0));
  });

  it('accepts plain record copies for read receipts', async () => {
    const { cloud, sdk, bob } = await pair();
    const carol = await signedIn(sdk, cloud, 'carol');
    const message = bob.tim.createTextMessage({ to: 'team', conversationType: 'GROUP', payload: { text: 'ack?' }, needReadReceipt: true });
    await bob.tim.sendMessage(message);
    await carol.tim.sendMessageReadReceipt([{ ID: message.ID, conversationID: 'GROUPteam' }]);
    // As the vendor hands on a group's receipt: counts by message id, and the counts kept on the message.
    await vi.waitFor(() => expect(bob.eventsNamed(sdk.EVENT.MESSAGE_READ_RECEIPT_RECEIVED!)).toHaveLength(1));
    expect(bob.eventsNamed(sdk.EVENT.MESSAGE_READ_RECEIPT_RECEIVED!)[0]!.data).toEqual([{ groupID: 'team', messageID: message.ID, readCount: 1, unreadCount: 1 }]);
    expect(bob.tim.findMessage(message.ID)?.readReceiptInfo).toMatchObject({ readCount: 1, unreadCount: 1 });
    expect(bob.eventsNamed(sdk.EVENT.MESSAGE_READ_BY_PEER!)).toEqual([]);
  });

  it('delivers the typing signal to online users only and never stores it', async () => {
    const { cloud, sdk, alice, bob } = await pair();
    const typing = (to: string) => alice.tim.createCustomMessage({ to, conversationType: 'C2C', payload: { data: '{"typingStatus":1}' } });
    await alice.tim.sendMessage(typing('bob'), { onlineUserOnly: true });
    await alice.tim.sendMessage(typing('carol'), { onlineUserOnly: true });
    await vi.waitFor(() => expect(receivedTexts(bob, sdk, 'MESSAGE_RECEIVED')).toHaveLength(1));
    const carol = await signedIn(sdk, cloud, 'carol');
    const history = (await carol.tim.getMessageList({ conversationID: 'C2Calice' })) as { data: { messageList: unknown[] } };
    expect(history.data.messageList).toEqual([]);
    expect(receivedTexts(carol, sdk, 'MESSAGE_RECEIVED')).toEqual([]);
  });

  it('forwards a message as a new one with the same content', async () => {
    const { sdk, alice, bob } = await pair();
    const { sent } = await sendText(alice, 'bob', 'pass it on');
    const forward = alice.tim.createForwardMessage({ to: 'team', conversationType: 'GROUP', payload: { ...sent } });
    await alice.tim.sendMessage(forward);
    await vi.waitFor(() => expect(receivedTexts(bob, sdk, 'MESSAGE_RECEIVED')).toHaveLength(2));
    expect(receivedTexts(bob, sdk, 'MESSAGE_RECEIVED')[1]).toMatchObject({ conversationID: 'GROUPteam', payload: { text: 'pass it on' } });
    expect(forward.ID).not.toBe(sent.ID);
  });
});

describe('media through the upload plug-in', () => {
  it('uploads the file, reports progress and fills the remote address', async () => {
    const cloud = seededCloud();
    const { sdk } = inProcessSdk(cloud);
    const alice = await signedIn(sdk, cloud, 'alice');
    alice.tim.registerPlugin({ 'tim-upload-plugin': TIMUploadPlugin });
    const progress: number[] = [];
    const file = new File([new Uint8Array(500_000).fill(7)], 'photo.png', { type: 'image/png' });
    const message = alice.tim.createImageMessage({ to: 'bob', conversationType: 'C2C', payload: { file }, onProgress: (p) => progress.push(p) });
    const answer = (await alice.tim.sendMessage(message)) as { data: { message: SdkMessage } };
    const infos = answer.data.message.payload['imageInfoArray'] as { type: number; url: string }[];
    expect(infos.map((info) => info.type)).toEqual([0, 1, 2]);
    const fileID = infos[0]!.url.split('/').at(-2)!;
    expect(cloud.storedFile(fileID)?.bytes.byteLength).toBe(500_000);
    expect(progress.at(-1)).toBe(1);
    expect(progress.length).toBeGreaterThan(2);
  });

  it('sends a picture with its size in pixels, which the receiver gets too', async () => {
    vi.stubGlobal('createImageBitmap', async () => ({ width: 640, height: 400, close: () => undefined }));
    try {
      const { sdk, alice, bob } = await pair();
      alice.tim.registerPlugin({ 'tim-upload-plugin': TIMUploadPlugin });
      const file = new File([new Uint8Array(64)], 'wide.png', { type: 'image/png' });
      await alice.tim.sendMessage(alice.tim.createImageMessage({ to: 'bob', conversationType: 'C2C', payload: { file } }));
      const received = await vi.waitFor(() => {
        const found = bob.events.find((event) => event.name === sdk.EVENT.MESSAGE_RECEIVED);
        if (!found) throw new Error('nothing received yet');
        return (found.data as SdkMessage[])[0]!;
      });
      const infos = received.payload['imageInfoArray'] as { width: number; height: number }[];
      expect(infos.map(({ width, height }) => [width, height])).toEqual([[640, 400], [640, 400], [640, 400]]);
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it('refuses media when no plug-in is registered', async () => {
    const cloud = seededCloud();
    const { sdk } = inProcessSdk(cloud);
    const alice = await signedIn(sdk, cloud, 'alice');
    const message = alice.tim.createFileMessage({ to: 'bob', conversationType: 'C2C', payload: { file: new File(['x'], 'a.txt') } });
    await expect(alice.tim.sendMessage(message)).rejects.toMatchObject({ code: 2251 });
    expect(message.status).toBe('fail');
  });
});

describe('test hand', () => {
  it('takes methods away from live and later instances, and gives them back', async () => {
    const { sdk, hand, alice } = await pair();
    hand.disableMethod('modifyMessage');
    const later = recordingClient(sdk);
    expect([typeof alice.tim.modifyMessage, typeof later.tim.modifyMessage]).toEqual(['undefined', 'undefined']);
    hand.enableMethod('modifyMessage');
    expect(typeof alice.tim.modifyMessage).toBe('function');
  });

  it('rejects planned calls with the given record, once, in the vendor\'s shape', async () => {
    const { hand, alice } = await pair();
    hand.rejectNext('getConversationList', { code: 10010, message: 'group does not exist' });
    await expect(alice.tim.getConversationList({})).rejects.toMatchObject({
      code: 10010,
      errorMessage: 'group does not exist',
      message: 'getConversationList failed. error: {"message": group does not exist, "code": 10010} ',
    });
    await expect(alice.tim.getConversationList({})).resolves.toMatchObject({ code: 0 });
  });

  it.each([
    ['status-fail', (data: unknown) => expect(data).toMatchObject({ message: { status: 'fail' } })],
    ['data-text', (data: unknown) => expect(typeof data).toBe('string')],
    ['data-array', (data: unknown) => expect(Array.isArray(data)).toBe(true)],
    ['data-empty', (data: unknown) => expect(data).toEqual({})],
  ] as const)('shapes the send answer as %s', async (mode, check) => {
    const { hand, alice } = await pair();
    hand.sendAnswer = mode;
    check((await sendText(alice, 'bob', 'x')).answer.data);
  });

  it.each([
    ['number', 0],
    ['text', '0'],
    ['record', { totalUnreadCount: 0 }],
  ] as const)('answers the total unread count as a %s', async (form, expected) => {
    const { hand, alice } = await pair();
    hand.unreadForm = form;
    expect(alice.tim.getTotalUnreadMessageCount()).toEqual(expected);
  });

  it('injects peer messages, kicks and errors as events', async () => {
    const { sdk, hand, alice } = await pair();
    const [injected] = hand.injectMessages([{ from: 'zed', payload: { text: 'hi' } }], hand.instances[0]);
    hand.kick('multipleAccount', hand.instances[0]);
    hand.error(70001, 'userSig expired', hand.instances[0]);
    expect(receivedTexts(alice, sdk, 'MESSAGE_RECEIVED')[0]).toMatchObject({ from: 'zed', flow: 'in', conversationID: 'C2Czed' });
    expect(alice.tim.findMessage(injected!.ID)).toBe(injected);
    expect(alice.eventsNamed(sdk.EVENT.KICKED_OUT!)[0]!.data).toEqual({ type: 'multipleAccount' });
    expect(alice.eventsNamed(sdk.EVENT.ERROR!)[0]!.data).toEqual({ code: 70001, message: 'userSig expired' });
  });

  it.each([
    ['nothing', (create: () => unknown) => expect(create()).toBeNull()],
    ['throw', (create: () => unknown) => expect(create).toThrow()],
  ] as const)('makes create answer %s', (mode, check) => {
    const { sdk, hand } = inProcessSdk(seededCloud());
    hand.createMode = mode;
    check(() => sdk.create({ SDKAppID: 1 }));
  });
});
