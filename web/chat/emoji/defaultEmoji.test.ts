import { afterEach, describe, expect, it, vi } from 'vitest';
import { StorageKv } from '../../shell/storage/storageKv';
import {
  encodeDefaultEmojiToken,
  loadDefaultEmojiIndex,
  parseDefaultEmojiIndex,
  pushRecentDefaultEmoji,
  readRecentDefaultEmojis,
  resetDefaultEmojiIndexForTests,
  splitEmojiTokens,
} from './defaultEmoji';

afterEach(() => {
  localStorage.clear();
  resetDefaultEmojiIndexForTests();
  vi.unstubAllGlobals();
});

describe('default emoji tokens', () => {
  it.each<[string, { type: string; value: string }[]]>([
    ['a[e:001][e:002]b', [{ type: 'text', value: 'a' }, { type: 'emoji', value: '001' }, { type: 'emoji', value: '002' }, { type: 'text', value: 'b' }]],
    ['[e:ab-c]', [{ type: 'text', value: '[e:ab-c]' }]],
    ['[e:]', [{ type: 'text', value: '[e:]' }]],
    ['', [{ type: 'text', value: '' }]],
  ])('splits %j', (text, parts) => {
    expect(splitEmojiTokens(text)).toEqual(parts);
  });

  it('encodes trimmed names only', () => {
    expect(encodeDefaultEmojiToken('  007 ')).toBe('[e:007]');
    expect(encodeDefaultEmojiToken('  ')).toBe('');
  });

  it('reads names from the index and drops other entries', () => {
    expect(parseDefaultEmojiIndex(['assets/emoji_default/72-72/001.png', 'x.gif', 5, 'assets/emoji_default/72-72/0061.png'])).toEqual(['001', '0061']);
    expect(parseDefaultEmojiIndex({})).toEqual([]);
  });

  it('loads the index once per page and keeps a failed load empty', async () => {
    const fetchIndex = vi.fn(async () => new Response('boom', { status: 500 }));
    vi.stubGlobal('fetch', fetchIndex);
    const [first, second] = await Promise.all([loadDefaultEmojiIndex(), loadDefaultEmojiIndex()]);
    expect(first).toEqual([]);
    expect(second).toEqual([]);
    await loadDefaultEmojiIndex();
    expect(fetchIndex).toHaveBeenCalledTimes(1);
  });
});

describe('recent default emoji', () => {
  it('moves a repeated choice to the front and keeps at most 24', () => {
    StorageKv.set('active_user_id', 'u1');
    for (let i = 1; i <= 25; i += 1) pushRecentDefaultEmoji(String(i).padStart(3, '0'));
    const list = readRecentDefaultEmojis();
    expect(list).toHaveLength(24);
    expect(list[0]).toBe('025');
    expect(list).not.toContain('001');
    expect(pushRecentDefaultEmoji('010').slice(0, 2)).toEqual(['010', '025']);
    expect(readRecentDefaultEmojis().filter((name) => name === '010')).toHaveLength(1);
  });

  it('keeps one list per user and reads broken data as empty', () => {
    StorageKv.set('active_user_id', 'u1');
    pushRecentDefaultEmoji('001');
    StorageKv.set('active_user_id', ' ');
    expect(readRecentDefaultEmojis()).toEqual([]);
    StorageKv.set('recent_default_emoji_guest', '{not json');
    expect(readRecentDefaultEmojis()).toEqual([]);
    expect(pushRecentDefaultEmoji('002')).toEqual(['002']);
  });
});
