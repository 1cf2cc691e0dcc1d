// Each test file runs in a VM context of its own, whose simulated browser window lacks some of
// what a browser has: the web streams (Node's own, which its fetch Response reads), the
// subtle part of Web Crypto, and the layout boxes of a text range (the composer scrolls its
// caret into view whenever it takes the focus).
import { webcrypto } from 'node:crypto';
import { ReadableStream } from 'node:stream/web';

globalThis.ReadableStream ??= ReadableStream as typeof globalThis.ReadableStream;
if (globalThis.crypto?.subtle === undefined) {
  Object.defineProperty(globalThis, 'crypto', { value: webcrypto, configurable: true });
}
if (typeof Range !== 'undefined') {
  Range.prototype.getBoundingClientRect ??= () => new DOMRect();
  Range.prototype.getClientRects ??= () => [] as unknown as DOMRectList;
}
