import { expect, it } from 'vitest';
import { indexedFind } from './indexed-find.js';

it('finds as find does in a list that grows or is replaced, the first of equal keys', () => {
  const byId = indexedFind((item: { id: string; n: number }) => item.id);
  const list = [{ id: 'a', n: 1 }, { id: 'b', n: 2 }, { id: 'a', n: 3 }];
  expect(byId(list, 'a')).toBe(list[0]);
  expect(byId(list, 'c')).toBeUndefined();
  list.push({ id: 'c', n: 4 });
  expect(byId(list, 'c')).toBe(list[3]);
  const replaced = list.filter((item) => item.id !== 'a');
  expect(byId(replaced, 'a')).toBeUndefined();
  expect(byId(replaced, 'b')).toBe(list[1]);
  expect(byId(list, 'a')).toBe(list[0]);
});
