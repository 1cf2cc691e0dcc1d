import { randomInt } from 'node:crypto';
import type { Clock } from '../../cloud/clock.js';

export type CodeChannel = 'email' | 'sms';
export type CodePurpose = 'login' | 'register' | 'forgot';

export const CODE_TTL_MS = 5 * 60 * 1000;
/** One code a minute per address, as the views' countdowns expect. */
export const CODE_RESEND_MS = 60 * 1000;
/** Wrong answers a code survives; the next wrong one spends it. */
export const CODE_MAX_WRONG_TRIES = 5;
/** Codes kept at most; the oldest go first (register codes may go to any address). */
const MAX_LIVE_CODES = 10_000;

export interface SentCode {
  channel: CodeChannel;
  target: string;
  purpose: CodePurpose;
  code: string;
  expiresAt: number;
}

interface LiveCode extends SentCode {
  wrongTries: number;
}

function addressOf(channel: CodeChannel, target: string): string {
  return `${channel}:${target}`;
}

/**
 * The stand-in's outbox of one-time codes: nothing is mailed; a code is shown on the console
 * and through the control endpoint. Only the newest code of an address counts, it is checked
 * once, and a few wrong answers spend it.
 */
export class CodeOutbox {
  private readonly live: LiveCode[] = [];
  private readonly lastSentAt = new Map<string, number>();

  constructor(
    private readonly clock: Clock,
    private readonly announce: (line: string) => void,
  ) {}

  /** A new code for the address, replacing its earlier one; null when the last was sent under a minute ago. */
  send(channel: CodeChannel, target: string, purpose: CodePurpose): SentCode | null {
    const now = this.clock.now();
    this.prune(now);
    const address = addressOf(channel, target);
    if (this.lastSentAt.has(address)) return null;
    this.lastSentAt.set(address, now);
    this.remove((candidate) => candidate.channel === channel && candidate.target === target);
    const code: LiveCode = {
      channel,
      target,
      purpose,
      code: String(randomInt(0, 1_000_000)).padStart(6, '0'),
      expiresAt: now + CODE_TTL_MS,
      wrongTries: 0,
    };
    this.live.push(code);
    if (this.live.length > MAX_LIVE_CODES) this.live.shift();
    this.announce(`[stand-in] ${channel} code for ${target} (${purpose}): ${code.code}`);
    return this.view(code);
  }

  last(): SentCode | null {
    const code = this.live.at(-1);
    return code ? this.view(code) : null;
  }

  /** True when the answer is the fresh code sent to the address for the purpose; it is used up. */
  consume(channel: CodeChannel, target: string, purpose: CodePurpose, answer: string): boolean {
    const code = this.live.find((candidate) => candidate.channel === channel && candidate.target === target);
    if (!code || code.purpose !== purpose || code.expiresAt <= this.clock.now()) return false;
    if (code.code === answer) {
      this.remove((candidate) => candidate === code);
      return true;
    }
    code.wrongTries += 1;
    if (code.wrongTries >= CODE_MAX_WRONG_TRIES) this.remove((candidate) => candidate === code);
    return false;
  }

  clear(): void {
    this.live.length = 0;
    this.lastSentAt.clear();
  }

  private prune(now: number): void {
    this.remove((candidate) => candidate.expiresAt <= now);
    // Entries go in in time order, so the stale ones are at the front.
    for (const [address, sentAt] of this.lastSentAt) {
      if (sentAt + CODE_RESEND_MS > now) break;
      this.lastSentAt.delete(address);
    }
  }

  private remove(matches: (code: LiveCode) => boolean): void {
    for (let i = this.live.length - 1; i >= 0; i -= 1) if (matches(this.live[i]!)) this.live.splice(i, 1);
  }

  private view(code: LiveCode): SentCode {
    return { channel: code.channel, target: code.target, purpose: code.purpose, code: code.code, expiresAt: code.expiresAt };
  }
}
