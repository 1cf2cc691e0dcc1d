// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { TUICallEvent } from '../../../stand-ins/sdk/call-engine/events';
import type { CallEngineModule } from './callContext';
import { silentCallTones } from './callPorts';
import { createCallService } from './callService';

// The call engine's events as its 3.3.4 runtime builds them: each event's fields are those of the
// engine's own field table, nothing more. Refusals, answers and members' comings and goings carry
// no call id; the voice volume is one user's figure.
const vendor = {
  received: (callId: string, callerId: string, chatGroupID = '') => ({ callerId, calleeIdList: ['me'], chatGroupID, callMediaType: 1, userData: '', roomID: 7, strRoomID: '', callId, callRole: 2 }),
  user: (userID: string) => ({ userID }),
  noResponse: (...userIDList: string[]) => ({ userIDList }),
  volume: (userID: string, figure: number) => ({ userID, isVideoAvailable: figure }),
  notConnected: (callId: string, reason: number) => ({ userID: 'me', callId, roomID: 7, strRoomID: '', callMediaType: 1, callRole: 2, reason, chatGroupID: '' }),
};

type EventKey = keyof typeof TUICallEvent;

/** An engine that answers each call with the vendor's wrapped answer and lets the test fire its events. */
async function engineAndService() {
  const handlers = new Map<string, (payload: unknown) => void>();
  let calls = 0;
  const engine = {
    on: (event: string, handler: (payload: unknown) => void) => void handlers.set(event, handler),
    off: () => undefined,
    login: async () => undefined,
    getDeviceList: async () => [{ deviceId: 'default', deviceName: 'mic' }],
    call: async () => ({ code: 0, message: 'success', data: { callId: `engine_${(calls += 1)}` } }),
    hangup: async () => undefined,
    reject: async () => undefined,
    accept: async () => undefined,
    joinInGroupCall: async () => undefined,
    join: async () => undefined,
    openMicrophone: async () => undefined,
    closeMicrophone: async () => undefined,
    closeCamera: async () => undefined,
  };
  const module = { TUICallEngine: { createInstance: () => engine, once: (_: string, ready: () => void) => ready() }, TUICallEvent } as unknown as CallEngineModule;
  const toasts: string[] = [];
  let ringing = 0;
  const service = createCallService({
    loadEngineModule: async () => module,
    chatInstance: () => ({}),
    appId: () => 1,
    initRuntimeConfig: async () => true,
    ensureWasmModuleMemory: () => undefined,
    storage: { get: (key) => ({ im_user_id: 'me', user_sig: 'sig' })[key] ?? null },
    toast: { info: (text) => void toasts.push(text), error: (text) => void toasts.push(text) },
    tones: () => ({ ...silentCallTones, playIncomingCallRingtone: () => void (ringing += 1) }),
    userSearch: { query: async () => null },
    voipPush: { inviteVoipPush: async () => null, cancelVoipPush: async () => undefined },
    mediaDiagnosticLog: () => undefined,
    debugLog: () => undefined,
    warn: () => undefined,
    devicePreferences: () => ({ microphoneId: '', cameraId: '' }),
    elementExists: () => true,
    isMemberOfListedGroup: async () => false,
    watchGroupCallRooms: () => () => undefined,
    now: () => 1700000000000,
    random: () => 0.5,
  });
  await service.syncLogin({});
  const fire = (key: EventKey, payload: unknown) => handlers.get(TUICallEvent[key])?.(payload);
  const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
  return { service, fire, toasts, settle, ringing: () => ringing };
}

describe('call events as the engine sends them', () => {
  it('carry a one-to-one call from the answer to the peer leaving, showing who speaks', async () => {
    const { service, fire, toasts } = await engineAndService();
    await service.startC2CCall('bob', 'audio', {});
    fire('USER_ACCEPT', vendor.user('bob'));
    fire('USER_ENTER', vendor.user('bob'));
    expect(service.session.value).toMatchObject({ phase: 'connected', remoteUserId: 'bob', statusText: '通话中' });
    const speaking = () => service.session.value.participants.map((participant) => [participant.userId, participant.speaking]);
    fire('USER_VOICE_VOLUME', vendor.volume('bob', 42));
    expect(speaking()).toEqual([['bob', true]]);
    fire('USER_VOICE_VOLUME', vendor.volume('me', 30));
    expect(speaking()).toEqual([['bob', true]]);
    fire('USER_VOICE_VOLUME', vendor.volume('bob', 0));
    expect(speaking()).toEqual([['bob', false]]);
    fire('USER_LEAVE', vendor.user('bob'));
    expect([service.session.value.visible, toasts]).toEqual([false, ['对方已离开']]);
  });

  it('shows each speaker of a group call from one figure at a time', async () => {
    const { service, fire, settle } = await engineAndService();
    fire('ON_CALL_RECEIVED', { ...vendor.received('g1', 'eve', 'team'), calleeIdList: ['me', 'bob'] });
    await settle();
    await service.acceptIncomingCall();
    fire('USER_VOICE_VOLUME', vendor.volume('eve', 12));
    fire('USER_VOICE_VOLUME', vendor.volume('bob', 55));
    fire('USER_VOICE_VOLUME', vendor.volume('eve', 0));
    const speakers = service.session.value.participants.filter((participant) => participant.speaking).map((participant) => participant.userId);
    expect(speakers).toEqual(['bob']);
  });

  it('ring once for an invitation received and then invited, its group taken from chatGroupID', async () => {
    const { service, fire, settle, ringing } = await engineAndService();
    const invitation = vendor.received('g1', 'eve', 'team');
    fire('ON_CALL_RECEIVED', invitation);
    fire('INVITED', invitation);
    await settle();
    expect(service.session.value).toMatchObject({ visible: true, callId: 'g1', conversationType: 'group', groupId: 'team', peerUserId: 'eve' });
    expect(ringing()).toBe(1);
  });

  // The user called bob, who refused; now the user calls carol. What the engine still says of bob
  // names no call, and is not carol's call's.
  it.each<[string, EventKey, unknown]>([
    ['a refusal', 'REJECT', vendor.user('bob')],
    ['a busy line', 'LINE_BUSY', vendor.user('bob')],
    ['no answer', 'NO_RESP', vendor.noResponse('bob')],
    ['an answer', 'USER_ACCEPT', vendor.user('bob')],
    ['a coming in', 'USER_ENTER', vendor.user('bob')],
    ['a leaving', 'USER_LEAVE', vendor.user('bob')],
  ])('%s of the earlier callee leaves the next call as it was', async (_name, key, payload) => {
    const { service, fire, toasts } = await engineAndService();
    await service.startC2CCall('bob', 'audio', {});
    fire('REJECT', vendor.user('bob'));
    expect(toasts).toEqual(['对方已拒绝']);
    await service.startC2CCall('carol', 'audio', {});
    const before = service.session.value;
    fire(key, payload);
    expect(service.session.value).toBe(before);
    expect(toasts).toEqual(['对方已拒绝']);
  });

  it.each<[EventKey, unknown, string]>([
    ['REJECT', vendor.user('carol'), '对方已拒绝'],
    ['LINE_BUSY', vendor.user('carol'), '对方忙线中'],
    ['NO_RESP', vendor.noResponse('carol'), '对方暂无应答'],
  ])('%s naming the callee ends the call', async (key, payload, text) => {
    const { service, fire, toasts } = await engineAndService();
    await service.startC2CCall('carol', 'audio', {});
    fire(key, payload);
    expect([service.session.value.visible, toasts]).toEqual([false, [text]]);
  });

  it('a group call joined by its room takes the engine’s events once the engine names the call', async () => {
    const { service, fire } = await engineAndService();
    await service.joinExistingGroupCall({ groupId: 'team', callId: '', roomId: '7', mediaType: 'audio' });
    fire('ON_CALL_BEGIN', { roomID: 7, strRoomID: '', callMediaType: 1, callRole: 2, callId: 'g9', chatGroupID: 'team' });
    fire('USER_ENTER', vendor.user('bob'));
    fire('USER_ENTER', vendor.user('eve'));
    fire('USER_LEAVE', vendor.user('eve'));
    expect(service.session.value.participants.map((participant) => participant.userId)).toEqual(['me', 'bob']);
    fire('CALL_END', { roomID: 7, strRoomID: '', callMediaType: 1, callRole: 2, callId: 'g9', totalTime: 3, reason: 1, userID: 'bob', chatGroupID: 'team' });
    expect(service.session.value.visible).toBe(false);
  });

  it('a group call takes the members its others invite, one event each', async () => {
    const { service, fire } = await engineAndService();
    await service.joinExistingGroupCall({ groupId: 'team', callId: 'g1', roomId: '', mediaType: 'audio' });
    fire('ON_USER_INVITING', vendor.user('dan'));
    fire('ON_USER_INVITING', vendor.user('fay'));
    expect(service.session.value).toMatchObject({ participantUserIds: ['dan', 'fay'], statusText: '群通话中' });
  });

  it('an end of the call the engine was in leaves its later events without a call', async () => {
    const { service, fire, toasts, settle } = await engineAndService();
    fire('ON_CALL_RECEIVED', vendor.received('c1', 'bob'));
    await settle();
    await service.acceptIncomingCall();
    fire('CALL_END', { roomID: 7, strRoomID: '', callMediaType: 1, callRole: 2, callId: 'c1', totalTime: 3, reason: 1, userID: 'bob', chatGroupID: '' });
    expect(toasts).toEqual(['通话已结束']);
    fire('ON_CALL_RECEIVED', vendor.received('c2', 'bob'));
    await settle();
    fire('ON_CALL_NOT_CONNECTED', vendor.notConnected('c1', 6));
    expect(service.session.value).toMatchObject({ visible: true, callId: 'c2' });
    fire('ON_CALL_NOT_CONNECTED', vendor.notConnected('c2', 6));
    expect([service.session.value.visible, toasts]).toEqual([false, ['通话已结束', '通话已取消']]);
  });
});
