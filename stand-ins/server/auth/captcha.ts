import { randomInt, randomUUID } from 'node:crypto';
import type { Clock } from '../../cloud/clock.js';
import { encodeGreyPng } from './png.js';

export const CAPTCHA_TTL_MS = 2 * 60 * 1000;
/** Captchas kept at most; anyone may ask for them, so the oldest go first. */
const MAX_LIVE_CAPTCHAS = 10_000;
const WIDTH = 120;
const HEIGHT = 40;
const SCALE = 4;

// 5 × 7 bitmaps of the digits, one row per entry, high bit on the left.
const DIGITS: Record<string, number[]> = {
  '0': [14, 17, 19, 21, 25, 17, 14],
  '1': [4, 12, 4, 4, 4, 4, 14],
  '2': [14, 17, 1, 2, 4, 8, 31],
  '3': [30, 1, 1, 14, 1, 1, 30],
  '4': [2, 6, 10, 18, 31, 2, 2],
  '5': [31, 16, 30, 1, 1, 17, 14],
  '6': [6, 8, 16, 30, 17, 17, 14],
  '7': [31, 1, 2, 4, 8, 8, 8],
  '8': [14, 17, 17, 14, 17, 17, 14],
  '9': [14, 17, 17, 15, 1, 2, 12],
};

export interface Captcha {
  uuid: string;
  code: string;
  /** Base64 of the PNG picture, without a data-address prefix. */
  img: string;
}

export function drawCaptcha(code: string): Buffer {
  const pixels = new Uint8Array(WIDTH * HEIGHT).fill(235);
  for (let i = 0; i < 120; i += 1) pixels[randomInt(0, pixels.length)] = randomInt(120, 200);
  [...code].forEach((digit, index) => {
    const rows = DIGITS[digit] ?? [];
    const left = 12 + index * 26 + randomInt(0, 4);
    const top = 4 + randomInt(0, 5);
    rows.forEach((bits, row) => {
      for (let column = 0; column < 5; column += 1) {
        if (!(bits & (1 << (4 - column)))) continue;
        for (let dy = 0; dy < SCALE; dy += 1) {
          for (let dx = 0; dx < SCALE; dx += 1) pixels[(top + row * SCALE + dy) * WIDTH + left + column * SCALE + dx] = 40;
        }
      }
    });
  });
  return encodeGreyPng(WIDTH, HEIGHT, pixels);
}

/** Picture captchas, each answered once. */
export class CaptchaBox {
  enabled = true;
  private readonly issued = new Map<string, { code: string; expiresAt: number }>();
  private latest: Captcha | null = null;

  constructor(private readonly clock: Clock) {}

  issue(): Captcha {
    const now = this.clock.now();
    // Issued in time order, so the expired ones and the oldest are at the front.
    for (const [uuid, entry] of this.issued) {
      if (entry.expiresAt > now && this.issued.size < MAX_LIVE_CAPTCHAS) break;
      this.issued.delete(uuid);
    }
    const code = String(randomInt(0, 10_000)).padStart(4, '0');
    const captcha = { uuid: randomUUID(), code, img: drawCaptcha(code).toString('base64') };
    this.issued.set(captcha.uuid, { code, expiresAt: now + CAPTCHA_TTL_MS });
    this.latest = captcha;
    return captcha;
  }

  last(): Captcha | null {
    return this.latest;
  }

  /** True when captchas are off, or the answer matches a fresh captcha; the captcha is used up either way. */
  check(uuid: unknown, answer: unknown): boolean {
    if (!this.enabled) return true;
    if (typeof uuid !== 'string' || typeof answer !== 'string') return false;
    const entry = this.issued.get(uuid);
    this.issued.delete(uuid);
    return entry !== undefined && entry.expiresAt > this.clock.now() && entry.code === answer.trim();
  }

  clear(): void {
    this.issued.clear();
    this.latest = null;
  }
}
