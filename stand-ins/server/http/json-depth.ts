/**
 * Saving the state writes every accepted value with JSON.stringify, which recurses and throws on
 * values nested a few thousand levels deep. Nothing the client sends comes near this depth.
 */
export const MAX_JSON_DEPTH = 32;

/** True when arrays and objects in the value nest deeper than the limit; walks without recursion. */
export function nestsDeeperThan(value: unknown, limit = MAX_JSON_DEPTH): boolean {
  const pending: [unknown, number][] = [[value, 0]];
  while (pending.length > 0) {
    const [current, depth] = pending.pop()!;
    if (typeof current !== 'object' || current === null) continue;
    if (depth + 1 > limit) return true;
    for (const child of Object.values(current)) pending.push([child, depth + 1]);
  }
  return false;
}
