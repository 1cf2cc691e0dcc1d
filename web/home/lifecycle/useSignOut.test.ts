import { afterEach, describe, expect, it, vi } from 'vitest';
import { conversationItem, homeKit } from '../../test-support/homeKit';
import { toConversationListItem } from '../state/conversationRows';
import { useSignOut } from './useSignOut';

let kit: ReturnType<typeof homeKit> | null = null;
afterEach(() => {
  kit?.dispose();
  kit = null;
});

function signOutKit(options: { businessFails?: boolean; attentionFails?: boolean } = {}) {
  kit = homeKit({ platform: 'windows' });
  const current = kit;
  const steps: string[] = [];
  current.chat.im.unsubscribeAllUserStatus.mockImplementation(async () => void steps.push('unsubscribe statuses'));
  current.onSessionReset(() => steps.push('reset'));
  current.neighbours.attention.clearWindowsAttention.mockImplementation(async () => {
    steps.push('clear attention');
    // A chat callback arriving meanwhile fills the bookkeeping again.
    current.ctx.book.friendsToReport.add('late');
    current.state.blacklistUserIds = ['late'];
    if (options.attentionFails) throw new Error('pop-up gone');
  });
  const logoutBusiness = vi.fn(async () => {
    steps.push('business sign-out');
    if (options.businessFails) throw new Error('Network Error');
  });
  const emitLogout = vi.fn(() => steps.push('logout event'));
  const { signOut } = useSignOut(current.ctx, {
    resetSessionState: current.resetSessionState,
    logoutBusiness,
    logoutChat: async () => void steps.push('chat sign-out'),
    forgetContactSearches: () => void steps.push('forget contact searches'),
    emitLogout,
    log: () => undefined,
  });
  return { current, steps, signOut, emitLogout };
}

describe('signing out from the main window', () => {
  it('ends the subscriptions, empties the view and the tray, then signs out of both services and reports it', async () => {
    const { current, steps, signOut } = signOutKit();
    current.state.subscribedStatusUserIds = ['bob'];
    current.state.conversationRows = [toConversationListItem(conversationItem('C2Cbob', { unread: 3 }))];
    current.state.activeTab = 'contacts';
    current.state.activeContactPanel = 'blacklist';
    current.state.canCreateGroup = true;
    await signOut();
    expect(steps).toEqual(['unsubscribe statuses', 'reset', 'clear attention', 'forget contact searches', 'business sign-out', 'chat sign-out', 'logout event']);
    expect(current.state).toMatchObject({ subscribedStatusUserIds: [], conversationRows: [], activeTab: 'chats', activeContactPanel: 'new-friends', canCreateGroup: false, blacklistUserIds: [] });
    expect(current.ctx.book.friendsToReport.size).toBe(0);
    expect(current.neighbours.attention.syncTopBarUnread).toHaveBeenLastCalledWith(0);
    expect(current.neighbours.attention.syncDockBadge).toHaveBeenLastCalledWith(0);
    expect(current.neighbours.moments.forgetSession).toHaveBeenCalledTimes(1);
  });

  it('with the network down and the attention pop-up failing still signs out of the chat and reports it', async () => {
    const { steps, signOut, emitLogout } = signOutKit({ businessFails: true, attentionFails: true });
    await signOut();
    expect(steps.slice(-3)).toEqual(['business sign-out', 'chat sign-out', 'logout event']);
    expect(emitLogout).toHaveBeenCalledTimes(1);
  });

  it('a second request while one runs signs out once', async () => {
    const { steps, signOut } = signOutKit();
    await Promise.all([signOut(), signOut()]);
    expect(steps.filter((step) => step === 'logout event')).toHaveLength(1);
  });
});
