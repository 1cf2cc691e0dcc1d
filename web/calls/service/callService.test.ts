// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { seededCloud } from '../../../stand-ins/sdk/test-fixtures';
import type { ChatCloud } from '../../../stand-ins/cloud/cloud';
import type { GroupMember } from '../../../stand-ins/cloud/records';
import { ManualClock } from '../../../stand-ins/cloud/clock';
import { NO_MEDIA_TRANSPORT_MESSAGE } from '../../../stand-ins/sdk/call-engine/engine';
import { callClient, settle, type CallClient } from '../../test-support/callKit';
import { VOIP_PUSH_FALLBACK_MS } from './callPush';

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date'] });
});

afterEach(() => {
  vi.useRealTimers();
});

async function pair(...users: string[]): Promise<CallClient[]> {
  return signIn(seededCloud(new ManualClock()), users);
}

async function signIn(cloud: ChatCloud, users: string[]): Promise<CallClient[]> {
  const clients = [];
  for (const user of users) {
    const client = await callClient(cloud, user);
    const login = client.service.syncLogin({ nickName: user.toUpperCase() });
    await settle();
    await login;
    clients.push(client);
  }
  return clients;
}

/** Alice calls the group's bob and carol, and bob answers; carol's invitation still rings. */
async function groupCallAnsweredByBob(): Promise<[CallClient, CallClient, CallClient]> {
  const [alice, bob, carol] = (await pair('alice', 'bob', 'carol')) as [CallClient, CallClient, CallClient];
  await alice.service.startGroupCall('team', ['bob', 'carol'], 'audio', {});
  await settle();
  await bob.service.acceptIncomingCall();
  await settle();
  return [alice, bob, carol];
}

function session(client: CallClient) {
  return client.service.session.value;
}

describe('one-to-one calls between two clients', () => {
  it('rings once, connects on answer and ends for the callee when the caller hangs up', async () => {
    const [alice, bob] = (await pair('alice', 'bob')) as [CallClient, CallClient];
    await alice.service.startC2CCall('bob', 'audio', { nickName: 'ALICE' });
    await settle();
    expect(session(alice)).toMatchObject({ phase: 'calling', direction: 'outgoing', peerUserId: 'bob', localMicEnabled: true, statusText: '等待对方接听...' });
    expect(session(alice).callId).toMatch(/^vk_\d+[0-9a-f]+$/);
    expect(session(bob)).toMatchObject({ visible: true, phase: 'incoming', peerUserId: 'alice', conversationType: 'c2c', statusText: '邀请你加入通话' });
    expect(session(bob).attentionId).toBe(`call::${session(bob).callId}`);
    // The engine reports the invitation twice (INVITED and ON_CALL_RECEIVED): one ring.
    expect(bob.tones.ringing).toBe(1);
    expect(alice.pushes.invites).toEqual([{ toUserIds: ['bob'], callType: 'audio', groupId: null, callId: session(alice).callId }]);

    await bob.service.acceptIncomingCall();
    await settle();
    expect(session(bob)).toMatchObject({ phase: 'connected', localMicEnabled: true });
    expect(session(alice)).toMatchObject({ phase: 'connected', remoteUserId: 'bob', remoteAudioEnabled: true });

    await alice.service.hangupCurrentCall();
    await settle();
    expect(session(alice).visible).toBe(false);
    expect(session(bob)).toMatchObject({ visible: false, phase: 'idle' });
    expect(bob.toasts).toContainEqual({ kind: 'info', text: '对方已离开' });
    expect(alice.pushes.cancels).toHaveLength(1);
  });

  it('in pages that cannot carry media the call still connects and ends, and each side is told once why it stays silent', async () => {
    const [alice, bob] = (await pair('alice', 'bob')) as [CallClient, CallClient];
    alice.media.mediaTransport = false;
    bob.media.mediaTransport = false;
    await alice.service.startC2CCall('bob', 'audio', {});
    await settle();
    await bob.service.acceptIncomingCall();
    await settle();
    expect(session(alice)).toMatchObject({ phase: 'connected', statusText: '通话中' });
    expect(session(bob)).toMatchObject({ phase: 'connected', localMicEnabled: true });
    for (const side of [alice, bob]) expect(side.toasts.filter((toast) => toast.kind === 'error')).toEqual([{ kind: 'error', text: NO_MEDIA_TRANSPORT_MESSAGE }]);

    await bob.service.hangupCurrentCall();
    await settle();
    expect(session(alice).visible).toBe(false);
    expect(session(bob).visible).toBe(false);
    expect(alice.toasts).toContainEqual({ kind: 'info', text: '对方已离开' });
  });

  it.each([
    { name: 'refuses', act: (bob: CallClient) => bob.service.rejectIncomingCall(), wait: 0, text: '对方已拒绝' },
    { name: 'does not answer', act: async () => undefined, wait: 30_000, text: '对方暂无应答' },
  ])('ends the caller’s call with a notice when the callee $name, and withdraws the push once', async ({ act, wait, text }) => {
    const [alice, bob] = (await pair('alice', 'bob')) as [CallClient, CallClient];
    await alice.service.startC2CCall('bob', 'video', {});
    await settle();
    await act(bob);
    await settle(wait);
    expect(alice.toasts).toContainEqual({ kind: 'info', text });
    expect(session(alice).phase).toBe('idle');
    expect(session(bob).phase).toBe('idle');
    expect(alice.pushes.cancels).toHaveLength(1);
    await settle(45_000);
    expect(alice.pushes.cancels).toHaveLength(1);
  });

  it.each([
    { name: 'no microphone', unplug: (bob: CallClient) => void (bob.media.microphones = []), text: '未检测到可用麦克风设备，无法接听语音通话' },
    { name: 'devices that cannot be listed', unplug: (bob: CallClient) => void (bob.media.listDevices = async () => { throw Object.assign(new Error('no device'), { name: 'NotFoundError' }); }), text: '' },
  ])('a callee whose answer failed with $name can still refuse, and the caller hears it', async ({ unplug, text }) => {
    const [alice, bob] = (await pair('alice', 'bob')) as [CallClient, CallClient];
    await alice.service.startC2CCall('bob', 'audio', {});
    await settle();
    unplug(bob);
    const answer = bob.service.acceptIncomingCall();
    const failed = text === '' ? expect(answer).rejects.toThrow() : expect(answer).rejects.toThrow(text);
    await settle();
    await failed;
    await bob.service.rejectIncomingCall();
    await settle();
    expect(session(bob).phase).toBe('idle');
    expect(alice.toasts).toContainEqual({ kind: 'info', text: '对方已拒绝' });
    expect(session(alice).phase).toBe('idle');
  });

  it('a busy callee keeps its call and the new caller hears that the line is busy', async () => {
    const [alice, bob, carol] = (await pair('alice', 'bob', 'carol')) as [CallClient, CallClient, CallClient];
    await carol.service.startC2CCall('bob', 'audio', {});
    await settle();
    const carolsCall = session(bob).callId;
    await alice.service.startC2CCall('bob', 'audio', {});
    await settle();
    expect(session(bob)).toMatchObject({ phase: 'incoming', peerUserId: 'carol', callId: carolsCall });
    expect(bob.tones.ringing).toBe(1);
    expect(alice.toasts).toContainEqual({ kind: 'info', text: '对方忙线中' });
    expect(session(alice).visible).toBe(false);
  });

  it('refuses a second call while one shows, and a call without callee', async () => {
    const [alice] = (await pair('alice', 'bob')) as [CallClient];
    await expect(alice.service.startC2CCall(' ', 'audio', {})).rejects.toThrow('缺少通话对象');
    await alice.service.startC2CCall('bob', 'audio', {});
    await expect(alice.service.startC2CCall('carol', 'audio', {})).rejects.toThrow('当前已有通话进行中');
    await expect(alice.service.startGroupCall('team', ['bob'], 'audio', {})).rejects.toThrow('当前已有通话进行中');
    await expect(alice.service.joinExistingGroupCall({ groupId: 'team', callId: 'other', roomId: '', mediaType: 'audio' })).rejects.toThrow('当前已有通话进行中');
  });

  it('a start that fails after the engine placed the call hangs it up and withdraws the push', async () => {
    const [alice, bob] = (await pair('alice', 'bob')) as [CallClient, CallClient];
    alice.media.openFailure.microphone = Object.assign(new Error('busy'), { name: 'NotReadableError' });
    await expect(alice.service.startC2CCall('bob', 'audio', {})).rejects.toThrow('麦克风被其他程序占用，请关闭占用后重试');
    await settle();
    expect(session(alice).phase).toBe('idle');
    expect(alice.pushes.cancels).toHaveLength(1);
    expect(session(bob).phase).toBe('idle');
    expect(bob.toasts).toContainEqual({ kind: 'info', text: '通话已取消' });
  });

  it('a call refused while the microphone opens stays ended and its microphone is closed', async () => {
    const [alice, bob] = (await pair('alice', 'bob')) as [CallClient, CallClient];
    let open!: () => void;
    alice.media.hold = new Promise((resolve) => (open = resolve));
    const start = alice.service.startC2CCall('bob', 'audio', {});
    await settle();
    await bob.service.rejectIncomingCall();
    await settle();
    expect(session(alice).phase).toBe('idle');
    alice.media.hold = null;
    open();
    await start;
    await settle();
    expect(session(alice)).toMatchObject({ visible: false, localMicEnabled: false });
    expect(alice.media.closed).toBe(1);
  });
});

describe('group calls', () => {
  it('drops a refusing invitee quietly and ends by the local rule when the last member leaves', async () => {
    const [alice, bob, carol] = (await pair('alice', 'bob', 'carol')) as [CallClient, CallClient, CallClient];
    await alice.service.startGroupCall('team', ['bob', 'carol', 'alice', 'bob'], 'audio', {});
    await settle();
    expect(session(alice)).toMatchObject({ conversationType: 'group', groupId: 'team', participantUserIds: ['bob', 'carol'], statusText: '等待成员加入...' });
    expect(session(carol)).toMatchObject({ phase: 'incoming', conversationType: 'group', groupId: 'team', peerUserId: 'alice', statusText: '邀请你加入群通话' });

    await carol.service.rejectIncomingCall();
    await settle();
    expect(alice.toasts).toEqual([]);
    expect(session(alice).participants.map((participant) => participant.userId)).toEqual(['bob']);
    // Bob, still ringing, only loses carol from his list: his invitation stands.
    expect(session(bob)).toMatchObject({ phase: 'incoming', visible: true });
    expect(session(bob).participants.map((participant) => participant.userId)).toEqual(['alice']);

    await bob.service.acceptIncomingCall();
    await settle();
    expect(session(alice)).toMatchObject({ phase: 'connected', statusText: '通话中' });
    expect(session(bob).participants.map((participant) => participant.userId)).toEqual(expect.arrayContaining(['alice', 'bob']));

    await bob.service.hangupCurrentCall();
    await settle();
    expect(session(alice).visible).toBe(false);
    expect(alice.pushes.cancels).toHaveLength(1);
    expect(alice.toasts).toEqual([]);
  });

  it.each([
    { order: 'the refusal first', answers: (bob: CallClient, carol: CallClient) => [carol.service.rejectIncomingCall(), bob.service.acceptIncomingCall()] },
    { order: 'the answer first', answers: (bob: CallClient, carol: CallClient) => [bob.service.acceptIncomingCall(), carol.service.rejectIncomingCall()] },
  ])('answered by one and refused by the other at once, $order, the caller is in the call with the one who answered', async ({ answers }) => {
    const [alice, bob, carol] = (await pair('alice', 'bob', 'carol')) as [CallClient, CallClient, CallClient];
    await alice.service.startGroupCall('team', ['bob', 'carol'], 'audio', {});
    await settle();
    const answered = answers(bob, carol);
    await settle();
    await Promise.all(answered);
    expect(session(alice)).toMatchObject({ visible: true, phase: 'connected' });
    expect(session(alice).participants.filter((participant) => participant.joined).map((participant) => participant.userId).sort()).toEqual(['alice', 'bob']);
    expect(session(carol).visible).toBe(false);
    expect(alice.toasts).toEqual([]);
  });

  it('marks whoever speaks, the caller and an answering member themselves included; the own entry never keeps a call alone alive', async () => {
    const [alice, bob, carol] = (await pair('alice', 'bob', 'carol')) as [CallClient, CallClient, CallClient];
    const speaking = (client: CallClient) => session(client).participants.filter((participant) => participant.speaking).map((participant) => participant.userId);
    // Without media links each engine hears only its own microphone.
    alice.media.level = 0.5;
    bob.media.level = 0.5;
    await alice.service.startGroupCall('team', ['bob', 'carol'], 'audio', {});
    await settle();
    await bob.service.acceptIncomingCall();
    await settle(1_000);
    expect(speaking(alice)).toEqual(['alice']);
    expect(speaking(bob)).toEqual(['bob']);

    await carol.service.rejectIncomingCall();
    await bob.service.hangupCurrentCall();
    await settle();
    expect(session(alice).visible).toBe(false);
  });

  it.each([
    { name: 'an answering member', enter: (bob: CallClient) => bob.service.acceptIncomingCall() },
    { name: 'a member joining the running call', enter: async (bob: CallClient) => {
      const callId = session(bob).callId;
      await bob.service.rejectIncomingCall();
      await settle();
      await bob.service.joinExistingGroupCall({ groupId: 'team', callId, roomId: '', mediaType: 'audio' });
    } },
  ])('$name sees the others already in the room and draws their pictures', async ({ enter }) => {
    const [alice, bob, carol] = (await pair('alice', 'bob', 'carol')) as [CallClient, CallClient, CallClient];
    await alice.service.startGroupCall('team', ['bob', 'carol'], 'video', {});
    await settle();
    await carol.service.acceptIncomingCall();
    await settle();
    for (const member of [alice, carol]) await member.service.syncVideoRenderTargets({ kind: 'group', localViewId: 'self', remoteViewId: 'stage', thumbnailViewIds: [] });
    await enter(bob);
    await settle();
    expect(session(bob).participants.filter((participant) => participant.joined).map((participant) => participant.userId).sort()).toEqual(['alice', 'bob', 'carol']);
    await bob.service.syncVideoRenderTargets({ kind: 'group', localViewId: 'self', remoteViewId: 'stage', stageUserId: 'alice', thumbnailViewIds: [{ userId: 'carol', viewId: 'thumb-carol' }] });
    await settle();
    expect(Object.fromEntries(bob.hand.instances.at(-1)!.remoteViewBindings)).toEqual({ alice: 'stage', carol: 'thumb-carol' });
  });

  it('joining the call one is already in, as caller or as member, changes nothing', async () => {
    const [alice, bob] = (await pair('alice', 'bob')) as [CallClient, CallClient];
    await alice.service.startGroupCall('team', ['bob'], 'audio', {});
    await settle();
    const engineCallId = session(bob).callId;
    await bob.service.acceptIncomingCall();
    await settle();
    for (const member of [alice, bob]) {
      const before = session(member);
      await member.service.joinExistingGroupCall({ groupId: 'team', callId: engineCallId, roomId: '', mediaType: 'audio' });
      await settle();
      expect(session(member)).toEqual(before);
    }
    expect([...alice.toasts, ...bob.toasts]).toEqual([]);
  });

  it('a second join pressed while the first is answered joins once and fails nothing; another call is busy', async () => {
    const [alice, bob, carol] = await groupCallAnsweredByBob();
    const callId = session(carol).callId;
    await carol.service.rejectIncomingCall();
    await settle();
    const join = () => carol.service.joinExistingGroupCall({ groupId: 'team', callId, roomId: '', mediaType: 'audio' });
    const presses = [join(), join(), carol.service.joinExistingGroupCall({ groupId: 'team', callId: 'another', roomId: '', mediaType: 'audio' })];
    const outcomes = Promise.allSettled(presses);
    await settle();
    expect((await outcomes).map((outcome) => (outcome.status === 'fulfilled' ? 'joined' : String(outcome.reason)))).toEqual(['joined', 'joined', 'Error: 当前已有通话进行中']);
    expect(session(carol)).toMatchObject({ phase: 'connected', callId });
    expect(session(alice).participants.find((participant) => participant.userId === 'carol')).toMatchObject({ joined: true });
  });

  it('a member leaving while the call still rings for another leaves that invitation standing', async () => {
    const [alice, bob, carol] = await groupCallAnsweredByBob();
    await bob.service.hangupCurrentCall();
    await settle();
    // Alice waits for carol, and carol's call still rings: she can still answer it.
    expect(session(alice)).toMatchObject({ visible: true, phase: 'connected' });
    expect(session(carol)).toMatchObject({ visible: true, phase: 'incoming' });
    expect(session(carol).participants.map((participant) => participant.userId)).toEqual(['alice']);
    await carol.service.acceptIncomingCall();
    await settle();
    expect(session(alice).participants.find((participant) => participant.userId === 'carol')).toMatchObject({ joined: true });
  });

  it('an invitation still ringing ends with its room when everyone in it has hung up', async () => {
    const [alice, bob, carol] = await groupCallAnsweredByBob();
    await alice.service.hangupCurrentCall();
    await settle();
    expect(session(carol)).toMatchObject({ visible: true, phase: 'incoming' });
    await bob.service.hangupCurrentCall();
    await settle();
    expect(session(carol)).toMatchObject({ visible: false, phase: 'idle' });
    expect(carol.toasts).toContainEqual({ kind: 'info', text: '通话已结束' });
    expect(carol.tones.stopped).toBeGreaterThan(0);
  });

  it('an invitation ringing beside another call of the group rings on when the other call’s room ends', async () => {
    const cloud = seededCloud(new ManualClock());
    cloud.ensureAccount({ userID: 'dave', nick: 'DAVE' });
    const members = ['alice', 'bob', 'carol', 'dave'].map((userID): GroupMember => ({ userID, role: userID === 'alice' ? 'Owner' : 'Member', nameCard: '' }));
    cloud.ensureGroup({ groupID: 'crew', name: 'Crew', avatar: '', type: 'Public', ownerID: 'alice', members });
    const [alice, bob, carol, dave] = (await signIn(cloud, ['alice', 'bob', 'carol', 'dave'])) as [CallClient, CallClient, CallClient, CallClient];
    await alice.service.startGroupCall('crew', ['bob'], 'audio', {});
    await settle();
    await bob.service.acceptIncomingCall();
    await settle();
    await dave.service.startGroupCall('crew', ['carol'], 'audio', {});
    await settle();
    expect(session(carol)).toMatchObject({ phase: 'incoming', groupId: 'crew', peerUserId: 'dave' });

    await alice.service.hangupCurrentCall();
    await bob.service.hangupCurrentCall();
    await settle();
    expect(session(carol)).toMatchObject({ visible: true, phase: 'incoming', peerUserId: 'dave' });
    expect(carol.toasts).toEqual([]);
  });

  it('checks invitations into the running call against the nine-person limit', async () => {
    const [alice, bob] = (await pair('alice', 'bob', 'carol')) as [CallClient, CallClient];
    await alice.service.startGroupCall('team', ['bob'], 'audio', {});
    await settle();
    await expect(bob.service.inviteUsersToCurrentGroupCall(['carol'], {})).rejects.toThrow('接听后才能邀请成员');
    await expect(alice.service.inviteUsersToCurrentGroupCall(['bob'], {})).rejects.toThrow('没有可邀请的新成员');
    const many = Array.from({ length: 8 }, (_, index) => `u${index}`);
    await expect(alice.service.inviteUsersToCurrentGroupCall(many, {})).rejects.toThrow('群音视频最多支持 9 人，当前最多还能邀请 7 人');
    await expect(alice.service.startGroupCall('team', ['alice'], 'audio', {})).rejects.toThrow('当前已有通话进行中');
  });

  it('a member’s invitation naming thousands shows the callee a call’s worth of them', async () => {
    const [alice, bob] = (await pair('alice', 'bob')) as [CallClient, CallClient];
    const crowd = Array.from({ length: 3000 }, (_, index) => `u${index}`);
    await alice.service.startGroupCall('team', ['bob', ...crowd], 'audio', {});
    await settle();
    expect(session(bob)).toMatchObject({ phase: 'incoming', peerUserId: 'alice', groupId: 'team' });
    expect(session(bob).participants.map((participant) => participant.userId)).toEqual(['alice', 'u0', 'u1', 'u2', 'u3', 'u4', 'u5', 'u6']);
  });
});

describe('engine life', () => {
  it('tears down once for two destroys and makes a new engine on next use', async () => {
    const [alice] = (await pair('alice')) as [CallClient];
    const engine = alice.hand.instances[0];
    const destroyInstance = vi.spyOn(engine!, 'destroyInstance');
    await Promise.all([alice.service.destroy(), alice.service.destroy()]);
    expect(destroyInstance).toHaveBeenCalledTimes(1);
    const check = alice.service.hasAvailableLocalDevice('microphone');
    await settle();
    await expect(check).resolves.toBe(true);
    expect(alice.hand.instances).toHaveLength(2);
  });

  it('creates one engine for two first uses at once', async () => {
    const cloud = seededCloud(new ManualClock());
    const alice = await callClient(cloud, 'alice');
    const login = alice.service.syncLogin({});
    const check = alice.service.hasAvailableLocalDevice('camera');
    await settle();
    await Promise.all([login, check]);
    expect(alice.debugLines.filter((line) => line.includes('ENSURE_ENGINE_CREATE_START'))).toHaveLength(1);
    expect(alice.hand.instances).toHaveLength(1);
  });

  it('times the ready wait out once and waits again on the same engine later', async () => {
    const cloud = seededCloud(new ManualClock());
    const alice = await callClient(cloud, 'alice');
    alice.hand.readyMode = 'held';
    const first = alice.service.syncLogin({});
    const failed = expect(first).rejects.toThrow('音视频引擎初始化超时');
    await settle(15_000);
    await failed;
    const second = alice.service.syncLogin({});
    alice.hand.releaseReady();
    await settle();
    await expect(second).resolves.toBeUndefined();
    expect(alice.hand.instances).toHaveLength(1);
  });

  it('a destroy while the engine still readies lets the next session sign in on an engine of its own, its events bound', async () => {
    const cloud = seededCloud(new ManualClock());
    const alice = await callClient(cloud, 'alice');
    alice.hand.readyMode = 'held';
    const ended = alice.service.syncLogin({});
    const endedAnswer = ended.then(
      () => 'signed in',
      () => 'failed',
    );
    await settle();
    await alice.service.destroy();
    const next = alice.service.syncLogin({});
    await settle();
    alice.hand.releaseReady();
    await settle();
    await expect(next).resolves.toBeUndefined();
    expect(await endedAnswer).toBe('failed');
    const live = alice.hand.instances.at(-1)!;
    expect(alice.hand.instances).toHaveLength(2);
    expect(live.isDestroyed).toBe(false);
    expect((live as unknown as { handlers: Map<string, unknown[]> }).handlers.size).toBeGreaterThan(0);
  });

  it('an engine sign-in answered after a destroy leaves the next session to sign its own engine in', async () => {
    const cloud = seededCloud(new ManualClock());
    const alice = await callClient(cloud, 'alice');
    alice.hand.readyMode = 'held';
    const ended = alice.service.syncLogin({}).catch(() => undefined);
    await settle();
    let answerLogin: () => void = () => undefined;
    const first = alice.hand.instances[0]!;
    vi.spyOn(first, 'login').mockImplementationOnce(() => new Promise<void>((resolve) => (answerLogin = resolve)));
    alice.hand.releaseReady();
    await settle();
    await alice.service.destroy();
    answerLogin();
    await ended;

    await alice.service.syncLogin({});
    const live = alice.hand.instances.at(-1)!;
    expect(live).not.toBe(first);
    expect((live as unknown as { me: string }).me).toBe('alice');
  });

  it('a call push answered after the session was torn down is forgotten, never withdrawn later on no sign-in or another', async () => {
    const cloud = seededCloud(new ManualClock());
    let answerPush: () => void = () => undefined;
    const cancels: unknown[] = [];
    const alice = await callClient(cloud, 'alice', {
      voipPush: {
        inviteVoipPush: () => new Promise((resolve) => (answerPush = () => resolve(null))),
        cancelVoipPush: async (request) => void cancels.push(request),
      },
    });
    await signIn(cloud, ['bob']);
    const login = alice.service.syncLogin({});
    await settle();
    await login;
    const calling = alice.service.startC2CCall('bob', 'audio', {}).catch(() => undefined);
    await settle();
    await alice.service.destroy();
    answerPush();
    await calling;
    await settle(VOIP_PUSH_FALLBACK_MS);
    expect(cancels).toEqual([]);
  });

  it('keeps the user signature out of every diagnostic line', async () => {
    const [alice] = (await pair('alice')) as [CallClient];
    expect(alice.debugLines.some((line) => line.includes('SYNC_LOGIN_DONE'))).toBe(true);
    expect(alice.debugLines.join('\n')).not.toMatch(/sig-|userSig":"[^[]/);
  });
});
