import { randomInt } from 'node:crypto';
import type { Clock } from '../../cloud/clock.js';

export type CodeChannel = 'email' | 'sms';
export type CodePurpose = 'login' | 'register' | 'forgot';

export const CODE_TTL_MS = 5 * 60 * 1000;

export interface SentCode {
  channel: CodeChannel;
  target: string;
  purpose: CodePurpose;
  code: string;
  expiresAt: number;
}

/**
 * The stand-in's outbox of one-time codes: nothing is mailed; a code is shown on the console
 * and through the control endpoint, and checked once.
 */
export class CodeOutbox {
  private readonly sent: SentCode[] = [];

  constructor(
    private readonly clock: Clock,
    private readonly announce: (line: string) => void,
  ) {}

  send(channel: CodeChannel, target: string, purpose: CodePurpose): SentCode {
    const code: SentCode = {
      channel,
      target,
      purpose,
      code: String(randomInt(0, 1_000_000)).padStart(6, '0'),
      expiresAt: this.clock.now() + CODE_TTL_MS,
    };
    this.sent.push(code);
    this.announce(`[stand-in] ${channel} code for ${target} (${purpose}): ${code.code}`);
    return code;
  }

  last(): SentCode | null {
    return this.sent.at(-1) ?? null;
  }

  /** True when the code was sent to the target for the purpose and is still fresh; it is used up. */
  consume(channel: CodeChannel, target: string, purpose: CodePurpose, code: string): boolean {
    const index = this.sent.findIndex(
      (candidate) =>
        candidate.channel === channel &&
        candidate.target === target &&
        candidate.purpose === purpose &&
        candidate.code === code &&
        candidate.expiresAt > this.clock.now(),
    );
    if (index < 0) return false;
    this.sent.splice(index, 1);
    return true;
  }

  clear(): void {
    this.sent.length = 0;
  }
}
