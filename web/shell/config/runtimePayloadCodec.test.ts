// @vitest-environment node
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { describe, expect, it } from 'vitest';
import compiledPayload from 'virtual:velm-runtime-payload';
import { decodeRuntimePayload, encodeRuntimePayload } from './runtimePayloadCodec';

const demoText = readFileSync(resolve(__dirname, '../../../config/runtime-config/demo.json'), 'utf8');

// The native generator scrambles the same file with the same definition; its own test checks that side.
describe('runtime payload codec', () => {
  it('decodes a scrambled demo configuration back to the file text', () => {
    expect(decodeRuntimePayload(encodeRuntimePayload(demoText))).toBe(demoText);
  });

  it('compiles the demo configuration into the browser build', () => {
    expect(JSON.parse(decodeRuntimePayload(compiledPayload))).toEqual(JSON.parse(demoText));
  });

  it('round-trips non-ASCII text and positions past the table length', () => {
    const text = JSON.stringify({ name: '线路'.repeat(40), pad: 'x'.repeat(300) });
    expect(decodeRuntimePayload(`  ${encodeRuntimePayload(text)}\n`)).toBe(text);
  });

  it.each([
    ['odd length', 'QmZ', 'Invalid runtime secret payload length'],
    ['symbol outside the alphabet', 'Qm!!', 'Invalid runtime secret payload alphabet'],
  ])('rejects a text of %s', (_name, text, message) => {
    expect(() => decodeRuntimePayload(text)).toThrow(message);
  });

  it('gives an empty text for an empty payload, which then fails as JSON', () => {
    expect(decodeRuntimePayload('   ')).toBe('');
  });
});
