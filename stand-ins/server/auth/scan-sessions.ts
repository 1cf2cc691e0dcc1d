import { randomBytes, randomUUID, timingSafeEqual } from 'node:crypto';
import type { Clock } from '../../cloud/clock.js';

export const SCAN_SESSION_TTL_MS = 2 * 60 * 1000;
/** How long an ended session still answers its poller, so the desktop learns how it ended. */
const ENDED_SESSION_KEPT_MS = SCAN_SESSION_TTL_MS;
/** Sessions kept at most; anyone may open them, so the oldest go first. */
const MAX_LIVE_SESSIONS = 10_000;

export type ScanStatus = 'created' | 'confirmed' | 'cancelled' | 'expired' | 'consumed';

export interface ScanSession {
  sid: string;
  secret: string;
  clientType: string;
  clientName: string;
  status: ScanStatus;
  confirmedUserId: number | null;
  expireAt: number;
}

function sameSecret(a: string, b: string): boolean {
  const left = Buffer.from(a);
  const right = Buffer.from(b);
  return left.length === right.length && timingSafeEqual(left, right);
}

/** QR sign-in sessions: the desktop polls with its secret; the phone (here the control endpoint) confirms. */
export class ScanSessions {
  private readonly sessions = new Map<string, ScanSession>();

  constructor(private readonly clock: Clock) {}

  create(clientType: string, clientName: string): ScanSession {
    this.prune();
    const session: ScanSession = {
      sid: randomUUID(),
      secret: randomBytes(24).toString('base64url'),
      clientType,
      clientName,
      status: 'created',
      confirmedUserId: null,
      expireAt: this.clock.now() + SCAN_SESSION_TTL_MS,
    };
    this.sessions.set(session.sid, session);
    return session;
  }

  /** The session when the secret is its own, with its expiry applied. */
  open(sid: unknown, secret: unknown): ScanSession | null {
    if (typeof sid !== 'string' || typeof secret !== 'string') return null;
    const session = this.sessions.get(sid);
    if (!session || !sameSecret(session.secret, secret)) return null;
    return this.withExpiry(session);
  }

  /** What the phone side does, by session id only. */
  settle(sid: string, outcome: 'confirm' | 'cancel' | 'expire', userId: number | null): ScanSession | null {
    const found = this.sessions.get(sid);
    const session = found ? this.withExpiry(found) : null;
    if (!session) return null;
    if (outcome === 'expire') {
      session.status = 'expired';
      session.expireAt = Math.min(session.expireAt, this.clock.now());
    } else if (session.status === 'created') {
      session.status = outcome === 'confirm' ? 'confirmed' : 'cancelled';
      session.confirmedUserId = outcome === 'confirm' ? userId : null;
    }
    return session;
  }

  latest(): ScanSession | null {
    return [...this.sessions.values()].at(-1) ?? null;
  }

  clear(): void {
    this.sessions.clear();
  }

  private prune(): void {
    const now = this.clock.now();
    for (const [sid, session] of this.sessions) {
      if (session.expireAt + ENDED_SESSION_KEPT_MS <= now) this.sessions.delete(sid);
    }
    for (const sid of this.sessions.keys()) {
      if (this.sessions.size < MAX_LIVE_SESSIONS) break;
      this.sessions.delete(sid);
    }
  }

  private withExpiry(session: ScanSession): ScanSession {
    if (session.expireAt <= this.clock.now() && session.status === 'created') {
      session.status = 'expired';
    }
    return session;
  }
}
