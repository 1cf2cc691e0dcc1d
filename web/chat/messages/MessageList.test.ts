import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils';
import { nextTick } from 'vue';
import MessageList from './MessageList.vue';
import { chatMessage, ownMessage } from '../testing/chatMessageFixture';
import { messagesOfEveryKind } from '../testing/allKindsFixture';
import type { ChatMessage } from '../../chat-service';
import { hasBlockingOverlay } from '../../shell/child-windows/blockingOverlay';
import { useMediaPreview } from '../media/useMediaPreview';
import { buildReplyCloudData } from './replyReference';

const mounted: VueWrapper[] = [];
afterEach(() => {
  for (const wrapper of mounted.splice(0)) wrapper.unmount();
  document.body.innerHTML = '';
});

function mountList(props: Record<string, unknown> = {}) {
  const wrapper = mount(MessageList, {
    props: { conversation: { id: 'C2Cbob', kind: 'c2c', title: 'Bob', avatar: '' }, messages: [], ...props },
    attachTo: document.body,
  });
  mounted.push(wrapper);
  return wrapper;
}

// Mounting the whole list loads every bubble; a loaded machine needs more than the default budget.
describe('MessageList', { timeout: 30_000 }, () => {
  it('draws a row with the bubble of its kind for every message kind', async () => {
    const wrapper = mountList({ messages: messagesOfEveryKind() });
    await flushPromises();
    const kinds = wrapper.findAll('.message-row').map((row) => row.find('.message-bubble').classes().find((name) => name.startsWith('kind-')));
    expect(kinds).toEqual([
      'kind-text', 'kind-text', 'kind-image', 'kind-video', 'kind-audio', 'kind-file', 'kind-location', 'kind-relay',
      'kind-sticker', 'kind-user-card', 'kind-mini-program', 'kind-calling', 'kind-custom-fallback', 'kind-system',
    ]);
    expect(wrapper.find('[data-message-id="k-reply"] .reply-preview').text()).toContain('早上好');
  });

  it('a quoting row follows its quoted message edited and then recalled while other messages arrive', async () => {
    const quoted = chatMessage({ messageID: 'q-target', text: '早上好' });
    const quoting = ownMessage({ messageID: 'q-reply', text: '收到', cloudCustomData: buildReplyCloudData(quoted) });
    const wrapper = mountList({ messages: [quoted, quoting] });
    await flushPromises();
    const preview = () => wrapper.find('[data-message-id="q-reply"] .reply-preview').text();
    expect(preview()).toContain('早上好');
    const arriving = chatMessage({ messageID: 'q-later', text: '还在吗' });
    await wrapper.setProps({ messages: [{ ...quoted, text: '午安' }, quoting, arriving] });
    await flushPromises();
    expect(preview()).toContain('午安');
    await wrapper.setProps({ messages: [{ ...quoted, isRevoked: true }, quoting, arriving, chatMessage({ messageID: 'q-last', text: '？' })] });
    await flushPromises();
    expect(preview()).toContain('此消息已被撤回');
  });

  // Rows are drawn again only when an input of theirs changed: each input must still reach its row
  // when a message arrives with it, and when it changes alone.
  describe('a row follows each of its inputs', () => {
    // The simulated window has no CSS.escape, which the jump to a focused row uses; these ids need no escaping.
    beforeEach(() => vi.stubGlobal('CSS', { escape: (value: string) => value }));
    afterEach(() => vi.unstubAllGlobals());
    const peer = chatMessage({ messageID: 'in-1', text: '下午开会' });
    const own = ownMessage({ messageID: 'out-1', text: '好的', isPeerRead: true });
    const c2c = { id: 'C2Cbob', kind: 'c2c', title: 'Bob', avatar: '' };
    const group = { id: 'GROUPteam', kind: 'group', title: 'Team', avatar: '' };
    const rowOf = (wrapper: VueWrapper, id: string) => wrapper.find(`[data-message-id="${id}"]`);
    it.each<[string, Record<string, unknown>, Record<string, unknown>, (wrapper: VueWrapper) => boolean]>([
      ['its message edited', {}, { messages: [{ ...peer, text: '改到明天' }, own] }, (w) => rowOf(w, 'in-1').text().includes('改到明天')],
      ['focused', {}, { focusedMessageId: 'in-1' }, (w) => rowOf(w, 'in-1').classes('focused')],
      ['matching the search', {}, { searchKeyword: '开会' }, (w) => rowOf(w, 'in-1').classes('matched')],
      ['multi-select turned on', {}, { multiSelectMode: true }, (w) => rowOf(w, 'in-1').find('.message-select-toggle').exists()],
      ['selected', { multiSelectMode: true }, { selectedMessageIds: ['in-1'] }, (w) => rowOf(w, 'in-1').classes('selected')],
      ['the conversation renamed', {}, { conversation: { ...c2c, title: 'Robert' } }, (w) => rowOf(w, 'in-1').find('.message-avatar').attributes('aria-label') === 'Robert'],
      ['the conversation given an avatar', {}, { conversation: { ...c2c, avatar: 'https://example.com/bob.png' } }, (w) => rowOf(w, 'in-1').find('.message-avatar img').exists()],
      ['a group conversation', {}, { conversation: group }, (w) => rowOf(w, 'in-1').classes('group-incoming')],
      ['profiles opened from a group', { conversation: group }, { canOpenProfile: true }, (w) => rowOf(w, 'in-1').find('.message-avatar').classes('clickable')],
      ['its own avatar shown', {}, { showSelfAvatar: true }, (w) => rowOf(w, 'out-1').find('.self-avatar').exists()],
      ['its own name', { showSelfAvatar: true }, { selfName: 'Zoe' }, (w) => rowOf(w, 'out-1').find('.self-avatar').text() === 'Z'],
      ['its own picture', { showSelfAvatar: true }, { selfAvatar: 'https://example.com/me.png' }, (w) => rowOf(w, 'out-1').find('.self-avatar img').exists()],
      ['read marks shown', {}, { showReadStatus: true }, (w) => rowOf(w, 'out-1').find('[aria-label="已读"]').exists()],
    ])('%s', async (_case, before, change, shows) => {
      const wrapper = mountList({ messages: [peer, own], ...before });
      await flushPromises();
      expect(shows(wrapper)).toBe(false);
      const arriving = chatMessage({ messageID: 'in-2', text: '收到' });
      await wrapper.setProps({ messages: [...((change['messages'] as ChatMessage[] | undefined) ?? [peer, own]), arriving], ...change });
      await flushPromises();
      expect(shows(wrapper)).toBe(true);
    });
  });

  it.each<[string, Record<string, unknown>, string]>([
    ['the first page loading', { loadingMessages: true }, '正在加载消息...'],
    ['an empty conversation', {}, '暂无消息，开始和 Bob 聊天吧'],
    ['a failed older page', { messages: [chatMessage()], loadMoreFailed: true }, '加载失败，点击重试'],
    ['an older page loading', { messages: [chatMessage()], loadingMoreMessages: true }, '正在加载更多消息...'],
    ['the newest page syncing', { messages: [chatMessage()], loadingMessages: true }, '正在同步最新消息...'],
  ])('shows %s', (_name, props, text) => {
    expect(mountList(props).text()).toContain(text);
  });

  // The room is there before the line comes, so the line draws into it and the rows stay where they are.
  it.each<[string, Record<string, unknown>, boolean, string]>([
    ['older rows may come', {}, true, ''],
    ['an older page loading', { loadingMoreMessages: true }, true, '正在加载更多消息...'],
    ['an older page failed', { loadMoreFailed: true }, true, '加载失败，点击重试'],
    ['the history finished', { messageHistoryFinished: true }, false, ''],
  ])('keeps room above the rows for an older page while %s', (_name, props, room, line) => {
    const wrapper = mountList({ messages: [chatMessage()], ...props });
    const slot = wrapper.find('.message-stack > .message-history-slot');
    expect(slot.exists()).toBe(room);
    if (room) expect(slot.text()).toBe(line);
    if (room) expect(slot.element.nextElementSibling?.classList.contains('message-row')).toBe(true);
  });

  it('asks again for the older page from the retry button only', async () => {
    const wrapper = mountList({ messages: [chatMessage()], loadMoreFailed: true });
    await wrapper.find('.message-retry').trigger('click');
    expect(wrapper.emitted('load-more-messages')).toHaveLength(1);
  });

  it('opens the menu from a bubble and reports the chosen action with the message', async () => {
    const message = ownMessage({ messageID: 'own-1', timestampMs: Date.now() });
    const wrapper = mountList({ messages: [message] });
    await wrapper.find('.message-bubble').trigger('contextmenu', { clientX: 40, clientY: 50 });
    const items = [...document.body.querySelectorAll<HTMLElement>('.message-context-item')].map((item) => item.dataset['action']);
    expect(items).toEqual(['copy', 'forward', 'reply', 'favorite', 'multiSelect', 'revoke', 'delete']);
    document.body.querySelector<HTMLElement>('[data-action="reply"]')!.click();
    await flushPromises();
    expect(wrapper.emitted('message-menu-action')).toEqual([[{ action: 'reply', message, conversationKind: 'c2c' }]]);
    expect(document.body.querySelector('.message-context-menu')).toBeNull();
  });

  it('measures its area for the menu only when the menu opens, not while rows mount', async () => {
    const measured = vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect');
    try {
      const wrapper = mountList({ messages: [chatMessage({ messageID: 'm1' })] });
      await flushPromises();
      await wrapper.setProps({ messages: [chatMessage({ messageID: 'm1' }), chatMessage({ messageID: 'm2' })] });
      await flushPromises();
      const areaMeasures = () => measured.mock.contexts.filter((element) => element === wrapper.element).length;
      expect(areaMeasures()).toBe(0);
      await wrapper.find('.message-bubble').trigger('contextmenu', { clientX: 40, clientY: 50 });
      expect(areaMeasures()).toBe(1);
    } finally {
      measured.mockRestore();
    }
  });

  it('closes the menu on Escape, and keeps the window from closing on Escape while a menu or a preview is open', async () => {
    const wrapper = mountList({ messages: [chatMessage()] });
    await flushPromises();
    await wrapper.find('.message-bubble').trigger('contextmenu', { clientX: 40, clientY: 50 });
    expect(hasBlockingOverlay()).toBe(true);
    const escape = new KeyboardEvent('keydown', { key: 'Escape', cancelable: true });
    window.dispatchEvent(escape);
    expect(escape.defaultPrevented).toBe(true);
    await nextTick();
    expect(document.body.querySelector('.message-context-menu')).toBeNull();
    expect(hasBlockingOverlay()).toBe(false);

    const { openImagePreview, closeMediaPreview } = useMediaPreview();
    openImagePreview({ src: 'https://media.example.com/a.png', title: '' });
    await nextTick();
    expect(hasBlockingOverlay()).toBe(true);
    closeMediaPreview();
    await nextTick();
    expect(hasBlockingOverlay()).toBe(false);
  });

  it('an open menu follows its message: a send that completes meanwhile brings the actions of a sent message, which act on the sent one', async () => {
    const sending = ownMessage({ messageID: 'own-2', timestampMs: Date.now(), status: 'unSend' });
    const wrapper = mountList({ messages: [sending] });
    await wrapper.find('.message-bubble').trigger('contextmenu', { clientX: 40, clientY: 50 });
    const items = () =>
      [...document.body.querySelectorAll<HTMLElement>('.message-context-item')].map((item) => `${item.dataset['action']}${item.classList.contains('disabled') ? ' (off)' : ''}`);
    expect(items()).toEqual(['copy', 'forward (off)', 'reply', 'multiSelect', 'delete']);

    const sent = { ...sending, status: 'success' };
    await wrapper.setProps({ messages: [sent] });
    expect(items()).toEqual(['copy', 'forward', 'reply', 'favorite', 'multiSelect', 'revoke', 'delete']);
    document.body.querySelector<HTMLElement>('[data-action="favorite"]')!.click();
    await flushPromises();
    expect(wrapper.emitted('message-menu-action')).toEqual([[{ action: 'favorite', message: sent, conversationKind: 'c2c' }]]);
  });

  it('opens no menu in multi-select mode, for stickers, or outside the bubble', async () => {
    const sticker = chatMessage({ messageID: 's', type: 'TIMCustomElem', stickerUrl: 'https://x/s.gif' });
    const wrapper = mountList({ messages: [chatMessage(), sticker] });
    await wrapper.find('[data-message-id="s"] .message-bubble').trigger('contextmenu');
    await wrapper.find('[data-message-id="m1"] .message-avatar').trigger('contextmenu');
    await wrapper.setProps({ multiSelectMode: true });
    await wrapper.find('[data-message-id="m1"] .message-bubble').trigger('contextmenu');
    expect(document.body.querySelector('.message-context-menu')).toBeNull();
  });

  it('renders every outside text as text, never as markup', async () => {
    const script = '<img src=x onerror="window.__pwned=1"><script>window.__pwned=1<\/script>';
    const messages: ChatMessage[] = [
      chatMessage({ messageID: 'x1', text: script, nick: script }),
      chatMessage({ messageID: 'x2', isRevoked: true, text: script }),
      chatMessage({ messageID: 'x3', type: 'TIMFileElem', fileName: script }),
      chatMessage({ messageID: 'x4', type: 'TIMCustomElem', userCard: { userId: 'u', nickname: script, avatar: '', bio: script } }),
      chatMessage({ messageID: 'x5', type: 'TIMRelayElem', relayAbstractList: [script, script] }),
      chatMessage({ messageID: 'x6', type: 'TIMCustomElem', customData: '{}', previewText: script }),
      chatMessage({ messageID: 'x7', type: 'TIMLocationElem', locationDescription: `${script}\n${script}` }),
    ];
    const wrapper = mountList({ messages, conversation: { id: 'GROUPg', kind: 'group', title: script } });
    await flushPromises();
    expect(wrapper.find('.message-stack script').exists()).toBe(false);
    expect(wrapper.find('.message-stack img[onerror]').exists()).toBe(false);
    expect(wrapper.text()).toContain('<script>window.__pwned=1</script>');
    expect((window as { __pwned?: number }).__pwned).toBeUndefined();
  });
});

describe('the offered mention', { timeout: 30_000 }, () => {
  /** An observer the test moves rows into view with. */
  function fakeObservers() {
    const observers: { callback: IntersectionObserverCallback; rows: Element[] }[] = [];
    vi.stubGlobal('IntersectionObserver', class {
      private readonly entry: { callback: IntersectionObserverCallback; rows: Element[] };
      constructor(callback: IntersectionObserverCallback) {
        this.entry = { callback, rows: [] };
        observers.push(this.entry);
      }
      observe(row: Element) { this.entry.rows.push(row); }
      disconnect() { this.entry.rows = []; }
    });
    return {
      watched: () => observers.flatMap((observer) => observer.rows.map((row) => row.getAttribute('data-message-id'))),
      scrollIntoView(id: string) {
        for (const observer of observers) {
          const row = observer.rows.find((candidate) => candidate.getAttribute('data-message-id') === id);
          if (row) observer.callback([{ target: row, isIntersecting: true, intersectionRatio: 1 } as unknown as IntersectionObserverEntry], observer as unknown as IntersectionObserver);
        }
      },
    };
  }
  afterEach(() => vi.unstubAllGlobals());

  it('is reported seen once its row comes on screen, and not before', async () => {
    const observers = fakeObservers();
    const messages = [1, 2, 3].map((sequence) => chatMessage({ messageID: `g-${sequence}`, sequence, text: `第 ${sequence} 句` }));
    const tip = { type: 'at-me' as const, sequence: 2 };
    const wrapper = mountList({ conversation: { id: 'GROUPg', kind: 'group', title: '群', avatar: '' }, messages, conversationAtTip: tip });
    await flushPromises();
    expect(observers.watched()).toEqual(['g-2']);
    expect(wrapper.emitted('conversation-at-seen')).toBeUndefined();

    observers.scrollIntoView('g-2');
    await vi.waitFor(() => expect(wrapper.emitted('conversation-at-seen')).toEqual([[tip]]));
  });
});
