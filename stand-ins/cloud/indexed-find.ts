/**
 * `list.find((item) => keyOf(item) === key)` for lists that only grow or are replaced whole (the
 * cloud's accounts, groups and conversation states), through an index of each list kept until it
 * grows: signed in with a large group, a conversation list of 200 rows looked its peers up among
 * thousands of accounts one by one, three times for each text of a burst.
 */
export function indexedFind<T>(keyOf: (item: T) => string): (list: readonly T[], key: string) => T | undefined {
  const indexes = new WeakMap<readonly T[], { length: number; byKey: Map<string, T> }>();
  return (list, key) => {
    let index = indexes.get(list);
    if (index?.length !== list.length) {
      const byKey = new Map<string, T>();
      for (const item of list) {
        const itemKey = keyOf(item);
        if (!byKey.has(itemKey)) byKey.set(itemKey, item);
      }
      index = { length: list.length, byKey };
      indexes.set(list, index);
    }
    return index.byKey.get(key);
  };
}
