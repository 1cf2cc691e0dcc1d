import scramble from '../../../config/runtime-config/scramble.json' with { type: 'json' };

// One definition shared with the native generator: byte i of the UTF-8 JSON text is XOR'd with
// table[i mod n] and with (i & 0xff), then written as two alphabet symbols, high nibble first.
const { alphabet, table } = scramble as { alphabet: string; table: number[] };

function mix(byte: number, position: number): number {
  return byte ^ (table[position % table.length] ?? 0) ^ (position & 0xff);
}

export function decodeRuntimePayload(text: string): string {
  const symbols = text.trim();
  if (symbols.length % 2 !== 0) throw new Error('Invalid runtime secret payload length');
  const bytes = new Uint8Array(symbols.length / 2);
  for (let index = 0; index < bytes.length; index += 1) {
    const high = alphabet.indexOf(symbols.charAt(index * 2));
    const low = alphabet.indexOf(symbols.charAt(index * 2 + 1));
    if (high < 0 || low < 0) throw new Error('Invalid runtime secret payload alphabet');
    bytes[index] = mix((high << 4) | low, index);
  }
  return new TextDecoder().decode(bytes);
}

/** The build's side of the scheme: the browser build compiles in the text this produces. */
export function encodeRuntimePayload(jsonText: string): string {
  const bytes = new TextEncoder().encode(jsonText);
  let symbols = '';
  bytes.forEach((byte, index) => {
    const mixed = mix(byte, index);
    symbols += alphabet.charAt(mixed >> 4) + alphabet.charAt(mixed & 0x0f);
  });
  return symbols;
}
