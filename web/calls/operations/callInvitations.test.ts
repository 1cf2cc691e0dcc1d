// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { TUICallEvent } from '../../../stand-ins/sdk/call-engine/events';
import type { CallEngineModule } from '../service/callContext';
import { redactForLog } from '../service/callMarkers';
import { createCallService } from '../service/callService';
import { silentCallTones } from '../service/callPorts';
import { tonesRecorder } from '../../test-support/callKit';

/** An engine that only binds handlers, so a test can hand it any event record. */
function scriptedEngine() {
  const handlers = new Map<string, (payload: unknown) => void>();
  const engine = {
    on: (event: string, handler: (payload: unknown) => void) => void handlers.set(event, handler),
    off: () => undefined,
    login: async () => undefined,
    getDeviceList: async () => [{ deviceId: 'default' }],
  };
  const module = { TUICallEngine: { createInstance: () => engine, once: (_: string, ready: () => void) => ready() }, TUICallEvent } as unknown as CallEngineModule;
  const fire = (key: keyof typeof TUICallEvent, payload: unknown) => handlers.get(TUICallEvent[key])?.(payload);
  return { module, fire };
}

/**
 * `lookupAnswers` holds back the answer of every group membership lookup until it settles;
 * `lookupAnswersInTurn` holds back each lookup by its own, in the order they start.
 */
async function serviceWith(
  memberOfListedGroup: boolean,
  { lookupAnswers = Promise.resolve(), lookupAnswersInTurn = [] as Promise<void>[], recordTones = false, clock = { now: 1700000000000 } } = {},
) {
  const { module, fire } = scriptedEngine();
  const warnings: string[] = [];
  const tones = { ringing: 0, stopped: 0, waiting: [] as string[] };
  const tonePort = recordTones ? tonesRecorder(tones) : silentCallTones;
  const service = createCallService({
    loadEngineModule: async () => module,
    chatInstance: () => ({}),
    appId: () => 1,
    initRuntimeConfig: async () => true,
    ensureWasmModuleMemory: () => undefined,
    storage: { get: (key) => ({ im_user_id: 'me', user_sig: 'secret-sig' })[key] ?? null },
    toast: { info: () => undefined, error: () => undefined },
    tones: () => tonePort,
    userSearch: { query: async () => null },
    voipPush: { inviteVoipPush: async () => null, cancelVoipPush: async () => undefined },
    mediaDiagnosticLog: () => undefined,
    debugLog: () => undefined,
    warn: (line) => void warnings.push(line),
    devicePreferences: () => ({ microphoneId: '', cameraId: '' }),
    elementExists: () => true,
    isMemberOfListedGroup: async (groupId, userId) => {
      await lookupAnswers;
      await lookupAnswersInTurn.shift();
      return memberOfListedGroup && groupId === 'team' && userId === 'eve';
    },
    watchGroupCallRooms: () => () => undefined,
    now: () => clock.now,
    random: () => 0,
  });
  await service.syncLogin({});
  const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
  return { service, fire, warnings, tones, settle };
}

describe('invitations', () => {
  it.each([
    { name: 'a caller named only in the user data', payload: { userData: JSON.stringify({ from: 'eve', callId: 'c1' }) }, member: true, expected: null },
    { name: 'no call id at all', payload: { inviter: 'eve' }, member: false, expected: { peerUserId: 'eve', callId: 'incoming_eve_1700000000000', attentionId: 'call::incoming_eve_1700000000000', conversationType: 'c2c' } },
    { name: 'a group of the user data that is not ours', payload: { sponsor: 'eve', callId: 'c2', userData: '{"groupId":"team","type":"x"}' }, member: false, expected: { conversationType: 'c2c', groupId: '' } },
    { name: 'a group type in the user data with a group that is not ours', payload: { sponsor: 'eve', callId: 'c5', userData: { type: 'group', groupId: 'team' } }, member: false, expected: { conversationType: 'c2c', groupId: '', peerUserId: 'eve', statusText: '邀请你加入通话' } },
    { name: 'a group of the user data we share with the caller', payload: { sponsor: 'eve', callId: 'c3', userData: { groupId: 'team' } }, member: true, expected: { conversationType: 'group', groupId: 'team', statusText: '邀请你加入群通话' } },
    { name: 'a video call type', payload: { callerId: 'eve', callId: 'c4', inviteData: { callType: 2 } }, member: false, expected: { callType: 'video', phase: 'incoming' } },
  ])('$name', async ({ payload, member, expected }) => {
    const { service, fire, settle } = await serviceWith(member);
    fire('INVITED', payload);
    await settle();
    if (expected === null) expect(service.session.value.visible).toBe(false);
    else expect(service.session.value).toMatchObject(expected);
  });

  const endCases = [
    { name: 'no end', member: true, ends: [], shows: true },
    { name: 'the call’s end', member: true, ends: [['CALL_END', { callId: 'g1' }]], shows: false },
    { name: 'the caller’s cancel', member: true, ends: [['ON_CALL_NOT_CONNECTED', { callId: 'g1', reason: 6 }]], shows: false },
    { name: 'a refusal of ours from another device', member: true, ends: [['REJECT', { callId: 'g1', userID: 'me' }]], shows: false },
    { name: 'another invitee’s refusal', member: true, ends: [['REJECT', { callId: 'g1', userID: 'bob' }], ['ON_CALL_NOT_CONNECTED', { callId: 'g1', reason: 2, userID: 'bob' }]], shows: true },
    { name: 'another invitee’s refusal, the group not ours', member: false, ends: [['REJECT', { callId: 'g1', userID: 'bob' }]], shows: false },
    { name: 'the end of another call', member: true, ends: [['CALL_END', { callId: 'other' }]], shows: true },
  ] as { name: string; member: boolean; ends: [keyof typeof TUICallEvent, unknown][]; shows: boolean }[];
  const invitation = { inviter: 'eve', callId: 'g1', userIDList: ['me', 'bob'], userData: { groupId: 'team' } };

  it.each(endCases)('an invitation claiming a group whose membership lookup answers late, with $name meanwhile, shows: $shows', async ({ member, ends, shows }) => {
    let answer = () => undefined as void;
    const lookupAnswers = new Promise<void>((resolve) => (answer = resolve));
    const { service, fire, tones, settle } = await serviceWith(member, { lookupAnswers, recordTones: true });
    fire('INVITED', invitation);
    fire('ON_CALL_RECEIVED', invitation);
    for (const [event, payload] of ends) fire(event, payload);
    answer();
    await settle();
    expect(service.session.value).toMatchObject(shows ? { visible: true, callId: 'g1', conversationType: member ? 'group' : 'c2c' } : { visible: false, phase: 'idle' });
    expect(tones.ringing).toBe(shows ? 1 : 0);
  });

  it('the second delivery of an invitation whose first one rang and ended meanwhile rings no more', async () => {
    const gates = [0, 1].map(() => {
      let open = () => undefined as void;
      const gate = new Promise<void>((resolve) => (open = resolve));
      return { gate, open };
    });
    const { service, fire, tones, settle } = await serviceWith(true, { lookupAnswersInTurn: gates.map(({ gate }) => gate), recordTones: true });
    fire('INVITED', invitation);
    fire('ON_CALL_RECEIVED', invitation);
    gates[0]!.open();
    await settle();
    expect(service.session.value).toMatchObject({ visible: true, callId: 'g1' });
    fire('CALL_END', { callId: 'g1' });
    gates[1]!.open();
    await settle();
    expect(service.session.value.visible).toBe(false);
    expect(tones.ringing).toBe(1);
  });

  it.each(endCases)('an invitation delivered only after $name shows: $shows', async ({ member, ends, shows }) => {
    const { service, fire, tones, settle } = await serviceWith(member, { recordTones: true });
    for (const [event, payload] of ends) fire(event, payload);
    fire('INVITED', invitation);
    fire('ON_CALL_RECEIVED', invitation);
    await settle();
    expect(service.session.value).toMatchObject(shows ? { visible: true, callId: 'g1' } : { visible: false, phase: 'idle' });
    expect(tones.ringing).toBe(shows ? 1 : 0);
  });

  it('an end heard long before an invitation of its call id no longer holds it back', async () => {
    const clock = { now: 1700000000000 };
    const { service, fire, settle } = await serviceWith(false, { clock });
    fire('CALL_END', { callId: 'c1' });
    clock.now += 61_000;
    fire('INVITED', { inviter: 'eve', callId: 'c1' });
    await settle();
    expect(service.session.value).toMatchObject({ visible: true, callId: 'c1' });
  });

  it('an invitation that ended while it rang here rings again when its call invites us anew', async () => {
    const { service, fire, settle } = await serviceWith(false);
    fire('INVITED', { inviter: 'eve', callId: 'g1', groupID: 'team' });
    await settle();
    fire('ON_CALL_NOT_CONNECTED', { callId: 'g1', reason: 3 });
    expect(service.session.value.visible).toBe(false);
    fire('INVITED', { inviter: 'eve', callId: 'g1', groupID: 'team' });
    await settle();
    expect(service.session.value).toMatchObject({ visible: true, callId: 'g1', phase: 'incoming' });
  });

  it('a group invitation naming more people than a call can hold keeps a call’s worth of them, and so do later invitations to it', async () => {
    const { service, fire, settle } = await serviceWith(false);
    const crowd = Array.from({ length: 5000 }, (_, index) => `u${index}`);
    fire('INVITED', { inviter: 'eve', callId: 'g1', groupID: 'team', userIDList: ['me', ...crowd] });
    await settle();
    const others = () => service.session.value.participants.map((participant) => participant.userId);
    expect(others()).toEqual(['eve', 'u0', 'u1', 'u2', 'u3', 'u4', 'u5', 'u6']);
    expect(service.session.value.participantUserIds).toHaveLength(9);
    fire('USER_LEAVE', { userID: 'u6' });
    fire('ON_USER_INVITING', { callId: 'g1', userIDList: crowd.slice(4000) });
    expect(others()).toEqual(['eve', 'u0', 'u1', 'u2', 'u3', 'u4', 'u5', 'u4000']);
  });

  it('an invitation for another call leaves the showing one, and stale end events change nothing', async () => {
    const { service, fire, settle } = await serviceWith(false);
    fire('ON_CALL_RECEIVED', { inviter: 'eve', callId: 'first' });
    await settle();
    fire('INVITED', { inviter: 'mallory', callId: 'second' });
    await settle();
    expect(service.session.value).toMatchObject({ peerUserId: 'eve', callId: 'first' });
    fire('CALL_END', { callId: 'second' });
    expect(service.session.value.visible).toBe(true);
    fire('CALL_END', {});
    expect(service.session.value.visible).toBe(false);
  });

  it.each([
    { name: 'another group', message: { groupID: 'other', callingInfo: { isGroupCall: true, actionType: 2, callerId: 'eve' } }, ends: false },
    { name: 'another caller', message: { groupID: 'team', callingInfo: { isGroupCall: true, actionType: 2, callerId: 'mallory' } }, ends: false },
    { name: 'an invitation', message: { groupID: 'team', callingInfo: { isGroupCall: true, actionType: 1, callerId: 'eve' } }, ends: false },
    { name: 'its caller’s cancel', message: { groupID: 'team', callingInfo: { isGroupCall: true, actionType: 2, callerId: 'eve' } }, ends: true },
  ])('a ringing group call ends on a cancel signal only when it is $name', async ({ message, ends }) => {
    const { service, fire, settle } = await serviceWith(false);
    fire('INVITED', { inviter: 'eve', callId: 'g1', groupID: 'team' });
    await settle();
    expect(service.handleIncomingGroupCancelSignal(message)).toBe(ends);
    expect(service.session.value.visible).toBe(!ends);
  });

  it('ignores engine background noise in any letter case', async () => {
    const { fire, warnings } = await serviceWith(false);
    fire('ERROR', { message: 'ReportEventToKibana failed' });
    expect(warnings).toContain('[vekta-k][call] ignored sdk background error');
  });
});

describe('diagnostic records', () => {
  it('hide secret-looking keys at any depth and survive cycles', () => {
    const record: Record<string, unknown> = { userID: 'me', nested: { list: [{ userSig: 'x', accessToken: 'y', apiKey: 'z', Password: 'p' }] } };
    record['self'] = record;
    expect(redactForLog(record)).toEqual({
      userID: 'me',
      nested: { list: [{ userSig: '[redacted]', accessToken: '[redacted]', apiKey: '[redacted]', Password: '[redacted]' }] },
      self: '[omitted]',
    });
  });
});
