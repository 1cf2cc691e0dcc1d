import CryptoJS from 'crypto-js';

export interface ProfileCardFacts {
  isFriend: boolean;
  isBlocked: boolean;
  hasIncomingRequest: boolean;
  outgoingRequestPending: boolean;
}

export function primaryActionLabel(facts: ProfileCardFacts): string {
  if (facts.isFriend) return '发送消息';
  if (facts.isBlocked) return '取消拉黑';
  if (facts.hasIncomingRequest) return '通过好友申请';
  if (facts.outgoingRequestPending) return '等待验证';
  return '加为好友';
}

export interface ProfileTagInput {
  userLevel?: number | null;
  vipLevel?: number | null;
  age?: number | null;
  region?: string;
}

export interface ProfileTag {
  kind: 'level' | 'vip' | 'age' | 'region';
  text: string;
}

function positive(value: number | null | undefined): value is number {
  return typeof value === 'number' && Number.isFinite(value) && value > 0;
}

export function profileTags(input: ProfileTagInput): ProfileTag[] {
  const tags: ProfileTag[] = [];
  if (positive(input.userLevel)) tags.push({ kind: 'level', text: `Lv.${input.userLevel}` });
  if (positive(input.vipLevel)) tags.push({ kind: 'vip', text: `VIP ${input.vipLevel}` });
  if (positive(input.age)) tags.push({ kind: 'age', text: `${input.age}岁` });
  const region = (input.region ?? '').trim();
  if (region !== '') tags.push({ kind: 'region', text: region });
  return tags;
}

export function premiumClass(level: string | undefined): string {
  const upper = (level ?? '').trim().toUpperCase();
  return upper === 'S' || upper === 'A' || upper === 'B' ? `premium-${upper.toLowerCase()}` : 'premium-default';
}

/**
 * The placeholder cover of a card without one: the same picture for the same user, seeded with a
 * hash so that the outside service never learns who is being looked at.
 */
export function placeholderCoverUrl(baseUrl: string, seed: { userId?: string; name?: string }): string {
  const base = baseUrl.trim().replace(/\/+$/, '');
  if (base === '') return '';
  const source = seed.userId?.trim() || seed.name?.trim() || 'friend-profile';
  const hashed = CryptoJS.SHA256(`velm-cover:${source}`).toString(CryptoJS.enc.Hex).slice(0, 24);
  return `${base}/960/640?seed=${encodeURIComponent(hashed)}`;
}

export interface Rect {
  top: number;
  left: number;
  right: number;
  bottom: number;
  height: number;
}

export interface PlacementInput {
  anchor: Rect;
  windowWidth: number;
  windowHeight: number;
  cardWidth: number | null;
  cardHeight: number | null;
  preferred: 'left' | 'right';
  topBoundaryTop: number | null;
  bottomBoundaryBottom: number | null;
}

export interface Placement {
  side: 'left' | 'right';
  top: number;
  left: number;
  maxHeight: number;
  arrowTop: number;
}

const MARGIN = 12;
const GAP = 12;
const MIN_HEIGHT = 260;

/** Keeps a value between two limits; the upper one wins when they cross. */
function clamp(value: number, low: number, high: number): number {
  return Math.min(Math.max(value, low), high);
}

export function anchorOutOfView(anchor: Rect, windowWidth: number, windowHeight: number): boolean {
  return anchor.bottom < 0 || anchor.top > windowHeight || anchor.right < 0 || anchor.left > windowWidth;
}

export function placeProfileCard(input: PlacementInput): Placement {
  const width = input.cardWidth && input.cardWidth > 0 ? input.cardWidth : 320;
  const top = Math.max(MARGIN, (input.topBoundaryTop ?? MARGIN) + MARGIN);
  const bottom = Math.max(top + MIN_HEIGHT, (input.bottomBoundaryBottom ?? input.windowHeight - MARGIN) - MARGIN);
  const maxHeight = Math.max(MIN_HEIGHT, bottom - top);
  const height = Math.min(input.cardHeight && input.cardHeight > 0 ? input.cardHeight : maxHeight, maxHeight);
  const roomRight = input.windowWidth - input.anchor.right - GAP - MARGIN;
  const roomLeft = input.anchor.left - GAP - MARGIN;
  let side = input.preferred;
  if (side === 'right' && roomRight < width && roomLeft > roomRight) side = 'left';
  else if (side === 'left' && roomLeft < width && roomRight > roomLeft) side = 'right';
  const cardTop = clamp(input.anchor.top - 16, top, bottom - height);
  const rawLeft = side === 'right' ? input.anchor.right + GAP : input.anchor.left - GAP - width;
  const left = clamp(rawLeft, MARGIN, input.windowWidth - width - MARGIN);
  const arrowTop = clamp(input.anchor.top + input.anchor.height / 2 - cardTop - 8, 18, height - 26);
  return { side, top: cardTop, left, maxHeight, arrowTop };
}

export function profileGenderMark(gender: string): string {
  return gender === '男' ? '♂' : gender === '女' ? '♀' : '';
}
