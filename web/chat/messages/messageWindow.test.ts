import { describe, expect, it, vi } from 'vitest';
import { nextTick, ref } from 'vue';
import type { ChatMessage } from '../../chat-service';
import { chatMessage } from '../testing/chatMessageFixture';
import { MESSAGE_FOLLOW_ROWS, MESSAGE_MOUNT_STEP, MESSAGE_WINDOW_ROWS, MESSAGE_WINDOW_STEP, useMessageWindow } from './messageWindow';

const messages = (count: number, prefix = 'm') => Array.from({ length: count }, (_, index) => chatMessage({ messageID: `${prefix}${index}` }));

function windowKit(list: ChatMessage[]) {
  const conversationId = ref('C2Cbob');
  const rows = ref<readonly ChatMessage[]>(list);
  const focused = ref('');
  const following = ref(false);
  const window = useMessageWindow({
    conversationId: () => conversationId.value,
    messages: () => rows.value,
    focusedMessageId: () => focused.value,
    followsNewest: () => following.value,
  });
  const ids = () => window.visibleMessages.value.map((message) => message.messageID);
  return { conversationId, rows, focused, following, window, ids };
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

  it('mounts a large batch arriving below a step a frame, in order, and a focused message in it at once', async () => {
    const { rows, focused, ids } = windowKit(messages(30));
    const burst = messages(3 * MESSAGE_MOUNT_STEP + 5, 'burst');
    rows.value = [...rows.value, ...burst];
    await nextTick();
    expect(ids().at(-1)).toBe(`burst${MESSAGE_MOUNT_STEP - 1}`);
    await vi.waitFor(() => expect(ids().at(-1)).toBe(burst.at(-1)!.messageID));
    expect(ids().filter((id) => id.startsWith('burst'))).toEqual(burst.map((message) => message.messageID));

    rows.value = [...rows.value, ...messages(3 * MESSAGE_MOUNT_STEP, 'more')];
    await nextTick();
    expect(ids()).not.toContain(`more${2 * MESSAGE_MOUNT_STEP}`);
    focused.value = `more${2 * MESSAGE_MOUNT_STEP}`;
    expect(ids()).toContain(`more${2 * MESSAGE_MOUNT_STEP}`);
  });

  it('lets the oldest rows leave while the user follows the newest, and brings them back as older rows', async () => {
    const { rows, following, window, ids } = windowKit(messages(30));
    following.value = true;
    for (let sent = 0; sent < 3 * MESSAGE_FOLLOW_ROWS; sent += 7) {
      rows.value = [...rows.value, ...messages(7, `b${sent}-`)];
      await nextTick();
      expect(ids().length).toBeLessThanOrEqual(MESSAGE_FOLLOW_ROWS);
      expect(ids().at(-1)).toBe(rows.value.at(-1)!.messageID);
    }
    while (window.revealOlder());
    expect(ids()).toEqual(rows.value.map((message) => message.messageID));

    following.value = false;
    rows.value = [...rows.value, ...messages(MESSAGE_FOLLOW_ROWS, 'read-')];
    await vi.waitFor(() => expect(ids()).toHaveLength(rows.value.length));
  });

  it('mounts only the newest window of a long batch for a user at the newest row, a step a frame', async () => {
    const { rows, following, window, ids } = windowKit(messages(30));
    following.value = true;
    const burst = messages(1000, 'burst');
    rows.value = [...rows.value, ...burst];
    await nextTick();
    expect(ids()).toEqual(burst.slice(-MESSAGE_WINDOW_ROWS).slice(0, MESSAGE_MOUNT_STEP).map((message) => message.messageID));
    await vi.waitFor(() => expect(ids().at(-1)).toBe(burst.at(-1)!.messageID));
    expect(ids()).toEqual(burst.slice(-MESSAGE_WINDOW_ROWS).map((message) => message.messageID));

    while (window.revealOlder());
    await vi.waitFor(() => expect(ids()).toHaveLength(rows.value.length));
  });
});
