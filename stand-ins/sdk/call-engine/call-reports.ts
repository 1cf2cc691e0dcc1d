import type { ActiveCall } from './active-call.js';
import { CALL_ROLE, type CallEventKey } from './events.js';
import type { CallMediaPort } from './media.js';

/** Told when a call begins in a page that cannot carry its sound and pictures. */
export const NO_MEDIA_TRANSPORT_MESSAGE = '当前环境不支持 WebRTC，本次通话无法传输声音和画面';

/** What the reports of a call's beginning and failure need of the engine. */
export interface CallReportsCore {
  readonly me: string;
  readonly media: CallMediaPort;
  readonly active: ActiveCall | null;
  emit(key: CallEventKey, payload: Record<string, unknown>): void;
  beginPayload(call: ActiveCall): Record<string, unknown>;
  roleOf(call: ActiveCall): number;
  warnWithoutMediaTransport(call: ActiveCall): void;
}

/** The events that tell a call began, who is in its room, and that it never connected. */
export const callReportCalls = {
  /**
   * The call's beginning and the members already in its room, with what their devices show, are
   * reported once the room is entered, which is after the answer or the join has returned to its
   * caller: the caller has taken the call for its own by the time these events arrive.
   */
  reportEntered(this: CallReportsCore, call: ActiveCall): void {
    setTimeout(() => {
      if (this.active !== call) return;
      this.emit('ON_CALL_BEGIN', this.beginPayload(call));
      this.warnWithoutMediaTransport(call);
      for (const member of call.members) {
        this.emit('USER_ENTER', { userID: member });
        const media = call.known.get(member);
        if (!media) continue;
        this.emit('USER_AUDIO_AVAILABLE', { userID: member, isAudioAvailable: media.audio });
        this.emit('USER_VIDEO_AVAILABLE', { userID: member, isVideoAvailable: media.video });
      }
    }, 0);
  },

  /** The call goes on (signalling, devices, ending) but nobody hears or sees the other. */
  warnWithoutMediaTransport(this: CallReportsCore, call: ActiveCall): void {
    if (!this.media.carriesMedia()) this.emit('ERROR', { code: -1, message: NO_MEDIA_TRANSPORT_MESSAGE });
  },

  beginPayload(this: CallReportsCore, call: ActiveCall): Record<string, unknown> {
    return { roomID: call.roomId, strRoomID: '', callMediaType: call.callType, callRole: this.roleOf(call), callId: call.callId, chatGroupID: call.groupId };
  },

  roleOf(this: CallReportsCore, call: ActiveCall): number {
    return call.role === 'caller' ? CALL_ROLE.caller : CALL_ROLE.called;
  },

  /** A call that ended before it began; the engine reports it under three names. */
  notConnected(this: CallReportsCore, call: ActiveCall, reason: number): void {
    const payload = { userID: this.me, callId: call.callId, roomID: call.roomId, strRoomID: '', callMediaType: call.callType, callRole: this.roleOf(call), reason, chatGroupID: call.groupId };
    this.emit('ON_CALL_NOT_CONNECTED', payload);
    this.emit('ON_CALL_CANCELED', payload);
    this.emit('CALLING_CANCEL', payload);
  },
};
