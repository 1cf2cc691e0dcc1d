import type { HomeContext } from '../state/homeContext';

export interface SignOutDeps {
  resetSessionState(): void;
  /** The business backend's sign-out; removes the stored sign-in whatever the answer. */
  logoutBusiness(): Promise<unknown>;
  logoutChat(): Promise<unknown>;
  /** What this page learnt about how requesters found the user: the next account starts with nothing. */
  forgetContactSearches(): void;
  /** The view's `logout` event: the root view shows the sign-in view next. */
  emitLogout(): void;
  log?(message: string, error: unknown): void;
}

async function ignoringFailure(step: () => unknown): Promise<void> {
  try {
    await step();
  } catch {
    // Best effort: the sign-out goes on.
  }
}

/** Signing out from the main window: the view empties itself, then the business and chat sign-ins end. */
export function useSignOut(ctx: HomeContext, deps: SignOutDeps) {
  const { state, book, im, neighbours } = ctx;
  const log = deps.log ?? ((message, error) => console.warn(message, error));
  let signingOut = false;

  async function signOut(): Promise<void> {
    if (signingOut) return;
    signingOut = true;
    try {
      if (state.subscribedStatusUserIds.length > 0) {
        await im.unsubscribeAllUserStatus().catch((error: unknown) => log('[vekta-k][home] status unsubscribe failed', error));
        state.subscribedStatusUserIds = [];
      }
      deps.resetSessionState();
      const { attention } = neighbours;
      await Promise.all([ignoringFailure(() => attention.syncDockBadge(0)), ignoringFailure(() => attention.syncTopBarUnread(0)), ignoringFailure(() => attention.clearWindowsAttention())]);
      // Chat callbacks may have run while the attention calls were awaited.
      state.blacklistUserIds = [];
      book.friendsToReport = new Set();
      book.locallyAcceptedFriendIds = new Set();
      book.seenFriendApplicationKeys = new Set();
      book.seenGroupApplicationKeys = new Set();
      book.friendApplicationsLoaded = false;
      book.groupApplicationsLoaded = false;
      book.friendListSeen = false;
      deps.forgetContactSearches();
      await deps.logoutBusiness().catch((error: unknown) => log('[vekta-k][home] business sign-out failed', error));
      await deps.logoutChat().catch((error: unknown) => log('[vekta-k][home] chat sign-out failed', error));
      deps.emitLogout();
    } finally {
      signingOut = false;
    }
  }

  return { signOut };
}
