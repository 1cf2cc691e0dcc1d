import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushPromises, shallowMount, type VueWrapper } from '@vue/test-utils';
import { useFileDownload } from '../chat/media/useFileDownload';
import { useMediaPreview } from '../chat/media/useMediaPreview';
import { useLocationPreview } from '../chat/bubbles/location/useLocationPreview';
import { findReplyTargetMessage, peekReplyReference, setReplyMessageFinderForTests } from '../chat/reply/replyLookup';
import { chatMessage } from '../chat/testing/chatMessageFixture';
import ChatCenterPane from '../chat/workspace/ChatCenterPane.vue';
import ConversationListPane from './list/ConversationListPane.vue';
import type { HomeState } from './state/homeState';
import HomeView from './HomeView.vue';

const closeWindows = vi.hoisted(() => vi.fn(async (_labels: readonly string[]) => undefined));
vi.mock('../shell/windows/popupWindows', async (importOriginal) => ({ ...(await importOriginal<object>()), closeWindows }));

let wrapper: VueWrapper | null = null;

beforeEach(() => {
  // The call service and the mount steps narrate what they find missing in jsdom.
  for (const method of ['log', 'info', 'warn', 'error', 'debug'] as const) vi.spyOn(console, method).mockImplementation(() => undefined);
});

afterEach(() => {
  wrapper?.unmount();
  wrapper = null;
  vi.restoreAllMocks();
});

/** The main window with every pane stubbed: what it hands the chat workspace, and what it does with the workspace's events. */
async function mountHome() {
  wrapper = shallowMount(HomeView);
  await flushPromises();
  const state = (wrapper.vm as unknown as { state: HomeState }).state;
  state.activeTab = 'chats';
  await flushPromises();
  return { state, pane: () => wrapper!.findComponent(ChatCenterPane) };
}

describe('HomeView wiring', () => {
  it.each<[string, (state: HomeState) => void, Record<string, unknown>]>([
    ['a pushed profile change of a member, or of the user', (state) => (state.memberProfilePatches = { bob: { nick: 'Bobby', avatar: 'https://cdn/b.png' } }), { memberProfilePatches: { bob: { nick: 'Bobby', avatar: 'https://cdn/b.png' } } }],
    ['a newest page loading', (state) => (state.loadingMessages = true), { loadingMessages: true, loadingMoreMessages: false }],
    ['an older page loading', (state) => (state.loadingMoreMessages = true), { loadingMoreMessages: true }],
    ['the voice panel recording', (state) => ((state.voiceComposerState = 'voiceRecording'), (state.voiceDurationSeconds = 4)), { voiceComposerState: 'voiceRecording', voiceDurationSeconds: 4 }],
    ['the group side panel and admin rights', (state) => ((state.groupSidebarOpen = true), (state.allowAdminActions = true)), { groupSidebarOpen: true, allowAdminActions: true }],
    ['a draft kept for the conversation', (state) => (state.draft = '回头聊'), { draft: '回头聊' }],
  ])('hands the workspace %s', async (_what, change, props) => {
    const { state, pane } = await mountHome();
    change(state);
    await flushPromises();
    expect(pane().props()).toMatchObject(props);
  });

  it.each<[string, unknown[], (state: HomeState) => unknown, unknown]>([
    ['update:draft', ['你好'], (state) => state.draft, '你好'],
    ['close-group-sidebar', [], (state) => state.groupSidebarOpen, false],
  ])('carries out the workspace event %s', async (event, payload, read, expected) => {
    const { state, pane } = await mountHome();
    state.groupSidebarOpen = true;
    pane().vm.$emit(event, ...payload);
    await flushPromises();
    expect(read(state)).toEqual(expected);
  });
});

describe("the list's add menu", () => {
  it.each(['chats', 'contacts'] as const)('opens the find dialog from the %s tab', async (tab) => {
    const { state } = await mountHome();
    state.activeTab = tab;
    await flushPromises();
    wrapper!.findComponent(ConversationListPane).vm.$emit('toolbar-action', 'add-friend-group');
    await flushPromises();
    expect(state.addFriendGroupDialogOpen).toBe(true);
  });
});

describe('the end of a session', () => {
  it('closes the previews and the download popover, stops the voice clip and forgets the quoted messages of the account that left', async () => {
    await mountHome();
    const pause = vi.spyOn(HTMLMediaElement.prototype, 'pause').mockImplementation(() => undefined);
    vi.spyOn(HTMLMediaElement.prototype, 'play').mockImplementation(() => new Promise(() => undefined));
    const media = useMediaPreview();
    const download = useFileDownload();
    media.openImagePreview({ src: 'https://cdn/holiday.png' });
    media.toggleAudioPlayback({ messageId: 'voice-1', src: 'https://cdn/voice-1.mp3' });
    download.requestFileDownload({ url: 'https://cdn/contract.pdf', fileName: 'contract.pdf' });
    const location = useLocationPreview();
    location.openLocationPreview({ latitude: 31.2, longitude: 121.5, title: 'Home' });
    setReplyMessageFinderForTests(async () => null);
    const quoted = chatMessage({ messageID: 'm1', type: 'TIMFileElem', fileName: 'payroll.xlsx' });
    const quote = chatMessage({ messageID: 'q1', cloudCustomData: JSON.stringify({ messageReply: { messageID: 'm1', messageAbstract: '文件', messageSender: 'Bob' } }) });
    peekReplyReference(quote, [quoted]);
    window.dispatchEvent(new CustomEvent('vk:session-invalidated'));
    await flushPromises();
    expect(media.mediaPreview.value).toBeNull();
    expect(media.activeAudioMessageId.value).toBe('');
    expect(pause).toHaveBeenCalled();
    expect(download.fileDownload.value).toBeNull();
    expect(location.locationPreview.value).toBeNull();
    expect(findReplyTargetMessage(quote, [])).toBeNull();
    setReplyMessageFinderForTests(null);
  });

  it('closes the settings, profile-edit and avatar windows, which would otherwise save as the next account', async () => {
    await mountHome();
    closeWindows.mockClear();
    window.dispatchEvent(new CustomEvent('vk:session-invalidated'));
    await flushPromises();
    expect(closeWindows).toHaveBeenCalledTimes(1);
    expect([...closeWindows.mock.calls[0]![0]].sort()).toEqual(['modal-avatar-picker', 'modal-profile-edit', 'modal-settings']);
  });
});
