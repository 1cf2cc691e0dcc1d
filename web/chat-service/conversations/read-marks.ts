/**
 * Marks of conversations as read, at most one on its way per conversation. Texts keep coming into
 * the open conversation while a mark travels, and each would send another; those asked for
 * meanwhile become a single mark sent once the one on its way has settled, which covers them all.
 *
 * A mark belongs to the session it was asked in (`currentSession` changes with every sign-out and
 * every retired instance): one still waiting when its session has ended is dropped, not sent on
 * the account signed in since.
 */
export function createReadMarks(
  send: (conversationID: string) => Promise<void>,
  currentSession: () => number,
): (conversationID: string) => Promise<void> {
  const onTheirWay = new Map<string, Promise<void>>();
  const following = new Map<string, { session: number; mark: Promise<void> }>();

  function start(conversationID: string): Promise<void> {
    const mark = send(conversationID).finally(() => {
      if (onTheirWay.get(conversationID) === mark) onTheirWay.delete(conversationID);
    });
    onTheirWay.set(conversationID, mark);
    return mark;
  }

  return (conversationID) => {
    const session = currentSession();
    const waiting = following.get(conversationID);
    if (waiting && waiting.session === session) return waiting.mark;
    const current = waiting?.mark ?? onTheirWay.get(conversationID);
    if (!current) return start(conversationID);
    const mark = current
      .catch(() => undefined)
      .then(() => {
        if (following.get(conversationID)?.mark === mark) following.delete(conversationID);
        if (currentSession() !== session) return;
        return start(conversationID);
      });
    following.set(conversationID, { session, mark });
    return mark;
  };
}
