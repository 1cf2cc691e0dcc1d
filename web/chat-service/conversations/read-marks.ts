/**
 * Marks of conversations as read, at most one on its way per conversation. Texts keep coming into
 * the open conversation while a mark travels, and each would send another; those asked for
 * meanwhile become a single mark sent once the one on its way has settled, which covers them all.
 */
export function createReadMarks(send: (conversationID: string) => Promise<void>): (conversationID: string) => Promise<void> {
  const onTheirWay = new Map<string, Promise<void>>();
  const following = new Map<string, Promise<void>>();

  function start(conversationID: string): Promise<void> {
    const mark = send(conversationID).finally(() => {
      if (onTheirWay.get(conversationID) === mark) onTheirWay.delete(conversationID);
    });
    onTheirWay.set(conversationID, mark);
    return mark;
  }

  return (conversationID) => {
    const waiting = following.get(conversationID);
    if (waiting) return waiting;
    const current = onTheirWay.get(conversationID);
    if (!current) return start(conversationID);
    const next = current
      .catch(() => undefined)
      .then(() => {
        following.delete(conversationID);
        return start(conversationID);
      });
    following.set(conversationID, next);
    return next;
  };
}
