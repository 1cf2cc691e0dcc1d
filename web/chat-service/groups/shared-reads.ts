/**
 * Reads of one key asked in one go share a single answer: opening a group has its header, its
 * side bar, its send rights and its role check each ask for the group's profile as the view
 * renders. The sharing ends with the microtasks of the step that asked first, so a read asked
 * later (after a change was announced, say) always starts afresh and sees that change.
 */
export function sharedInOneGo<T>(read: (key: string) => Promise<T>, afterThisStep: (end: () => void) => void = queueMicrotask): (key: string) => Promise<T> {
  const asked = new Map<string, Promise<T>>();
  return (key) => {
    const shared = asked.get(key);
    if (shared) return shared;
    const answer = read(key);
    asked.set(key, answer);
    afterThisStep(() => asked.delete(key));
    return answer;
  };
}
