// Integer literals of 16 digits and more lose digits as JavaScript numbers. Before parsing, they
// are turned into texts, so that ids the client sends as exact integers arrive whole.
const STRING_OR_LONG_INTEGER = /"(?:[^"\\]|\\.)*"|(-?\d{16,})(?![.eE\d])/g;

export function parseJsonKeepingLongIntegers(text: string): unknown {
  return JSON.parse(text.replace(STRING_OR_LONG_INTEGER, (match, digits: string | undefined) => (digits === undefined ? match : `"${digits}"`)));
}
