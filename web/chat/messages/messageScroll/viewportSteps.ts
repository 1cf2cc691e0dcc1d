/** How near the top the list asks for older history, and how near the newest row counts as there. */
export const TOP_LOAD_THRESHOLD = 48;
export const STICK_THRESHOLD = 72;

export function scrollViewport(element: HTMLElement, top: number, behavior: ScrollBehavior): void {
  if (typeof element.scrollTo === 'function') element.scrollTo({ top, behavior });
  else element.scrollTop = top;
}

export const frame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));
