import { describe, expect, it } from 'vitest';
import { nextTick, ref } from 'vue';
import type { ChatMessage } from '../../chat-service';
import { chatMessage } from '../testing/chatMessageFixture';
import { MESSAGE_WINDOW_ROWS, MESSAGE_WINDOW_STEP, useMessageWindow } from './messageWindow';

const messages = (count: number, prefix = 'm') => Array.from({ length: count }, (_, index) => chatMessage({ messageID: `${prefix}${index}` }));

function windowKit(list: ChatMessage[]) {
  const conversationId = ref('C2Cbob');
  const rows = ref<readonly ChatMessage[]>(list);
  const focused = ref('');
  const window = useMessageWindow({ conversationId: () => conversationId.value, messages: () => rows.value, focusedMessageId: () => focused.value });
  const ids = () => window.visibleMessages.value.map((message) => message.messageID);
  return { conversationId, rows, focused, window, ids };
}

describe('rendered message window', () => {
  it('renders the newest rows and reveals older loaded rows before asking for history', () => {
    const { window, ids } = windowKit(messages(150));
    expect(ids()).toHaveLength(MESSAGE_WINDOW_ROWS);
    expect(ids().at(-1)).toBe('m149');
    expect(window.revealOlder()).toBe(true);
    expect(ids()).toHaveLength(MESSAGE_WINDOW_ROWS + MESSAGE_WINDOW_STEP);
    let reveals = 1;
    while (window.revealOlder()) reveals += 1;
    expect(reveals).toBe(Math.ceil((150 - MESSAGE_WINDOW_ROWS) / MESSAGE_WINDOW_STEP));
    expect(window.hiddenCount.value).toBe(0);
  });

  it('keeps its first row when rows arrive below, and shows history pages whole once all is shown', async () => {
    const { rows, window, ids } = windowKit(messages(100));
    const first = ids()[0];
    rows.value = [...rows.value, ...messages(5, 'new')];
    await nextTick();
    expect(ids()[0]).toBe(first);
    expect(ids().at(-1)).toBe('new4');
    while (window.revealOlder());
    rows.value = [...messages(20, 'old'), ...rows.value];
    await nextTick();
    expect(ids()[0]).toBe('old0');
  });

  it('a focused message outside the window is brought in; another conversation starts from its newest rows', async () => {
    const { conversationId, rows, focused, ids } = windowKit(messages(300));
    focused.value = 'm20';
    expect(ids()).toContain('m20');
    focused.value = '';
    conversationId.value = 'C2Ccarol';
    rows.value = messages(300, 'c');
    await nextTick();
    expect(ids()).toHaveLength(MESSAGE_WINDOW_ROWS);
    expect(ids().at(-1)).toBe('c299');
  });
});
