import { describe, expect, it, vi } from 'vitest';
import { nextTick, ref } from 'vue';
import type { ChatMessage } from '../../chat-service';
import { chatMessage } from '../testing/chatMessageFixture';
import { MESSAGE_FOLLOW_ROWS, MESSAGE_MOUNT_STEP, MESSAGE_WINDOW_MAX_ROWS, MESSAGE_WINDOW_ROWS, MESSAGE_WINDOW_STEP, useMessageWindow } from './messageWindow';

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

  it('lets the oldest rows leave while the user follows the newest, as many as arrive, and brings them back as older rows', async () => {
    const { rows, following, window, ids } = windowKit(messages(30));
    following.value = true;
    for (let sent = 0; sent < 3 * MESSAGE_FOLLOW_ROWS; sent += 7) {
      const before = ids().length;
      rows.value = [...rows.value, ...messages(7, `b${sent}-`)];
      await nextTick();
      expect(ids().length).toBe(Math.min(MESSAGE_FOLLOW_ROWS, before + 7));
      expect(ids().at(-1)).toBe(rows.value.at(-1)!.messageID);
    }
    while (window.revealOlder());
    expect(ids()).toEqual(rows.value.slice(0, MESSAGE_WINDOW_MAX_ROWS).map((message) => message.messageID));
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
    expect(ids()).toEqual(rows.value.slice(0, MESSAGE_WINDOW_MAX_ROWS).map((message) => message.messageID));
  });
});

describe('rendered message window over a long history', () => {
  const HISTORY = 2000;
  const PAGE = 20;

  /** Pages the kit up to the oldest of `total` messages as the list does: loaded rows first, then pages from the server. */
  async function pageToTop(kit: ReturnType<typeof windowKit>, total: number) {
    const all = messages(total, 'h');
    kit.rows.value = all.slice(-PAGE);
    await nextTick();
    let largest = 0;
    while (kit.ids()[0] !== 'h0') {
      if (!kit.window.revealOlder()) kit.rows.value = [...all.slice(Math.max(0, total - kit.rows.value.length - PAGE), total - kit.rows.value.length), ...kit.rows.value];
      await nextTick();
      largest = Math.max(largest, kit.ids().length);
    }
    return { all, largest };
  }

  it('keeps at most its bound of rows while paging up to the oldest message, the newest leaving', async () => {
    const kit = windowKit([]);
    const { all, largest } = await pageToTop(kit, HISTORY);
    expect(largest).toBe(MESSAGE_WINDOW_MAX_ROWS);
    expect(kit.ids()).toEqual(all.slice(0, MESSAGE_WINDOW_MAX_ROWS).map((message) => message.messageID));
    expect(kit.window.hiddenCount.value).toBe(0);
    expect(kit.window.hiddenBelowCount.value).toBe(HISTORY - MESSAGE_WINDOW_MAX_ROWS);
  });

  it('brings the rows below back as the user pages down, and follows arrivals again once at the newest', async () => {
    const kit = windowKit([]);
    const { all } = await pageToTop(kit, 500);
    kit.rows.value = [...kit.rows.value, ...messages(3, 'peer')];
    await nextTick();
    expect(kit.ids()).not.toContain('peer0');
    let pages = 0;
    while (kit.window.revealNewer()) {
      pages += 1;
      await nextTick();
      expect(kit.ids().length).toBeLessThanOrEqual(MESSAGE_WINDOW_MAX_ROWS);
    }
    expect(pages).toBe(Math.ceil((all.length + 3 - MESSAGE_WINDOW_MAX_ROWS) / MESSAGE_WINDOW_STEP));
    expect(kit.ids().at(-1)).toBe('peer2');
    expect(kit.window.hiddenBelowCount.value).toBe(0);
    kit.rows.value = [...kit.rows.value, ...messages(1, 'later')];
    await nextTick();
    expect(kit.ids().at(-1)).toBe('later0');
  });

  it.each([
    ['own message sent', true],
    ['peer message', false],
  ])('a %s while the newest rows are off the page: back to the newest rows %s', async (_, isSelf) => {
    const kit = windowKit([]);
    await pageToTop(kit, 500);
    kit.rows.value = [...kit.rows.value, chatMessage({ messageID: 'arrived', isSelf })];
    await nextTick();
    expect(kit.ids().includes('arrived')).toBe(isSelf);
    if (isSelf) expect(kit.ids()).toHaveLength(MESSAGE_WINDOW_ROWS);
    kit.window.showNewest();
    await nextTick();
    expect(kit.ids().at(-1)).toBe('arrived');
    expect(kit.window.hiddenBelowCount.value).toBe(0);
  });

  it('takes the window to a focused message far from it, bounded, and lets the user page away from it', async () => {
    const kit = windowKit(messages(HISTORY));
    kit.focused.value = 'm1000';
    expect(kit.ids()[0]).toBe('m990');
    expect(kit.ids()).toHaveLength(MESSAGE_WINDOW_MAX_ROWS);
    for (let step = 0; step < 5; step += 1) kit.window.revealOlder();
    kit.rows.value = [...kit.rows.value];
    await nextTick();
    expect(kit.ids()).not.toContain('m1000');
    expect(kit.ids()).toHaveLength(MESSAGE_WINDOW_MAX_ROWS);
    kit.focused.value = '';
    kit.focused.value = 'm1000';
    expect(kit.ids()).toContain('m1000');
  });
});
