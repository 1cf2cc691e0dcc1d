export interface ForwardTarget {
  /** The chat conversation id of the target ("C2C…" or "GROUP…"); unique key. */
  id: string;
  kind: 'c2c' | 'group';
  title: string;
  avatar: string;
  subtitle: string;
  userId?: string;
}

/** Recent, contact and searched targets in that order, merged by id: first position, later record. */
export function mergeForwardTargets(...lists: ReadonlyArray<readonly ForwardTarget[]>): ForwardTarget[] {
  const merged = new Map<string, ForwardTarget>();
  for (const list of lists) {
    for (const target of list) {
      const id = (target.id ?? '').trim();
      if (id !== '') merged.set(id, target);
    }
  }
  return [...merged.values()];
}

export function filterRecentTargets(targets: readonly ForwardTarget[], search: string): ForwardTarget[] {
  const needle = search.trim().toLowerCase();
  if (needle === '') return [...targets];
  return targets.filter((target) => [target.title, target.subtitle, target.userId ?? '', target.id].join('\n').toLowerCase().includes(needle));
}

export function targetInitial(title: string): string {
  const first = [...title.trim()][0];
  return first ? first.toUpperCase() : '#';
}
