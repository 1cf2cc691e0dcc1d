// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { groupAvatarLayout, groupAvatarLetters } from './groupAvatar';

describe('group avatar layout', () => {
  it.each([
    ['one title: a single tile', ['alice'], 240, [[19, 19, 202, 202, 'A']], 77],
    ['two titles: two tiles side by side', ['alice', 'bob'], 240, [[19, 19, 97, 202, 'A'], [123, 19, 97, 202, 'B']], 37],
    ['three titles: a grid whose fourth tile shows 群', ['我', 'bob', 'carol'], 240, [[19, 19, 97, 97, '我'], [123, 19, 97, 97, 'B'], [19, 123, 97, 97, 'C'], [123, 123, 97, 97, '群']], 37],
    ['the smallest side', ['a', 'b', 'c', 'd', 'e'], 100, [[13, 13, 64, 64, 'A'], [83, 13, 64, 64, 'B'], [13, 83, 64, 64, 'C'], [83, 83, 64, 64, 'D']], 28],
  ])('%s', (_case, titles, size, tiles, fontPx) => {
    const layout = groupAvatarLayout({ titles, size });
    expect(layout.tiles.map((tile) => [tile.x, tile.y, tile.width, tile.height, tile.letter])).toEqual(tiles);
    expect(layout.fontPx).toBe(fontPx);
  });

  it('uses the palette by tile and the rounded corners of the side', () => {
    const layout = groupAvatarLayout({ titles: ['a', 'b', 'c', 'd'], size: 240 });
    expect(layout.tiles.map((tile) => tile.background)).toEqual(['#FDE68A', '#BFDBFE', '#A7F3D0', '#FBCFE8']);
    expect(layout.radius).toBe(26);
    expect(groupAvatarLayout({ titles: [], size: Number.NaN })).toMatchObject({ side: 240, radius: 26 });
    expect(groupAvatarLayout({ titles: [], size: 160 }).radius).toBe(18);
  });

  it('takes the first character of each non-blank title, "群聊" without any', () => {
    expect(groupAvatarLetters([' ', 'émile', '😀x', 'b'])).toEqual(['É', '😀', 'B']);
    expect(groupAvatarLetters(['  '])).toEqual(['群']);
  });
});
