import { vi } from 'vitest';
import type { ChatCloud } from '../../stand-ins/cloud/cloud';
import { createCallEngineModule, type CallEngineHand } from '../../stand-ins/sdk/call-engine/index';
import { FakeMedia } from '../../stand-ins/sdk/call-engine/test-media';
import { inProcessSdk, TEST_APP_ID } from '../../stand-ins/sdk/test-fixtures';
import type { CallEngineModule, CallServiceDeps } from '../calls/service/callContext';
import type { CallTones } from '../calls/service/callPorts';
import { createCallService, type CallService } from '../calls/service/callService';
import { resolveGroupIdFromPayload } from '../chat-service/contacts/contact-records';
import { parseGroupOngoingCallFromGroupAttributes, readGroupAttributes } from '../chat-service/groups/group-records';

export interface CallClient {
  userID: string;
  service: CallService;
  hand: CallEngineHand;
  media: FakeMedia;
  toasts: { kind: 'info' | 'error'; text: string }[];
  tones: { ringing: number; stopped: number; waiting: string[] };
  pushes: { invites: unknown[]; cancels: unknown[] };
  debugLines: string[];
}

export function tonesRecorder(record: CallClient['tones']): CallTones {
  return {
    init: async () => undefined,
    currentCallSoundKey: () => 'sound_1',
    playIncomingCallRingtone: () => void (record.ringing += 1),
    playOutgoingCallWaitingTone: (key) => void record.waiting.push(key),
    stopCallRingtone: () => void (record.stopped += 1),
  };
}

/** A signed-in chat client of the in-process cloud with its own call engine and call service. */
export async function callClient(cloud: ChatCloud, userID: string, overrides: Partial<CallServiceDeps> = {}): Promise<CallClient> {
  const { sdk } = inProcessSdk(cloud);
  const tim = sdk.create({ SDKAppID: TEST_APP_ID });
  const userSig = cloud.issueUserSig(userID);
  await tim?.login?.({ userID, userSig });
  const media = new FakeMedia();
  const engine = createCallEngineModule(media);
  const storage = new Map([
    ['im_user_id', userID],
    ['user_sig', userSig],
  ]);
  const client = {
    userID,
    hand: engine.hand,
    media,
    toasts: [],
    tones: { ringing: 0, stopped: 0, waiting: [] },
    pushes: { invites: [], cancels: [] },
    debugLines: [],
  } as unknown as CallClient;
  const tones = tonesRecorder(client.tones);
  client.service = createCallService({
    loadEngineModule: async () => engine.module as unknown as CallEngineModule,
    chatInstance: () => tim,
    appId: () => TEST_APP_ID,
    initRuntimeConfig: async () => true,
    ensureWasmModuleMemory: () => undefined,
    storage: { get: (key) => storage.get(key) ?? null },
    toast: { info: (text) => client.toasts.push({ kind: 'info', text }), error: (text) => client.toasts.push({ kind: 'error', text }) },
    tones: () => tones,
    userSearch: { query: async () => null },
    voipPush: {
      inviteVoipPush: async (request) => {
        client.pushes.invites.push(request);
        return null;
      },
      cancelVoipPush: async (request) => void client.pushes.cancels.push(request),
    },
    mediaDiagnosticLog: () => undefined,
    debugLog: (line) => void client.debugLines.push(line),
    warn: () => undefined,
    devicePreferences: () => ({ microphoneId: '', cameraId: '' }),
    elementExists: () => true,
    isMemberOfListedGroup: async () => false,
    // What the chat service reads from the cloud's attribute notices (tested with the chat service).
    watchGroupCallRooms: (listener) => {
      const onAttributes = (event: unknown) => listener(resolveGroupIdFromPayload(event), parseGroupOngoingCallFromGroupAttributes(readGroupAttributes(event)));
      const event = sdk.EVENT.GROUP_ATTRIBUTES_UPDATED ?? 'groupAttributesUpdated';
      tim?.on?.(event, onAttributes);
      return () => tim?.off?.(event, onAttributes);
    },
    now: () => Date.now(),
    random: () => 0.5,
    ...overrides,
  });
  return client;
}

/** Lets the in-process cloud and the engines deliver what is under way. */
export async function settle(ms = 0): Promise<void> {
  await vi.advanceTimersByTimeAsync(ms);
  // Engines hold device notices back for a moment, so the rounds move the clock on a little.
  for (let round = 0; round < 5; round += 1) await vi.advanceTimersByTimeAsync(50);
}
