import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils';
import ChatComposer from './ChatComposer.vue';
import { DRAFT_WRITE_BACK_DELAY_MS } from './useDraftWriteBack';
import type { VoiceComposerState } from './ComposerVoicePanel.vue';

const BOB = { id: 'C2Cbob', kind: 'c2c', userId: 'bob' };
const TEAM = { id: 'GROUPteam', kind: 'group' };

const mounted: VueWrapper[] = [];
// The composer's timers (the draft's write-back, the typing signal's end) run when a test says so.
beforeEach(() => vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] }));
afterEach(() => {
  vi.useRealTimers();
  for (const wrapper of mounted.splice(0)) wrapper.unmount();
  document.body.innerHTML = '';
});

/** The composer under a parent that keeps the draft, as the workspace does. */
function mountComposer(props: Record<string, unknown> = {}) {
  const wrapper: VueWrapper = mount(ChatComposer, {
    props: { conversation: BOB, draft: '', 'onUpdate:draft': (text: string) => void wrapper.setProps({ draft: text }), ...props },
    attachTo: document.body,
  });
  mounted.push(wrapper);
  return wrapper;
}

const draftOf = (wrapper: VueWrapper) => (wrapper.props() as { draft: string }).draft;
const editorOf = (wrapper: VueWrapper) => wrapper.find<HTMLElement>('.composer-input').element;
const sendButton = (wrapper: VueWrapper) => wrapper.find<HTMLButtonElement>('.chat-composer-send').element;
const visible = (element: HTMLElement) => element.closest<HTMLElement>('[style*="display: none"]') === null;

/** Keys, then the pause in which the composer writes the draft back to its parent. */
async function typeInto(wrapper: VueWrapper, text: string): Promise<void> {
  pressKeys(wrapper, text);
  vi.advanceTimersByTime(DRAFT_WRITE_BACK_DELAY_MS);
  await flushPromises();
}

/** What the browser does with key presses in the editor: the text goes in at the caret, then input fires. */
function pressKeys(wrapper: VueWrapper, text: string): void {
  const editor = editorOf(wrapper);
  const selection = window.getSelection()!;
  if (selection.rangeCount === 0 || !editor.contains(selection.getRangeAt(0).startContainer)) {
    editor.focus();
    const range = document.createRange();
    range.selectNodeContents(editor);
    range.collapse(false);
    selection.removeAllRanges();
    selection.addRange(range);
  }
  const range = selection.getRangeAt(0);
  const node = document.createTextNode(text);
  range.insertNode(node);
  range.setStartAfter(node);
  range.collapse(true);
  editor.dispatchEvent(new InputEvent('input', { bubbles: true }));
}

async function setVoice(wrapper: VueWrapper, state: VoiceComposerState): Promise<void> {
  await wrapper.setProps({ voiceComposerState: state });
  await flushPromises();
}

describe('ChatComposer', () => {
  it('shows the draft again after voice mode, with the caret at its end', async () => {
    const wrapper = mountComposer();
    await typeInto(wrapper, 'hello');
    expect(draftOf(wrapper)).toBe('hello');

    await setVoice(wrapper, 'voiceIdle');
    expect(wrapper.find('.composer-voice-panel').exists()).toBe(true);
    expect(visible(editorOf(wrapper))).toBe(false);

    await setVoice(wrapper, 'text');
    const editor = editorOf(wrapper);
    expect(visible(editor)).toBe(true);
    expect(editor.textContent).toBe('hello');
    expect(wrapper.find('.chat-composer-placeholder').exists()).toBe(false);
    expect(sendButton(wrapper).disabled).toBe(false);
    expect(document.activeElement).toBe(editor);

    await typeInto(wrapper, 'x');
    expect(draftOf(wrapper)).toBe('hellox');
    expect(editor.textContent).toBe('hellox');
  });

  it('sends with Enter, is emptied by the parent, and shows the next conversation its own draft', async () => {
    const wrapper = mountComposer();
    await typeInto(wrapper, '在吗');
    await wrapper.find('.composer-input').trigger('keydown', { key: 'Enter' });
    expect(wrapper.emitted('send-message')).toEqual([[{ text: '在吗', atUserList: [], atAll: false }]]);
    expect(editorOf(wrapper).textContent).toBe('在吗');

    await wrapper.setProps({ draft: '' });
    await flushPromises();
    expect(editorOf(wrapper).textContent).toBe('');
    expect(wrapper.find('.chat-composer-placeholder').text()).toBe('说点好玩的...');
    expect(sendButton(wrapper).disabled).toBe(true);

    await wrapper.find('button[aria-label="表情"]').trigger('click');
    expect(wrapper.find('.composer-emoji-popover').exists()).toBe(true);
    await wrapper.setProps({ conversation: TEAM, draft: '回头聊' });
    await flushPromises();
    expect(wrapper.find('.composer-emoji-popover').exists()).toBe(false);
    expect(editorOf(wrapper).textContent).toBe('回头聊');
    await wrapper.find('.chat-composer-send').trigger('click');
    expect(wrapper.emitted('send-message')?.[1]).toEqual([{ text: '回头聊', atUserList: [], atAll: false }]);
  });

  it('is emptied by a parent that clears the draft at the send itself, when Enter comes before the keys were written back', async () => {
    const parent: { composer: VueWrapper | null } = { composer: null };
    const wrapper = mountComposer({ 'onSend-message': () => void parent.composer!.setProps({ draft: '' }) });
    parent.composer = wrapper;
    pressKeys(wrapper, 'to be answered');
    await wrapper.find('.composer-input').trigger('keydown', { key: 'Enter' });
    await flushPromises();
    expect(wrapper.emitted('send-message')).toEqual([[{ text: 'to be answered', atUserList: [], atAll: false }]]);
    expect(draftOf(wrapper)).toBe('');
    expect(editorOf(wrapper).textContent).toBe('');

    await typeInto(wrapper, 'the answer');
    expect(draftOf(wrapper)).toBe('the answer');
    expect(editorOf(wrapper).textContent).toBe('the answer');
  });

  it('a click on 发送 right behind the keys sends every key, in order, and the editor keeps them', async () => {
    const wrapper = mountComposer();
    await typeInto(wrapper, '1380000');
    for (const key of '1234') pressKeys(wrapper, key);
    sendButton(wrapper).click();
    expect(wrapper.emitted('send-message')).toEqual([[{ text: '13800001234', atUserList: [], atAll: false }]]);
    await flushPromises();
    expect(draftOf(wrapper)).toBe('13800001234');
    expect(editorOf(wrapper).textContent).toBe('13800001234');
  });

  it('tells the peer about typing once, and its end when the draft is emptied', async () => {
    const wrapper = mountComposer();
    await typeInto(wrapper, 'h');
    await typeInto(wrapper, 'i');
    await wrapper.setProps({ draft: '' });
    await flushPromises();
    expect(wrapper.emitted('typing-status-change')).toEqual([
      [{ conversationId: 'C2Cbob', userId: 'bob', isTyping: true }],
      [{ conversationId: 'C2Cbob', userId: 'bob', isTyping: false }],
    ]);
  });

  it.each<[string, Record<string, unknown>, { tools: boolean; voice: boolean; editable: boolean; panel: boolean; spaceToggles: boolean; banner: string }]>([
    ['text mode', {}, { tools: true, voice: true, editable: true, panel: false, spaceToggles: false, banner: '' }],
    ['sending forbidden', { sendDisabled: true, disabledReason: '你已被禁言，暂时无法发言' }, { tools: false, voice: false, editable: false, panel: false, spaceToggles: false, banner: '你已被禁言，暂时无法发言' }],
    ['voice mode, idle', { voiceComposerState: 'voiceIdle' }, { tools: false, voice: true, editable: false, panel: true, spaceToggles: true, banner: '' }],
    ['voice mode, recording', { voiceComposerState: 'voiceRecording', voiceDurationSeconds: 3 }, { tools: false, voice: true, editable: false, panel: true, spaceToggles: true, banner: '' }],
    ['voice mode, clip ready', { voiceComposerState: 'voiceReady' }, { tools: false, voice: true, editable: false, panel: true, spaceToggles: false, banner: '' }],
  ])('%s: what the user can reach', async (_mode, props, expected) => {
    const wrapper = mountComposer({ draft: 'hi', ...props });
    await flushPromises();
    const enabled = (label: string) => !wrapper.find<HTMLButtonElement>(`button[aria-label="${label}"]`).element.disabled;
    expect(['表情', '视频', '图片', '文件夹', '位置'].map(enabled)).toEqual(Array(5).fill(expected.tools));
    expect(enabled('语音')).toBe(expected.voice);
    expect(editorOf(wrapper).getAttribute('contenteditable')).toBe(String(expected.editable));
    expect(wrapper.find('.composer-voice-panel').exists()).toBe(expected.panel);
    expect(wrapper.find('.chat-composer-banner').exists() ? wrapper.find('.chat-composer-banner').text() : '').toBe(expected.banner);
    document.body.dispatchEvent(new KeyboardEvent('keydown', { key: ' ', code: 'Space', bubbles: true }));
    expect(wrapper.emitted('voice-record-toggle')?.length ?? 0).toBe(expected.spaceToggles ? 1 : 0);
  });

  describe('keys and the draft', () => {
    const writes = (wrapper: VueWrapper) => (wrapper.emitted('update:draft') ?? []).map(([text]) => text);
    const placeholderShown = (wrapper: VueWrapper) => wrapper.find('.chat-composer-placeholder').exists();

    it('takes each key alone and gives the parent the draft once the typing pauses', async () => {
      const wrapper = mountComposer();
      pressKeys(wrapper, 'h');
      await flushPromises();
      expect(placeholderShown(wrapper)).toBe(false);
      expect(sendButton(wrapper).disabled).toBe(false);
      expect(wrapper.emitted('typing-status-change')).toEqual([[{ conversationId: 'C2Cbob', userId: 'bob', isTyping: true }]]);
      for (const key of 'ello') {
        vi.advanceTimersByTime(DRAFT_WRITE_BACK_DELAY_MS - 1);
        pressKeys(wrapper, key);
      }
      await flushPromises();
      expect(writes(wrapper)).toEqual([]);

      vi.advanceTimersByTime(DRAFT_WRITE_BACK_DELAY_MS);
      await flushPromises();
      expect(writes(wrapper)).toEqual(['hello']);
      expect(draftOf(wrapper)).toBe('hello');
      expect(editorOf(wrapper).textContent).toBe('hello');

      // Emptied key by key, the editor shows the placeholder at once and tells the peer the typing ended.
      editorOf(wrapper).replaceChildren();
      editorOf(wrapper).dispatchEvent(new InputEvent('input', { bubbles: true }));
      await flushPromises();
      expect(placeholderShown(wrapper)).toBe(true);
      expect(sendButton(wrapper).disabled).toBe(true);
      expect(wrapper.emitted('typing-status-change')?.at(-1)).toEqual([{ conversationId: 'C2Cbob', userId: 'bob', isTyping: false }]);
    });

    it.each<[string, (editor: HTMLElement) => void]>([
      ['a press elsewhere in the window', () => document.body.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true }))],
      ['the editor losing the keyboard', (editor) => editor.blur()],
    ])('%s gives the parent the keys at once', async (_cause, leave) => {
      const wrapper = mountComposer();
      pressKeys(wrapper, 'a');
      pressKeys(wrapper, 'b');
      expect(writes(wrapper)).toEqual([]);
      leave(editorOf(wrapper));
      expect(writes(wrapper)).toEqual(['ab']);
      await flushPromises();
      expect(editorOf(wrapper).textContent).toBe('ab');
    });

    it('keeps keys the parent had not seen when it empties the draft it knew, and gives them to it', async () => {
      const wrapper = mountComposer();
      await typeInto(wrapper, '改好了');
      pressKeys(wrapper, '，再说');
      // As when a saved edit empties the composer that still showed the edit's text.
      await wrapper.setProps({ draft: '' });
      await flushPromises();
      expect(editorOf(wrapper).textContent).toBe('改好了，再说');
      expect(draftOf(wrapper)).toBe('改好了，再说');
      expect(placeholderShown(wrapper)).toBe(false);
    });

    it('never writes keys typed in one conversation into the next', async () => {
      const wrapper = mountComposer();
      pressKeys(wrapper, '写了一半');
      await wrapper.setProps({ conversation: TEAM, draft: '' });
      await flushPromises();
      vi.advanceTimersByTime(DRAFT_WRITE_BACK_DELAY_MS * 2);
      document.body.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true }));
      await flushPromises();
      expect(writes(wrapper)).toEqual([]);
      expect(editorOf(wrapper).textContent).toBe('');
      expect(placeholderShown(wrapper)).toBe(true);
    });

    it('opens the mention list at the @ typed in a group, before the draft is written back', async () => {
      const wrapper = mountComposer({ conversation: TEAM, groupId: 'team' });
      const editor = editorOf(wrapper);
      editor.focus();
      const text = document.createTextNode('你好 ');
      editor.appendChild(text);
      // The browser's own typing: each key goes into the text node, the caret after it.
      const typeKey = (key: string) => {
        text.appendData(key);
        window.getSelection()!.collapse(text, text.length);
        editor.dispatchEvent(new InputEvent('input', { bubbles: true }));
      };
      typeKey('@');
      await flushPromises();
      expect(wrapper.find('.mention-panel').exists()).toBe(true);
      expect(writes(wrapper)).toEqual([]);
      typeKey(' ');
      await flushPromises();
      expect(wrapper.find('.mention-panel').exists()).toBe(false);
    });
  });
});
