/** The row at the top of the view and how far below the view's top it begins. */
export interface ReadingPlace {
  messageId: string;
  offset: number;
}

const rowsOf = (stack: HTMLElement) => stack.querySelectorAll<HTMLElement>('[data-message-id]');
const rowOf = (stack: HTMLElement, messageId: string) => [...rowsOf(stack)].find((row) => row.dataset.messageId === messageId);

/** Where the reader is, by the first row in view; null while the list has no laid-out row in view. */
export function readingPlaceOf(viewport: HTMLElement, stack: HTMLElement): ReadingPlace | null {
  const viewTop = viewport.getBoundingClientRect().top;
  for (const row of rowsOf(stack)) {
    const box = row.getBoundingClientRect();
    if (box.bottom > viewTop) return { messageId: row.dataset.messageId ?? '', offset: box.top - viewTop };
  }
  return null;
}

/**
 * Scrolls the list so that the row of `place` is where it was, whatever came in or left above and
 * below it; false when that row is no longer on the page.
 */
export function returnToReadingPlace(viewport: HTMLElement, stack: HTMLElement, place: ReadingPlace): boolean {
  const row = rowOf(stack, place.messageId);
  if (!row) return false;
  const moved = row.getBoundingClientRect().top - viewport.getBoundingClientRect().top - place.offset;
  if (moved !== 0) viewport.scrollTop += moved;
  return true;
}
