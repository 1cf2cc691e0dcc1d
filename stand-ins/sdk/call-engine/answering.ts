import { SIGNAL_ACTION, type CallSignal, type MediaState } from '../../cloud/call-signals.js';
import type { ActiveCall } from './active-call.js';
import { engineError, INVALID_PARAMETER } from './engine-errors.js';

/** What answering and ending a call needs of the engine. */
export interface AnsweringCore {
  readonly me: string;
  active: ActiveCall | null;
  guard(operation: string): Promise<void>;
  requireLogin(): void;
  send(call: ActiveCall, part: Omit<CallSignal, 'inviteId' | 'inviter' | 'groupId' | 'roomId' | 'callType'>, stored: boolean, toUser?: string): Promise<void>;
  announced: MediaState;
  mediaState(): MediaState;
  clearCall(): void;
  stopTimers(call: ActiveCall): void;
  syncLocalSound(): void;
  reportEntered(call: ActiveCall): void;
}

/** Taking or refusing a ringing call, and hanging up. */
export const answeringCalls = {
  async accept(this: AnsweringCore): Promise<void> {
    await this.guard('accept');
    const call = this.active;
    if (!call || call.role !== 'callee' || call.status !== 'waiting') throw engineError(INVALID_PARAMETER, 'no call is ringing');
    // Connected before the answer goes out, so that the caller's first media signals are taken.
    call.status = 'connected';
    call.startedAt = Date.now();
    this.announced = this.mediaState();
    try {
      await this.send(call, { action: SIGNAL_ACTION.accept, command: 'accept', invitees: [this.me], media: this.announced }, false);
    } catch (error) {
      // An answer that did not go out leaves the call ringing, to be refused or to time out.
      if (this.active === call) {
        call.status = 'waiting';
        call.startedAt = 0;
        this.announced = { audio: false, video: false };
      }
      throw error;
    }
    this.stopTimers(call);
    this.syncLocalSound();
    this.reportEntered(call);
  },

  async reject(this: AnsweringCore): Promise<void> {
    await this.guard('reject');
    const call = this.active;
    if (!call || call.role !== 'callee' || call.status !== 'waiting') return;
    this.clearCall();
    await this.send(call, { action: SIGNAL_ACTION.reject, command: call.callType === 2 ? 'videoCall' : 'audioCall', invitees: [this.me] }, call.groupId === '');
  },

  async hangup(this: AnsweringCore): Promise<void> {
    await this.guard('hangup');
    const call = this.active;
    if (!call) return;
    this.clearCall();
    const oneToOne = call.groupId === '';
    if (call.status === 'waiting' && call.role === 'callee') {
      await this.send(call, { action: SIGNAL_ACTION.reject, command: 'audioCall', invitees: [this.me] }, oneToOne);
    } else if (call.status === 'waiting' || (call.role === 'caller' && call.members.size === 0)) {
      await this.send(call, { action: SIGNAL_ACTION.cancel, command: call.callType === 2 ? 'videoCall' : 'audioCall', invitees: [...call.pending] }, oneToOne);
    } else if (oneToOne) {
      const seconds = Math.max(1, Math.round((Date.now() - call.startedAt) / 1000));
      await this.send(call, { action: SIGNAL_ACTION.invite, command: 'hangup', invitees: [], callEndSeconds: seconds }, true);
    } else {
      await this.send(call, { action: SIGNAL_ACTION.accept, command: 'leave', invitees: [] }, false);
    }
  },
};
