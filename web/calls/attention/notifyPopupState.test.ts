// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { MemoryStorage } from '../../test-support/memoryStorage';
import { NOTIFY_POPUP_STATE_KEY, notifyPopupHeight, placeNotifyPopup, readNotifyPopupState, writeNotifyPopupState, buildNotifyPopupState } from './notifyPopupState';

const WORK_AREA = { x: 0, y: 0, width: 1920, height: 1040 };

describe('the attention pop-up state', () => {
  it.each([
    [0, 132],
    [1, 132],
    [2, 204],
    [3, 276],
    [4, 348],
    [5, 348],
  ])('is %i rows tall as %i pixels', (rows, height) => {
    expect(notifyPopupHeight(rows)).toBe(height);
  });

  it.each([
    ['without a tray icon', 1, 2, null, { x: 1598, y: 822 }],
    ['above the tray icon', 1, 2, { x: 1800, y: 1045, width: 24, height: 24 }, { x: 1598, y: 831 }],
    ['centred on an icon away from the edge', 1, 1, { x: 900, y: 1045, width: 24, height: 24 }, { x: 758, y: 903 }],
    ['below an icon at the top of the screen', 1, 1, { x: 900, y: 0, width: 24, height: 24 }, { x: 758, y: 34 }],
    ['21 pixels inside the edges at scale 1.5', 1.5, 1, null, { x: 1920 - 462 - 21, y: 1040 - 198 - 21 }],
  ])('is placed %s', (_case, scale, rows, anchor, expected) => {
    expect(placeNotifyPopup(WORK_AREA, scale, rows, anchor)).toEqual(expected);
  });

  it('reads a stored copy leniently: counts at least 1, unknown kinds as messages, entries without an id dropped', () => {
    const storage = new MemoryStorage();
    storage.setItem(
      NOTIFY_POPUP_STATE_KEY,
      JSON.stringify({
        items: [{ conversationId: ' C2Cbob ', title: ' Bob ', kind: 'weird', targetType: 'x' }, { title: 'no id' }, 'text', { conversationId: 'friend-application::a::1', kind: 'friend-application', targetType: 'contact-panel', targetValue: 'new-friends', unread: 3.9, timestamp: -5 }],
        totalCount: 'n',
        updatedAt: 7,
      }),
    );
    expect(readNotifyPopupState(storage)).toEqual({
      items: [
        { conversationId: 'C2Cbob', title: 'Bob', body: '', avatar: '', unread: 1, timestamp: 0, kind: 'message', targetType: 'conversation', targetValue: 'C2Cbob' },
        { conversationId: 'friend-application::a::1', title: '', body: '', avatar: '', unread: 3, timestamp: 0, kind: 'friend-application', targetType: 'contact-panel', targetValue: 'new-friends' },
      ],
      totalCount: 2,
      updatedAt: 7,
    });
    storage.setItem(NOTIFY_POPUP_STATE_KEY, '{broken');
    expect(readNotifyPopupState(storage)).toEqual({ items: [], totalCount: 0, updatedAt: 0 });
  });

  it('removes the stored copy when nothing is pending', () => {
    const storage = new MemoryStorage();
    const entry = { conversationId: 'C2Cbob', title: 'Bob', body: '', avatar: '', unread: 150, timestamp: 1, kind: 'message' as const, targetType: 'conversation' as const, targetValue: 'C2Cbob' };
    writeNotifyPopupState(storage, buildNotifyPopupState([entry], 9));
    expect(readNotifyPopupState(storage).totalCount).toBe(150);
    writeNotifyPopupState(storage, buildNotifyPopupState([], 9));
    expect(storage.getItem(NOTIFY_POPUP_STATE_KEY)).toBeNull();
  });
});
