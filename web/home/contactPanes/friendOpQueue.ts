import type { FriendApiService } from '../../contacts/services/friendApi';
import { StorageKeys } from '../../shell/storage/storageKeys';
import type { StorageKvStore } from '../../shell/storage/storageKv';

export type FriendOp = 'friend_delete' | 'friend_block' | 'friend_unblock' | 'friend_remark';

/** One backend friend change that failed and waits for the next replay. */
export interface FriendOpEntry {
  op: string;
  id: string;
  payload: Record<string, unknown>;
  ts: number;
}

export const FRIEND_OP_QUEUE_KEY_PREFIX = 'friend_biz_sync_queue_v1_';
export const MAX_QUEUED_FRIEND_OPS = 200;

export interface FriendOpQueueDeps {
  storage: Pick<StorageKvStore, 'get' | 'set'>;
  api: Pick<FriendApiService, 'deleteFriend' | 'block' | 'unblock' | 'updateRemark'>;
  now?: () => number;
}

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function sameEntry(a: FriendOpEntry, b: FriendOpEntry): boolean {
  return a.op === b.op && a.id === b.id && a.ts === b.ts;
}

/** Block and unblock of one friend undo each other, so the later one makes the earlier moot. */
function supersedes(newer: { op: string; id: string }, older: FriendOpEntry): boolean {
  if (newer.id !== older.id) return false;
  if (newer.op === older.op) return true;
  const pair = new Set([newer.op, older.op]);
  return pair.has('friend_block') && pair.has('friend_unblock');
}

/**
 * The business backend's half of friend changes, made best-effort: each change is sent at once and,
 * when that fails, queued per signed-in user and replayed (oldest first) at the next mount.
 */
export function createFriendOpQueue(deps: FriendOpQueueDeps) {
  const now = deps.now ?? (() => Date.now());
  let flushing = false;

  function storageKey(): string {
    const owner = [deps.storage.get(StorageKeys.activeUserId), deps.storage.get(StorageKeys.imUserId)].map((value) => (value ?? '').trim()).find((value) => value !== '');
    return FRIEND_OP_QUEUE_KEY_PREFIX + (owner ?? 'anonymous');
  }

  // Operations are the signed-in user's: code that awaits keeps the key it started with, so that
  // an answer arriving after another account signed in lands in the queue it came from.
  function read(key = storageKey()): FriendOpEntry[] {
    const text = deps.storage.get(key);
    if (!text) return [];
    let parsed: unknown;
    try {
      parsed = JSON.parse(text);
    } catch {
      return [];
    }
    if (!Array.isArray(parsed)) return [];
    return parsed.filter(isPlainObject).flatMap((item) => {
      const id = item['id'] === undefined || item['id'] === null ? '' : String(item['id']).trim();
      if (id === '') return [];
      const ts = Number(item['ts']);
      return [{ op: String(item['op'] ?? ''), id, payload: isPlainObject(item['payload']) ? item['payload'] : {}, ts: item['ts'] === undefined || Number.isNaN(ts) ? now() : ts }];
    });
  }

  function write(entries: FriendOpEntry[], key: string): void {
    deps.storage.set(key, JSON.stringify(entries.slice(0, MAX_QUEUED_FRIEND_OPS)));
  }

  function enqueue(op: FriendOp, userId: string, payload: Record<string, unknown> = {}, key = storageKey()): void {
    const id = userId.trim();
    if (id === '') return;
    const rest = read(key).filter((entry) => !supersedes({ op, id }, entry));
    write([{ op, id, payload, ts: now() }, ...rest], key);
  }

  /** A change that reached the backend makes queued ones it supersedes stale: they must not replay over it. */
  function settle(op: FriendOp, userId: string, key: string): void {
    const id = userId.trim();
    const queued = read(key);
    const rest = queued.filter((entry) => !supersedes({ op, id }, entry));
    if (rest.length !== queued.length) write(rest, key);
  }

  async function runOrEnqueue(op: FriendOp, userId: string, call: () => Promise<void>, payload: Record<string, unknown> = {}): Promise<void> {
    const key = storageKey();
    try {
      await call();
      settle(op, userId, key);
    } catch {
      enqueue(op, userId, payload, key);
    }
  }

  async function replay(entry: FriendOpEntry): Promise<void> {
    switch (entry.op) {
      case 'friend_delete':
        return deps.api.deleteFriend(entry.id);
      case 'friend_block':
        return deps.api.block(entry.id);
      case 'friend_unblock':
        return deps.api.unblock(entry.id);
      case 'friend_remark': {
        const remark = entry.payload['remark'];
        return deps.api.updateRemark(entry.id, remark === undefined || remark === null ? '' : String(remark));
      }
      default:
        return undefined;
    }
  }

  async function flush(): Promise<void> {
    if (flushing) return;
    flushing = true;
    const key = storageKey();
    try {
      const snapshot = read(key);
      const failed: FriendOpEntry[] = [];
      // Stored newest first; the backend must see the changes in the order they were made.
      const oldestFirst = [...snapshot].reverse();
      for (const [index, entry] of oldestFirst.entries()) {
        // Signed out or another account in: the rest waits for its own user's next sign-in, never
        // sent on another's.
        if (storageKey() !== key) {
          failed.unshift(...oldestFirst.slice(index).reverse());
          break;
        }
        try {
          await replay(entry);
        } catch {
          failed.unshift(entry);
        }
      }
      const queuedMeanwhile = read(key).filter((entry) => !snapshot.some((old) => sameEntry(old, entry)));
      const stillDue = failed.filter((entry) => !queuedMeanwhile.some((newer) => supersedes(newer, entry)));
      write([...queuedMeanwhile, ...stillDue], key);
    } finally {
      flushing = false;
    }
  }

  return {
    enqueue: (op: FriendOp, userId: string, payload: Record<string, unknown> = {}) => enqueue(op, userId, payload),
    flush,
    read: () => read(),
    runOrEnqueueDelete: (userId: string) => runOrEnqueue('friend_delete', userId, () => deps.api.deleteFriend(userId)),
    runOrEnqueueBlock: (userId: string) => runOrEnqueue('friend_block', userId, () => deps.api.block(userId)),
    runOrEnqueueUnblock: (userId: string) => runOrEnqueue('friend_unblock', userId, () => deps.api.unblock(userId)),
    runOrEnqueueRemark: (userId: string, remark: string) => runOrEnqueue('friend_remark', userId, () => deps.api.updateRemark(userId, remark), { remark }),
  };
}

export type FriendOpQueue = ReturnType<typeof createFriendOpQueue>;
