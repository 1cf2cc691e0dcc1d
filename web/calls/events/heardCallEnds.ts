import type { CallConversationType } from '../service/callSession';

/** Whether an end heard for a call ends an invitation of this kind to it. */
export type InvitationEnd = (kind: CallConversationType) => boolean;

/**
 * How long an end that found no session of its call is kept: well past the invitation's 30 s
 * time-out, after which its caller has given up on it anyway.
 */
export const HEARD_CALL_END_KEPT_MS = 60_000;
const MAX_CALLS_KEPT = 64;

/**
 * The ends of calls that no session stood for when they were heard. The engine may deliver an
 * invitation after its call's end (or while the invitation's group is still being looked up);
 * such an invitation must not show and ring with no call behind it.
 */
export function createHeardCallEnds(now: () => number) {
  const calls = new Map<string, { heardAt: number; ends: InvitationEnd[] }>();

  function forgetOld(): void {
    const oldest = now() - HEARD_CALL_END_KEPT_MS;
    // Kept in the order heard, so the first fresh one ends the walk.
    for (const [callId, entry] of calls) {
      if (entry.heardAt >= oldest && calls.size <= MAX_CALLS_KEPT) return;
      calls.delete(callId);
    }
  }

  return {
    hear(callId: string, endsInvitation: InvitationEnd): void {
      if (callId === '') return;
      const ends = calls.get(callId)?.ends ?? [];
      calls.delete(callId);
      calls.set(callId, { heardAt: now(), ends: [...ends, endsInvitation] });
      forgetOld();
    },
    endsInvitation(callId: string, kind: CallConversationType): boolean {
      forgetOld();
      return calls.get(callId)?.ends.some((endsInvitation) => endsInvitation(kind)) ?? false;
    },
    clear(): void {
      calls.clear();
    },
  };
}
