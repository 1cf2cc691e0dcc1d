import { bodyRecord, bodyText, queryText, type RequestContext } from '../http/context.js';
import { ok } from '../http/envelope.js';
import { envelopeReply, RouteRefusal } from '../http/reply.js';
import type { UserRecord } from '../state/records.js';
import { nextSocialId, socialRegistryOf, type FavoriteEntry } from '../state/social-registry.js';
import type { StandInWorld } from '../world.js';
import type { Route } from './route.js';

const MEDIA_KINDS = [3, 4, 5, 6];
const KINDS = [1, ...MEDIA_KINDS, 7];
const MAX_PAGE_SIZE = 100;

function signedInUser(context: RequestContext): UserRecord {
  if (!context.user) throw new RouteRefusal('未登录', 401, 401);
  return context.user;
}

function numberOrNull(value: unknown): number | null {
  if (value === null || value === undefined || value === '') return null;
  const number = Number(value);
  return Number.isFinite(number) ? number : null;
}

function isWebAddress(address: string): boolean {
  return /^https?:\/\//i.test(address);
}

/**
 * The stand-in "copies" media by keeping the chat service's address: an address of the web is
 * transferred, anything else fails with a reason, as the backend does for a source it cannot read.
 */
function transfer(entry: FavoriteEntry): void {
  if (!MEDIA_KINDS.includes(entry.elemType)) return;
  if (isWebAddress(entry.originMediaUrl)) {
    entry.transferStatus = '1';
    entry.transferFailReason = '';
    entry.mediaUrl = entry.originMediaUrl;
    entry.coverUrl = entry.originCoverUrl;
  } else {
    entry.transferStatus = '2';
    entry.transferFailReason = '源文件地址无效';
  }
}

function add(context: RequestContext, world: StandInWorld) {
  const user = signedInUser(context);
  const body = bodyRecord(context);
  const elemType = Math.trunc(Number(body['elemType']));
  if (!KINDS.includes(elemType)) throw new RouteRefusal('不支持的收藏类型');
  const msgKey = bodyText(context, 'msgKey');
  if (msgKey === '') throw new RouteRefusal('消息标识缺失');
  const registry = socialRegistryOf(world.state);
  const existing = registry.favorites.find((entry) => entry.ownerUserId === user.userId && entry.msgKey === msgKey);
  if (existing) return envelopeReply(ok({ id: existing.id, duplicated: true }));
  const entry: FavoriteEntry = {
    id: nextSocialId(registry),
    ownerUserId: user.userId,
    conversationId: bodyText(context, 'conversationId'),
    msgKey,
    elemType,
    fromUserId: bodyText(context, 'fromUserId'),
    fromName: bodyText(context, 'fromName'),
    fromAvatar: bodyText(context, 'fromAvatar'),
    msgTime: Math.trunc(Number(body['msgTime']) || 0),
    summary: bodyText(context, 'summary'),
    textContent: bodyText(context, 'textContent'),
    locationDesc: bodyText(context, 'locationDesc'),
    latitude: numberOrNull(body['latitude']),
    longitude: numberOrNull(body['longitude']),
    fileName: bodyText(context, 'fileName'),
    fileSize: numberOrNull(body['fileSize']),
    duration: numberOrNull(body['duration']),
    originMediaUrl: bodyText(context, 'originMediaUrl'),
    originCoverUrl: bodyText(context, 'originCoverUrl'),
    mediaUrl: '',
    coverUrl: '',
    transferStatus: '',
    transferFailReason: '',
    createTime: world.now(),
  };
  transfer(entry);
  registry.favorites.unshift(entry);
  world.changed();
  return envelopeReply(ok({ id: entry.id, duplicated: false }, '收藏成功'));
}

function matches(entry: FavoriteEntry, keyword: string): boolean {
  if (keyword === '') return true;
  const wanted = keyword.toLowerCase();
  return [entry.summary, entry.textContent, entry.fileName, entry.locationDesc].some((text) => text.toLowerCase().includes(wanted));
}

function rowOf(entry: FavoriteEntry): Record<string, unknown> {
  const { ownerUserId: _owner, createTime, ...row } = entry;
  return { ...row, mediaOssId: '', coverOssId: '', title: '', createTime: new Date(createTime).toISOString() };
}

function page(context: RequestContext, world: StandInWorld) {
  const user = signedInUser(context);
  const pageNum = Math.max(1, Number.parseInt(queryText(context, 'pageNum'), 10) || 1);
  const pageSize = Math.min(MAX_PAGE_SIZE, Math.max(1, Number.parseInt(queryText(context, 'pageSize'), 10) || 20));
  const elemType = queryText(context, 'elemType');
  const keyword = queryText(context, 'keyword');
  const mine = socialRegistryOf(world.state).favorites.filter(
    (entry) => entry.ownerUserId === user.userId && (elemType === '' || String(entry.elemType) === elemType) && matches(entry, keyword),
  );
  const rows = mine.slice((pageNum - 1) * pageSize, pageNum * pageSize).map(rowOf);
  return envelopeReply(ok({ rows, total: mine.length }));
}

function ownFavorite(context: RequestContext, world: StandInWorld, suffix: string): FavoriteEntry {
  const user = signedInUser(context);
  const id = decodeURIComponent(context.pathname.slice('/app/favorite/'.length, suffix === '' ? undefined : -suffix.length)).trim();
  const entry = socialRegistryOf(world.state).favorites.find((candidate) => candidate.id === id && candidate.ownerUserId === user.userId);
  if (!entry) throw new RouteRefusal('收藏不存在');
  return entry;
}

function remove(context: RequestContext, world: StandInWorld) {
  const entry = ownFavorite(context, world, '');
  const registry = socialRegistryOf(world.state);
  registry.favorites = registry.favorites.filter((candidate) => candidate !== entry);
  world.changed();
  return envelopeReply(ok());
}

function retryTransfer(context: RequestContext, world: StandInWorld) {
  const entry = ownFavorite(context, world, '/retryTransfer');
  if (entry.transferStatus !== '2') throw new RouteRefusal('该收藏无需重试');
  transfer(entry);
  world.changed();
  return envelopeReply(ok());
}

export const favoriteRoutes: readonly Route[] = [
  { method: 'POST', path: '/app/favorite', access: 'user', handle: add },
  { method: 'GET', path: '/app/favorite/page', access: 'user', handle: page },
  { method: 'POST', path: '', pattern: /^\/app\/favorite\/[^/]+\/retryTransfer$/, access: 'user', handle: retryTransfer },
  { method: 'DELETE', path: '', pattern: /^\/app\/favorite\/(?!page$)[^/]+$/, access: 'user', handle: remove },
];

/** Lets a test turn a favorite's copy into a failed one, as a backend whose source went away. */
export function failFavoriteTransfer(world: StandInWorld, id: string, reason: string): boolean {
  const entry = socialRegistryOf(world.state).favorites.find((candidate) => candidate.id === id);
  if (!entry || !MEDIA_KINDS.includes(entry.elemType)) return false;
  entry.transferStatus = '2';
  entry.transferFailReason = reason;
  world.changed();
  return true;
}
