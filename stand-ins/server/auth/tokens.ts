import { createHash, randomBytes } from 'node:crypto';
import type { Clock } from '../../cloud/clock.js';
import type { SessionRecord } from '../state/records.js';

export const ACCESS_TOKEN_TTL_MS = 2 * 60 * 60 * 1000;
export const REFRESH_TOKEN_TTL_MS = 30 * 24 * 60 * 60 * 1000;

export interface TokenPair {
  access_token: string;
  refresh_token: string;
  /** Seconds until the access token expires. */
  expire_in: number;
}

export type AccessCheck = { ok: true; session: SessionRecord } | { ok: false; reason: 'missing' | 'unknown' | 'expired' | 'client' };

function hashToken(token: string): string {
  return createHash('sha256').update(token).digest('hex');
}

function newToken(): string {
  return randomBytes(32).toString('base64url');
}

/** Access tokens with expiry and refresh tokens that rotate: each refresh token works once. */
export class TokenService {
  constructor(
    private readonly sessions: SessionRecord[],
    private readonly clock: Clock,
    private readonly changed: () => void,
  ) {}

  issue(userId: number, clientId: string): TokenPair {
    const pair = { access_token: newToken(), refresh_token: newToken(), expire_in: ACCESS_TOKEN_TTL_MS / 1000 };
    const now = this.clock.now();
    for (let i = this.sessions.length - 1; i >= 0; i -= 1) if (this.sessions[i]!.refreshExpiresAt <= now) this.sessions.splice(i, 1);
    this.sessions.push({
      userId,
      clientId,
      accessHash: hashToken(pair.access_token),
      refreshHash: hashToken(pair.refresh_token),
      accessExpiresAt: now + ACCESS_TOKEN_TTL_MS,
      refreshExpiresAt: now + REFRESH_TOKEN_TTL_MS,
    });
    this.changed();
    return pair;
  }

  checkAccess(accessToken: string, clientId: string): AccessCheck {
    if (accessToken === '') return { ok: false, reason: 'missing' };
    const session = this.sessions.find((candidate) => candidate.accessHash === hashToken(accessToken));
    if (!session) return { ok: false, reason: 'unknown' };
    if (session.accessExpiresAt <= this.clock.now()) return { ok: false, reason: 'expired' };
    if (session.clientId !== clientId) return { ok: false, reason: 'client' };
    return { ok: true, session };
  }

  /** A new pair for a valid refresh token of the same client; the old refresh token stops working. */
  refresh(refreshToken: string, clientId: string): TokenPair | null {
    const index = this.sessions.findIndex((candidate) => candidate.refreshHash === hashToken(refreshToken));
    const session = this.sessions[index];
    if (!session || session.clientId !== clientId || session.refreshExpiresAt <= this.clock.now()) return null;
    this.sessions.splice(index, 1);
    return this.issue(session.userId, session.clientId);
  }

  /** Ends the sign-in that holds either token. */
  revoke(tokens: { accessToken?: string; refreshToken?: string }): void {
    const hashes = [tokens.accessToken, tokens.refreshToken].filter((t): t is string => !!t).map(hashToken);
    const before = this.sessions.length;
    for (let i = this.sessions.length - 1; i >= 0; i -= 1) {
      const session = this.sessions[i]!;
      if (hashes.includes(session.accessHash) || hashes.includes(session.refreshHash)) this.sessions.splice(i, 1);
    }
    if (this.sessions.length !== before) this.changed();
  }

  revokeUser(userId: number): void {
    for (let i = this.sessions.length - 1; i >= 0; i -= 1) if (this.sessions[i]!.userId === userId) this.sessions.splice(i, 1);
    this.changed();
  }

  /** Lets every access token expire now; refresh tokens keep working. */
  expireAccessTokens(): void {
    const now = this.clock.now();
    for (const session of this.sessions) session.accessExpiresAt = Math.min(session.accessExpiresAt, now);
    this.changed();
  }
}
