import type { CallContext, CallEngine } from '../service/callContext';
import { createCallComingsAndGoings } from './callComingsAndGoings';
import { createCallEnds } from './callEnds';
import type { EngineLife } from '../service/callEngineLife';
import { createEventScope } from './callEventScope';
import { createCallMediaEvents } from './callMediaEvents';
import { asRecord, firstText } from '../service/callPayloads';
import { createCallRefusals } from './callRefusals';
import { createIncomingInvitations } from './incomingInvitations';
import { createRingingGroupCallEnds } from './ringingGroupCallEnds';

/**
 * The engine events the service binds, by their keys in the engine's event table. The engine also
 * names GROUP_CALL_INVITEE_LIST_UPDATE and MESSAGE_SENT_BY_ME but raises neither.
 */
export const BOUND_ENGINE_EVENTS = [
  'ON_CALL_RECEIVED',
  'INVITED',
  'ON_USER_INVITING',
  'USER_ACCEPT',
  'USER_ENTER',
  'USER_LEAVE',
  'USER_VIDEO_AVAILABLE',
  'USER_AUDIO_AVAILABLE',
  'USER_VOICE_VOLUME',
  'ON_CALL_BEGIN',
  'CALL_END',
  'CALLING_END',
  'REJECT',
  'NO_RESP',
  'LINE_BUSY',
  'ON_CALL_NOT_CONNECTED',
  'ERROR',
] as const;

export type EngineEventKey = (typeof BOUND_ENGINE_EVENTS)[number];

const IGNORABLE_ENGINE_ERRORS = ['invalid data', 'invalid json data', 'reporteventtokibana', 'callexperimentalapi'];

export function isIgnorableEngineError(message: string): boolean {
  const lower = message.toLowerCase();
  return IGNORABLE_ENGINE_ERRORS.some((word) => lower.includes(word));
}

export function createEventHandlers(ctx: CallContext, life: EngineLife) {
  const { state, deps } = ctx;
  const scope = createEventScope(ctx);
  const invitations = createIncomingInvitations({ ctx, ...scope });
  const ends = createCallEnds({ ctx, life, ...scope, ...invitations });
  const refusals = createCallRefusals({ ctx, life, ...scope, ...invitations, ...ends });
  const comingsAndGoings = createCallComingsAndGoings({ ctx, life, ...scope, ...ends });
  const media = createCallMediaEvents({ ctx, ...scope });
  const ringingGroupEnds = createRingingGroupCallEnds({ ctx, life, ...scope });
  const { onInvitation } = invitations;
  const { onUserInviting, onUserAccept, onUserEnter, onUserLeave, onCallBegin } = comingsAndGoings;
  const { onVideoAvailable, onAudioAvailable, onVoiceVolume } = media;
  const { onCallEnd } = ends;
  const { refusal, onCallNotConnected } = refusals;
  const { onGroupCallRoom } = ringingGroupEnds;

  function onError(raw: unknown): void {
    const payload = asRecord(raw);
    const message = firstText(payload, ['message', 'msg']) || '通话发生错误';
    if (isIgnorableEngineError(message)) {
      deps.warn('[vekta-k][call] ignored sdk background error', payload);
      return;
    }
    deps.toast.error(message);
  }

  const table: [EngineEventKey, (payload: unknown) => void][] = [
    ['ON_CALL_RECEIVED', onInvitation('onCallReceived')],
    ['INVITED', onInvitation('onInvited')],
    ['ON_USER_INVITING', onUserInviting],
    ['USER_ACCEPT', onUserAccept],
    ['USER_ENTER', onUserEnter],
    ['USER_LEAVE', onUserLeave],
    ['USER_VIDEO_AVAILABLE', onVideoAvailable],
    ['USER_AUDIO_AVAILABLE', onAudioAvailable],
    ['USER_VOICE_VOLUME', onVoiceVolume],
    ['ON_CALL_BEGIN', onCallBegin],
    ['CALL_END', onCallEnd],
    ['CALLING_END', onCallEnd],
    ['REJECT', refusal('ON_REJECT_PROCESSING', '对方已拒绝')],
    ['NO_RESP', refusal('ON_NO_RESPONSE_PROCESSING', '对方暂无应答')],
    ['LINE_BUSY', refusal('ON_LINE_BUSY_PROCESSING', '对方忙线中')],
    ['ON_CALL_NOT_CONNECTED', onCallNotConnected],
    ['ERROR', onError],
  ];

  /** Each engine event name once; the engine names one event by two keys (CALL_END, CALLING_END). */
  function pairs(): [string, (payload: unknown) => void][] {
    const events = state.module?.TUICallEvent ?? {};
    const seen = new Set<string>();
    const bound: [string, (payload: unknown) => void][] = [];
    for (const [key, handler] of table) {
      const name = events[key];
      if (!name || seen.has(name)) continue;
      seen.add(name);
      bound.push([name, handler]);
    }
    return bound;
  }

  let boundPairs: [string, (payload: unknown) => void][] = [];
  let unwatchRooms: (() => void) | null = null;

  return {
    bind(engine: CallEngine) {
      boundPairs = pairs();
      for (const [name, handler] of boundPairs) engine.on?.(name, handler, null);
      unwatchRooms ??= deps.watchGroupCallRooms(onGroupCallRoom);
    },
    unbind(engine: CallEngine) {
      for (const [name, handler] of boundPairs) engine.off?.(name, handler, null);
      boundPairs = [];
      unwatchRooms?.();
      unwatchRooms = null;
      ringingGroupEnds.clear();
      invitations.clear();
    },
    handleIncomingGroupCancelSignal: ringingGroupEnds.handleIncomingGroupCancelSignal,
  };
}
