import { isPresent, toNumber, type SdkRecord } from './pickers';

/** The first value above 0 of the keys, read from the raw message first, then the merged source; not rounded. */
export function pickStableMessageNumber(raw: SdkRecord, merged: SdkRecord, keys: readonly string[]): number {
  for (const key of keys) {
    const value = toNumber(isPresent(raw[key]) ? raw[key] : merged[key]);
    if (Number.isFinite(value) && value > 0) return value;
  }
  return 0;
}
