import type { CallContext } from './callContext';
import { unique } from './callPayloads';

export const VOIP_PUSH_FALLBACK_MS = 45_000;

function stopFallbackTimer(ctx: CallContext): void {
  if (ctx.state.activeOutboundFallbackTimer !== null) clearTimeout(ctx.state.activeOutboundFallbackTimer);
  ctx.state.activeOutboundFallbackTimer = null;
}

/** Forgets the pushed call without withdrawing the push. */
export function clearActiveOutboundCall(ctx: CallContext): void {
  const { state } = ctx;
  stopFallbackTimer(ctx);
  state.activeOutboundCallId = '';
  state.activeOutboundTargets = [];
  state.activeOutboundCancelSent = false;
  state.activeOutboundConnected = false;
}

/** Withdraws the push of the last placed call, at most once. */
export async function cancelActiveVoipPushIfNeeded(ctx: CallContext): Promise<void> {
  const { state } = ctx;
  if (state.activeOutboundCancelSent || state.activeOutboundCallId === '' || state.activeOutboundTargets.length === 0) return;
  state.activeOutboundCancelSent = true;
  try {
    await ctx.deps.voipPush.cancelVoipPush({ callId: state.activeOutboundCallId, toUserIds: state.activeOutboundTargets });
  } catch (error) {
    ctx.deps.warn('[vekta-k][call] cancel voip push failed', error);
  }
}

export function markActiveOutboundCall(ctx: CallContext, callId: string, targets: string[]): void {
  const { state } = ctx;
  state.activeOutboundCallId = callId.trim();
  state.activeOutboundTargets = unique(targets);
  state.activeOutboundCancelSent = false;
  state.activeOutboundConnected = false;
  stopFallbackTimer(ctx);
  state.activeOutboundFallbackTimer = setTimeout(() => {
    state.activeOutboundFallbackTimer = null;
    if (!state.activeOutboundConnected) void cancelActiveVoipPushIfNeeded(ctx);
  }, VOIP_PUSH_FALLBACK_MS);
}

export function markOutboundConnected(ctx: CallContext): void {
  ctx.state.activeOutboundConnected = true;
  stopFallbackTimer(ctx);
}

/**
 * Pushes the call to the callees' phones; a failure is only logged and leaves no push state. A push
 * answered once its session has gone (`sessionLasts` false) is forgotten with it, as the session's
 * end forgets the pushes it knew: its withdrawal would go out later on no sign-in or another's.
 */
export async function pushOutgoingCall(
  ctx: CallContext,
  input: { targets: string[]; callType: string; groupId: string; callId: string },
  failureLine: string,
  sessionLasts: () => boolean,
): Promise<void> {
  try {
    const pushedId = await ctx.deps.voipPush.inviteVoipPush({ toUserIds: input.targets, callType: input.callType, groupId: input.groupId || null, callId: input.callId });
    if (sessionLasts()) markActiveOutboundCall(ctx, pushedId ?? input.callId, input.targets);
  } catch (error) {
    ctx.deps.warn(failureLine, error);
  }
}
