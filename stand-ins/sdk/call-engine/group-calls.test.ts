import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CALL_ROOM_ATTRIBUTE, decodeCallRoom, encodeSignal, SIGNAL_ACTION, type SignalCommand } from '../../cloud/call-signals.js';
import type { ChatCloud } from '../../cloud/cloud.js';
import { inProcessSdk, seededCloud, TEST_APP_ID } from '../test-fixtures.js';
import type { CallEngineStandIn } from './engine.js';
import { NOT_CONNECTED_REASON, TUICallEvent } from './events.js';
import { createCallEngineModule } from './index.js';
import { FakeMedia } from './test-media.js';

interface Member {
  userID: string;
  engine: CallEngineStandIn;
  media: FakeMedia;
  tim: {
    logout(): Promise<unknown>;
    getGroupAttributes(options: unknown): Promise<unknown>;
    createCustomMessage(options: unknown): unknown;
    sendMessage(message: unknown, options?: unknown): Promise<unknown>;
  };
  events: { name: string; payload: Record<string, unknown> }[];
  /** The chat instance's group-attributes events. */
  attributeUpdates: unknown[];
  named(name: string): Record<string, unknown>[];
}

async function member(cloud: ChatCloud, userID: string): Promise<Member> {
  const { sdk } = inProcessSdk(cloud);
  const tim = sdk.create({ SDKAppID: TEST_APP_ID }) as unknown as Member['tim'] & {
    login(options: unknown): Promise<unknown>;
    on(name: string, handler: (event: { data?: unknown }) => void): void;
  };
  const userSig = cloud.issueUserSig(userID);
  await tim.login({ userID, userSig });
  const media = new FakeMedia();
  media.level = 0;
  const engine = createCallEngineModule(media).module.TUICallEngine.createInstance({ SDKAppID: TEST_APP_ID, tim });
  await engine.login({ userID, userSig });
  const events: Member['events'] = [];
  const attributeUpdates: unknown[] = [];
  tim.on(sdk.EVENT.GROUP_ATTRIBUTES_UPDATED!, (event) => void attributeUpdates.push(event.data));
  for (const name of new Set(Object.values(TUICallEvent))) engine.on(name, (payload) => void events.push({ name, payload }));
  return { userID, engine, media, tim, events, attributeUpdates, named: (name) => events.filter((event) => event.name === name).map((event) => event.payload) };
}

const settle = async (ms = 0) => {
  await vi.advanceTimersByTimeAsync(ms);
  for (let round = 0; round < 5; round += 1) await vi.advanceTimersByTimeAsync(50);
};

/** The room of the group's running call as a member reads it, or null. */
async function roomSeenBy(someone: Member) {
  const answer = (await someone.tim.getGroupAttributes({ groupID: 'team', keyList: [] })) as { data: { groupAttributes: Record<string, string> } };
  return decodeCallRoom(answer.data.groupAttributes[CALL_ROOM_ATTRIBUTE]);
}

let cloud: ChatCloud;
let alice: Member;
let bob: Member;
let carol: Member;

beforeEach(async () => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date'] });
  cloud = seededCloud();
  [alice, bob, carol] = await Promise.all([member(cloud, 'alice'), member(cloud, 'bob'), member(cloud, 'carol')]);
});
afterEach(() => vi.useRealTimers());

/** alice calls bob and carol in the group; bob answers, carol refuses. */
async function callAnsweredByBob(): Promise<string> {
  const { data: { callId } } = await alice.engine.calls({ userIDList: ['bob', 'carol'], chatGroupID: 'team', type: 1, timeout: 30 });
  await settle();
  await bob.engine.accept();
  await carol.engine.reject();
  await settle();
  return callId;
}

describe('running group calls', () => {
  it('are published to the members while someone is in the room, and gone when the last one leaves', async () => {
    const { data: { callId } } = await alice.engine.calls({ userIDList: ['bob', 'carol'], chatGroupID: 'team', type: 2, timeout: 30 });
    await settle();
    expect(await roomSeenBy(carol)).toMatchObject({ callId, callType: 2, userIDList: ['alice'] });
    await bob.engine.accept();
    await carol.engine.reject();
    await settle();
    expect((await roomSeenBy(carol))?.userIDList).toEqual(['alice', 'bob']);

    await alice.engine.hangup();
    await settle();
    expect((await roomSeenBy(carol))?.userIDList).toEqual(['bob']);
    await bob.engine.hangup();
    await settle();
    expect(await roomSeenBy(carol)).toBeNull();
    // Each change reached the members as the chat SDK's group-attributes event.
    expect(carol.attributeUpdates).toHaveLength(4);
    expect(carol.attributeUpdates.at(-1)).toEqual({ groupID: 'team', groupAttributes: {} });
  });

  it('a member who refused joins by call id and meets everyone in the room; the others see the member enter', async () => {
    const callId = await callAnsweredByBob();
    carol.events.length = 0;
    await carol.engine.join({ callId });
    await settle();
    expect(carol.named(TUICallEvent.ON_CALL_BEGIN)).toEqual([expect.objectContaining({ callId, chatGroupID: 'team' })]);
    expect(carol.named(TUICallEvent.USER_ENTER).map((payload) => payload['userID']).sort()).toEqual(['alice', 'bob']);
    for (const other of [alice, bob]) expect(other.named(TUICallEvent.USER_ENTER).map((payload) => payload['userID'])).toContain('carol');
    expect((await roomSeenBy(alice))?.userIDList).toEqual(['alice', 'bob', 'carol']);
  });

  it('a member who signed in after the invitation finds the call through the group, by call id or by room', async () => {
    const callId = await callAnsweredByBob();
    const { roomId } = (await roomSeenBy(carol))!;
    await carol.tim.logout();
    const late = await member(cloud, 'carol');
    await late.engine.join({ callId });
    await settle();
    expect(late.named(TUICallEvent.ON_CALL_BEGIN)).toHaveLength(1);
    await late.engine.hangup();
    await settle();
    await late.engine.joinInGroupCall({ groupID: 'team', roomID: roomId, strRoomID: String(roomId), type: 1 });
    await settle();
    expect(late.named(TUICallEvent.ON_CALL_BEGIN)).toHaveLength(2);
    expect((await roomSeenBy(alice))?.userIDList).toEqual(['alice', 'bob', 'carol']);
  });

  it.each([
    { name: 'an ended call', options: { callId: 'gone' } },
    { name: 'another room of the group', options: { groupID: 'team', roomID: 1 } },
  ])('joining $name fails and starts nothing', async ({ options }) => {
    await callAnsweredByBob();
    const join = 'callId' in options ? carol.engine.join(options) : carol.engine.joinInGroupCall(options);
    await expect(join).rejects.toThrow('the call was not found');
    expect(carol.named(TUICallEvent.ON_CALL_BEGIN)).toHaveLength(0);
  });

});

describe('a member whose connection ends', () => {
  it.each([
    { way: 'signing out', dropOut: () => bob.tim.logout() },
    { way: 'signing in from another page', dropOut: () => member(cloud, 'bob') },
  ])('leaves the room of a group call by $way, and the others see the member leave', async ({ dropOut }) => {
    const callId = await callAnsweredByBob();
    await carol.engine.join({ callId });
    await settle();
    await dropOut();
    await settle();
    expect((await roomSeenBy(carol))?.userIDList).toEqual(['alice', 'carol']);
    for (const other of [alice, carol]) expect(other.named(TUICallEvent.USER_LEAVE)).toEqual([{ userID: 'bob' }]);
  });

  it('a caller gone before anyone answered ends the ringing group call as cancelled', async () => {
    await alice.engine.calls({ userIDList: ['bob', 'carol'], chatGroupID: 'team', type: 1, timeout: 30 });
    await settle();
    await alice.tim.logout();
    await settle();
    for (const invitee of [bob, carol]) expect(invitee.named(TUICallEvent.ON_CALL_NOT_CONNECTED)).toEqual([expect.objectContaining({ reason: NOT_CONNECTED_REASON.canceled })]);
    expect(await roomSeenBy(carol)).toBeNull();
  });

  it.each([
    { gone: 'alice', stays: 'bob' },
    { gone: 'bob', stays: 'alice' },
  ])('an answered one-to-one call ends for $stays when $gone drops out', async ({ gone, stays }) => {
    const members: Record<string, Member> = { alice, bob };
    await alice.engine.call({ userID: 'bob', type: 1, timeout: 30 });
    await settle();
    await bob.engine.accept();
    await settle(5_000);
    await members[gone]!.tim.logout();
    await settle();
    const other = members[stays]!;
    expect(other.named(TUICallEvent.USER_LEAVE)).toEqual([{ userID: gone }]);
    expect(other.named(TUICallEvent.CALL_END)).toEqual([expect.objectContaining({ totalTime: 5 })]);
    // The other side is free for the next call.
    await expect(other.engine.call({ userID: 'carol', type: 1, timeout: 30 })).resolves.toBeTruthy();
  });

  it('a caller gone while the one-to-one call rings ends it as cancelled; a callee gone lets the invitation run out', async () => {
    await alice.engine.call({ userID: 'bob', type: 1, timeout: 30 });
    await settle();
    await alice.tim.logout();
    await settle();
    expect(bob.named(TUICallEvent.ON_CALL_NOT_CONNECTED)).toEqual([expect.objectContaining({ reason: NOT_CONNECTED_REASON.canceled })]);

    await carol.engine.call({ userID: 'bob', type: 1, timeout: 30 });
    await settle();
    await bob.tim.logout();
    await settle();
    expect(carol.named(TUICallEvent.NO_RESP)).toHaveLength(0);
    await settle(30_000);
    expect(carol.named(TUICallEvent.NO_RESP)).toEqual([{ userIDList: ['bob'] }]);
  });
});

describe('a one-to-one call', () => {
  /** A call signal that `someone` sends by hand through a conversation, naming the call's id. */
  async function signalAs(someone: Member, to: { userID: string } | { groupID: string }, callId: string, command: SignalCommand, action: number = SIGNAL_ACTION.accept) {
    const groupId = 'groupID' in to ? to.groupID : '';
    const data = encodeSignal({ action, command, inviteId: callId, inviter: 'alice', invitees: [someone.userID], groupId, roomId: 1, callType: 1, media: { audio: true, video: false } });
    const message = someone.tim.createCustomMessage({ to: 'groupID' in to ? to.groupID : to.userID, conversationType: groupId !== '' ? 'GROUP' : 'C2C', payload: { data, description: '', extension: '' } });
    await someone.tim.sendMessage(message, { onlineUserOnly: true });
    await settle();
  }

  it('has a random id', async () => {
    const first = await alice.engine.call({ userID: 'bob', type: 1, timeout: 30 });
    await alice.engine.hangup();
    const second = await alice.engine.call({ userID: 'bob', type: 1, timeout: 30 });
    expect(first.data.callId).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(second.data.callId).not.toBe(first.data.callId);
  });

  it.each([
    { way: 'one-to-one', to: { userID: 'alice' } },
    { way: 'through a group both are in', to: { groupID: 'team' } },
  ])("takes no signal from a third user who knows its id ($way): carol's enter and leave change nothing", async ({ to }) => {
    const { data: { callId } } = await alice.engine.call({ userID: 'bob', type: 1, timeout: 30 });
    await settle();
    await bob.engine.accept();
    await settle();
    await signalAs(carol, to, callId, 'enter');
    await signalAs(carol, to, callId, 'media');
    expect(alice.named(TUICallEvent.USER_ENTER).map((payload) => payload['userID'])).toEqual(['bob']);
    expect(alice.named(TUICallEvent.USER_AUDIO_AVAILABLE).map((payload) => payload['userID'])).not.toContain('carol');
    await signalAs(carol, to, callId, 'leave');
    expect(alice.named(TUICallEvent.USER_LEAVE)).toEqual([]);
    expect(alice.named(TUICallEvent.CALL_END)).toEqual([]);
    await bob.engine.hangup();
    await settle();
    expect(alice.named(TUICallEvent.CALL_END)).toHaveLength(1);
  });

  it("takes no cancellation of a ringing call from a third user", async () => {
    const { data: { callId } } = await alice.engine.call({ userID: 'bob', type: 1, timeout: 30 });
    await settle();
    await signalAs(carol, { userID: 'bob' }, callId, 'audioCall', SIGNAL_ACTION.cancel);
    await signalAs(carol, { userID: 'alice' }, callId, 'audioCall', SIGNAL_ACTION.reject);
    expect(bob.named(TUICallEvent.ON_CALL_NOT_CONNECTED)).toEqual([]);
    expect(alice.named(TUICallEvent.REJECT)).toEqual([]);
    await expect(bob.engine.accept()).resolves.toBeUndefined();
  });
});

describe('voice volumes', () => {
  it('are reported when who speaks changes, for the local microphone too, and stop with the call', async () => {
    alice.media.level = 0.5;
    await callAnsweredByBob();
    await alice.engine.openMicrophone();
    await bob.engine.openMicrophone();
    await settle(1_000);
    const reports = () => bob.named(TUICallEvent.USER_VOICE_VOLUME).length;
    // Without media links in the test, each engine measures its own microphone only.
    // One event a user, the figure where the vendor's engine puts it.
    expect(alice.named(TUICallEvent.USER_VOICE_VOLUME)).toEqual([{ userID: 'alice', isVideoAvailable: 50 }]);
    expect(reports()).toBe(0);

    bob.media.level = 0.3;
    await settle(1_000);
    expect(bob.named(TUICallEvent.USER_VOICE_VOLUME).at(-1)).toEqual({ userID: 'bob', isVideoAvailable: 30 });
    bob.media.level = 0.01;
    await settle(1_000);
    expect(bob.named(TUICallEvent.USER_VOICE_VOLUME).at(-1)).toEqual({ userID: 'bob', isVideoAvailable: 0 });
    expect(reports()).toBe(2);

    bob.media.level = 0.4;
    await bob.engine.closeMicrophone();
    await settle(1_000);
    expect(reports()).toBe(2);
    await alice.engine.hangup();
    await settle();
    expect(alice.media.meters).toBe(0);
    const before = alice.events.length;
    await settle(2_000);
    expect(alice.events.length).toBe(before);
  });
});
