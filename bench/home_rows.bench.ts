import { effectScope, nextTick } from 'vue';
import type { ChatMessage, ConversationItem } from '../web/chat-service';
import { replaceConversationItems } from '../web/home/state/conversationRows';
import { createHomeController } from '../web/home/lifecycle/homeController';
import type { HomeIm } from '../web/home/state/homeContext';
import type { HomeNeighbours } from '../web/home/state/homeNeighbours';
import { homePlatformOf } from '../web/home/state/homeState';
import { browserStorage } from '../web/test-support/memoryStorage';

// The main window's conversation rows built and sorted for 2,000 and for 20 conversations (and
// their ratio), and opening a conversation whose 1,000 messages are cached: the time until the
// open conversation's messages are published and rendered once. Run with
// `npm run bench:home -w web` (or `make bench`).

function item(index: number): ConversationItem {
  const group = index % 4 === 0;
  return {
    id: group ? `GROUPg${index}` : `C2Cu${index}`,
    kind: group ? 'group' : 'c2c',
    ...(group ? {} : { userId: `u${index}` }),
    title: `会话 ${index}`,
    preview: '',
    previewBody: index % 9 === 0 ? '' : `第 ${index} 条消息 [e:smile]`,
    unread: index % 5,
    pinned: index % 97 === 0,
    muted: index % 13 === 0,
    avatar: '',
    sortTimeMs: 1_700_000_000_000 - (index * 7919) % 1_000_000,
    atMe: false,
    atAll: false,
    atInfoList: [],
    atInfoSynced: true,
    lastMessageType: index % 11 === 0 ? 'TIMGroupTipElem' : 'TIMTextElem',
    lastMessageStatus: 'success',
    lastMessageIsSelf: index % 3 === 0,
    lastMessagePeerRead: false,
    lastMessageIsRevoked: false,
    lastMessageSenderId: `s${index % 50}`,
    lastMessageSenderNick: `成员 ${index % 50}`,
    lastMessageSenderNameCard: '',
    lastMessageFriendRemark: '',
    lastMessageIsWeakSignal: false,
  };
}

/** The median time of one run over several batches, after the JIT has warmed up on the body. */
function timePerRun(runs: number, body: () => unknown): number {
  for (let run = 0; run < Math.max(runs, 100); run += 1) body();
  const batches: number[] = [];
  for (let batch = 0; batch < 7; batch += 1) {
    const start = performance.now();
    for (let run = 0; run < runs; run += 1) body();
    batches.push((performance.now() - start) / runs);
  }
  return batches.sort((a, b) => a - b)[3]!;
}

const large = Array.from({ length: 2000 }, (_, index) => item(index));
const small = large.slice(0, 20);
const largeMs = timePerRun(50, () => replaceConversationItems([], large));
const smallMs = timePerRun(2000, () => replaceConversationItems([], small));
console.log(`build and sort 2000 rows: ${largeMs.toFixed(3)} ms (target <= 2 ms)`);
console.log(`build and sort 20 rows: ${smallMs.toFixed(4)} ms`);
console.log(`ratio 2000/20: ${(largeMs / smallMs).toFixed(1)} (rows ratio 100)`);

const cached: ChatMessage[] = Array.from({ length: 1000 }, (_, index) => ({ messageID: `m${index}`, conversationID: 'C2Cbob', text: `消息 ${index}`, previewText: `消息 ${index}` }) as ChatMessage);
const quiet = async () => undefined;
const neighbours = {
  attention: { canUseSystemAttention: false, initMainWindowTracking: quiet, refreshForegroundFromDom() {}, notify() {}, syncTopBarUnread() {}, syncDockBadge() {}, reconcileWindowsAttention() {}, dismissMessageAttention() {}, handleTrayHover() {}, setPopupHovered() {}, setIncomingCallWindowEnabled() {}, dispose() {} },
  calls: { syncLogin: quiet, syncPreferredDevices: quiet, handleIncomingGroupCancelSignal: () => false, destroy: quiet },
  sound: { onLoginCompleted: quiet, play() {}, applyExternalSettingsUpdate() {}, syncCurrentSettingsToServer: quiet },
  moments: { summary: { unreadMomentsUserCount: 0, unreadNoticeCount: 0, topUnreadUsers: [] }, refresh: quiet, clear() {} },
  friendApi: { syncAccepted: quiet },
  friendOpQueue: { flush: quiet },
} satisfies HomeNeighbours;
const im = {
  isLoggedIn: true,
  markConversationAsRead: quiet,
  scheduleSendReadReceipts() {},
  getConversation: async () => null,
  getMessageList: async () => ({ ok: true, list: [], nextCursor: '', finished: true }),
} as unknown as HomeIm;

const scope = effectScope();
const home = scope.run(() =>
  createHomeController({
    platform: homePlatformOf('web'),
    im,
    neighbours,
    storage: browserStorage(),
    toast: { info() {}, error() {}, success() {}, warning() {} },
    runtime: { isImTrial: false, momentsEnabled: true, isOfficialAccount: () => false },
    shell: null,
    page: { addEventListener() {}, removeEventListener() {}, document: { addEventListener() {}, removeEventListener() {}, visibilityState: 'visible' } },
    requestContactRefresh() {},
    getUserInfo: async () => ({}),
  }),
)!;
home.state.conversationRows = replaceConversationItems([], [item(1), { ...item(2), id: 'C2Cbob', userId: 'bob' }]);
home.cache.setMessageCache('C2Cbob', { messages: cached, nextCursor: 'older', finished: false, initialized: true, sdkSynced: true });
async function measureOpens(): Promise<number[]> {
  const opens: number[] = [];
  for (let run = 0; run < 200; run += 1) {
    await home.cache.openConversation('C2Cu1');
    await nextTick();
    const start = performance.now();
    await home.cache.openConversation('C2Cbob');
    await nextTick();
  if (home.state.currentMessages.length !== 1000) throw new Error('the cached messages were not shown');
  opens.push(performance.now() - start);
  }
  return opens.sort((a, b) => a - b);
}

void measureOpens().then((opens) => {
  console.log(`open a conversation with 1000 cached messages: median ${opens[100]!.toFixed(3)} ms, p95 ${opens[190]!.toFixed(3)} ms (state published; the chat pane's render is measured with the pane)`);
  scope.stop();
});
