import { encodeSignal, SIGNAL_ACTION, type CallSignal } from '../../cloud/call-signals.js';
import type { ActiveCall } from './active-call.js';
import { engineError } from './engine-errors.js';
import type { CallEventKey } from './events.js';

/** A signal as a family hands it over: the call fills in whose call it is and where it goes. */
export type SignalPart = Omit<CallSignal, 'inviteId' | 'inviter' | 'groupId' | 'roomId' | 'callType'>;

/** What signalling needs of the engine: the chat instance the signals travel through, and the call. */
export interface SignallingCore {
  readonly me: string;
  readonly chat: {
    createCustomMessage?(options: Record<string, unknown>): unknown;
    sendMessage?(message: unknown, options?: Record<string, unknown>): Promise<unknown>;
  } | null;
  readonly active: ActiveCall | null;
  emit(key: CallEventKey, payload: Record<string, unknown>): void;
  clearCall(): void;
  send(call: ActiveCall, part: SignalPart, stored: boolean, toUser?: string): Promise<void>;
  peerOf(call: ActiveCall): string;
}

/** Signals to the others as custom messages, and the invitations left unanswered. */
export const signallingCalls = {
  async send(this: SignallingCore, call: ActiveCall, part: SignalPart, stored: boolean, toUser?: string): Promise<void> {
    const chat = this.chat;
    if (!chat?.createCustomMessage || !chat.sendMessage) throw engineError(-1, 'no chat instance');
    const signal: CallSignal = { ...part, inviteId: call.callId, inviter: call.inviter || this.me, groupId: call.groupId, roomId: call.roomId, callType: call.callType };
    const oneToOne = call.groupId === '';
    const to = oneToOne ? (toUser ?? this.peerOf(call)) : call.groupId;
    const message = chat.createCustomMessage({
      to,
      conversationType: oneToOne ? 'C2C' : 'GROUP',
      payload: { data: encodeSignal(signal), description: '', extension: '' },
    });
    await chat.sendMessage(message, stored ? undefined : { onlineUserOnly: true });
  },

  peerOf(this: SignallingCore, call: ActiveCall): string {
    if (call.role === 'callee') return call.inviter;
    return [...call.pending, ...call.members][0] ?? '';
  },

  armTimeouts(this: SignallingCore, call: ActiveCall, invitees: string[], timeout: unknown): void {
    const seconds = Number(timeout) > 0 ? Number(timeout) : 30;
    call.timers.push(
      setTimeout(() => {
        const unanswered = invitees.filter((id) => call.pending.has(id));
        if (this.active !== call || unanswered.length === 0) return;
        for (const id of unanswered) call.pending.delete(id);
        const oneToOne = call.groupId === '';
        if (oneToOne) this.clearCall();
        const signal = { action: SIGNAL_ACTION.timeout, command: call.callType === 2 ? ('videoCall' as const) : ('audioCall' as const), invitees: unanswered };
        void this.send(call, signal, oneToOne, unanswered[0]).catch(() => undefined);
        this.emit('NO_RESP', { userIDList: unanswered });
      }, seconds * 1000),
    );
  },
};
