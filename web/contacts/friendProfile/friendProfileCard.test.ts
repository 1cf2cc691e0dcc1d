// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { placeholderCoverUrl, placeProfileCard, premiumClass, primaryActionLabel, profileTags, type PlacementInput } from './friendProfileCard';

describe('primaryActionLabel', () => {
  it.each([
    [{ isFriend: true, isBlocked: false, hasIncomingRequest: true, outgoingRequestPending: false }, '发送消息'],
    [{ isFriend: false, isBlocked: true, hasIncomingRequest: true, outgoingRequestPending: false }, '取消拉黑'],
    [{ isFriend: false, isBlocked: false, hasIncomingRequest: true, outgoingRequestPending: false }, '通过好友申请'],
    [{ isFriend: false, isBlocked: false, hasIncomingRequest: false, outgoingRequestPending: true }, '等待验证'],
    [{ isFriend: false, isBlocked: false, hasIncomingRequest: false, outgoingRequestPending: false }, '加为好友'],
  ])('%j reads %j', (facts, label) => {
    expect(primaryActionLabel(facts)).toBe(label);
  });
});

describe('card texts', () => {
  it('gives tags only for positive finite numbers and a region', () => {
    expect(profileTags({ userLevel: 0, vipLevel: Number.NaN, age: 0, region: ' 浙江 杭州 ' })).toEqual([{ kind: 'region', text: '浙江 杭州' }]);
    expect(profileTags({ userLevel: 3, vipLevel: 2, age: 20 }).map((tag) => tag.text)).toEqual(['Lv.3', 'VIP 2', '20岁']);
  });

  it.each([
    ['s', 'premium-s'],
    ['B', 'premium-b'],
    ['X', 'premium-default'],
    [undefined, 'premium-default'],
  ])('premium %j is %j', (level, style) => {
    expect(premiumClass(level)).toBe(style);
  });

  it('seeds the placeholder cover with a stable hash, never the id itself', () => {
    const first = placeholderCoverUrl('https://img.test/', { userId: '10002' });
    expect(first).toBe(placeholderCoverUrl('https://img.test', { userId: '10002' }));
    expect(first).toMatch(/^https:\/\/img\.test\/960\/640\?seed=[0-9a-f]{24}$/);
    expect(first).not.toContain('10002');
    expect(placeholderCoverUrl('https://img.test', { userId: '10003' })).not.toBe(first);
    expect(placeholderCoverUrl('https://img.test', {})).toBe(placeholderCoverUrl('https://img.test', { name: 'friend-profile' }));
    expect(placeholderCoverUrl('', { userId: '10002' })).toBe('');
  });
});

describe('placeProfileCard', () => {
  const base: PlacementInput = {
    anchor: { top: 200, left: 100, right: 140, bottom: 240, height: 40 },
    windowWidth: 1280,
    windowHeight: 800,
    cardWidth: 320,
    cardHeight: 400,
    preferred: 'right',
    topBoundaryTop: null,
    bottomBoundaryBottom: null,
  };

  it.each([
    ['room on the right', {}, 'right', 152],
    ['an anchor near the right edge', { anchor: { top: 200, left: 1100, right: 1140, bottom: 240, height: 40 } }, 'left', 768],
    ['left preferred without room on the left', { preferred: 'left' as const }, 'right', 152],
  ])('with %s opens on the %s', (_case, change, side, left) => {
    const placement = placeProfileCard({ ...base, ...change });
    expect([placement.side, placement.left]).toEqual([side, left]);
  });

  it('keeps at least 260 pixels of height in a short window and the arrow inside the card', () => {
    const placement = placeProfileCard({ ...base, windowHeight: 200, cardHeight: 900 });
    expect(placement.maxHeight).toBe(260);
    expect(placement.top).toBe(24);
    expect(placement.arrowTop).toBeGreaterThanOrEqual(18);
    expect(placement.arrowTop).toBeLessThanOrEqual(260 - 26);
  });
});
