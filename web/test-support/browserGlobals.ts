// Each test file runs in a VM context of its own, whose simulated browser window lacks some of
// what a browser has: the web streams (Node's own, which its fetch Response reads) and the
// subtle part of Web Crypto.
import { webcrypto } from 'node:crypto';
import { ReadableStream } from 'node:stream/web';

globalThis.ReadableStream ??= ReadableStream as typeof globalThis.ReadableStream;
if (globalThis.crypto?.subtle === undefined) {
  Object.defineProperty(globalThis, 'crypto', { value: webcrypto, configurable: true });
}
