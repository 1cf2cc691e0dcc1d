import type { Ref } from 'vue';
import { OverlayScrollbars } from 'overlayscrollbars';

/** The least time between two forced refreshes of the scrollbars while the rows keep changing. */
export const SCROLLBAR_REFRESH_SPACING_MS = 250;

export interface MessageScrollbarsInputs {
  messageScrollRef: Readonly<Ref<HTMLElement | null>>;
  messageStackRef: Readonly<Ref<HTMLElement | null>>;
  /** Listens on whichever element scrolls: the scrollbars' viewport, or the list's own box without them. */
  onScroll: () => void;
}

/** The list's overlay scrollbars, the element that scrolls under them and the scroll listener on it. */
export function createMessageScrollbars({ messageScrollRef, messageStackRef, onScroll }: MessageScrollbarsInputs) {
  let scrollbars: ReturnType<typeof OverlayScrollbars> | null = null;
  let scrollbarsHost: HTMLElement | null = null;
  let listenedElement: HTMLElement | null = null;
  let disposed = false;

  const viewport = (): HTMLElement | null => scrollbars?.elements().viewport ?? messageScrollRef.value;

  function bindScrollListener(): void {
    const element = viewport();
    if (element === listenedElement) return;
    listenedElement?.removeEventListener('scroll', onScroll);
    listenedElement = element;
    listenedElement?.addEventListener('scroll', onScroll, { passive: true });
  }

  // Rows that fitted in the view at the last refresh and still do leave the bars as they were,
  // hidden: the forced refresh would measure the whole list again only to find that. A view not
  // laid out (no height) tells nothing.
  let fittedAtLastRefresh = false;
  const fits = (element: HTMLElement): boolean =>
    element.clientHeight > 0 && element.scrollHeight <= element.clientHeight && element.scrollWidth <= element.clientWidth;

  function refreshScrollbarsNow(): void {
    const element = scrollbars ? viewport() : null;
    const fitting = element !== null && fits(element);
    if (!(fitting && fittedAtLastRefresh)) {
      try {
        scrollbars?.update(true);
      } catch {
        // A destroyed instance has nothing to refresh.
      }
    }
    fittedAtLastRefresh = fitting;
    bindScrollListener();
  }

  // The scrollbars do not watch the rows themselves: the library measured the whole list again on
  // every batch of changes inside it (each row mounted, each style the font scaling wrote; changes
  // to rows already taken out count as theirs) and on every picture that loaded in it (an avatar in
  // each row), forcing a layout each time. They are told instead, at most once a frame, when the
  // rows' stack changes size or the list changes shape, with a forced refresh, since only that
  // measures the content. The refresh waits until the frame after the change is painted too: the
  // rows show first, and the library then reads a page already laid out instead of laying out the
  // new rows itself, in between its own style writes. Run after the first of those frames, its
  // measuring held back the next one, where the scroll to the newest row goes on. Each forced
  // refresh still reads the list's computed styles, and a burst of arrivals or history coming in
  // page after page changes the rows' height in every frame; so refreshes come at least
  // SCROLLBAR_REFRESH_SPACING_MS apart, later changes waiting for the next. The bars hide while
  // the pointer is away, and a thumb that lags the rows by a fraction of a second is not seen.
  let refreshRequested = false;
  let lastRefreshAt = Number.NEGATIVE_INFINITY;
  function refreshScrollbars(): void {
    if (refreshRequested) return;
    refreshRequested = true;
    requestAnimationFrame(() =>
      requestAnimationFrame(() => {
        const wait = Math.max(0, lastRefreshAt + SCROLLBAR_REFRESH_SPACING_MS - performance.now());
        setTimeout(() => {
          refreshRequested = false;
          if (disposed) return;
          lastRefreshAt = performance.now();
          refreshScrollbarsNow();
        }, wait);
      }),
    );
  }

  function setUpScrollbars(host: HTMLElement | null): void {
    if (host === scrollbarsHost && (scrollbars !== null || host === null)) return;
    scrollbarsHost = host;
    scrollbars?.destroy();
    scrollbars = null;
    fittedAtLastRefresh = false;
    if (host) {
      try {
        scrollbars = OverlayScrollbars(host, {
          scrollbars: { theme: 'vk-message-scrollbars', autoHide: 'leave', autoHideDelay: 700, autoHideSuspend: false, dragScroll: true, clickScroll: false },
          update: { elementEvents: null, ignoreMutation: (mutation) => !mutation.target.isConnected || messageStackRef.value?.contains(mutation.target) === true },
        });
      } catch {
        scrollbars = null;
      }
    }
    bindScrollListener();
  }

  function dispose(): void {
    disposed = true;
    listenedElement?.removeEventListener('scroll', onScroll);
    listenedElement = null;
    scrollbars?.destroy();
    scrollbars = null;
  }

  return { viewport, refreshScrollbarsNow, refreshScrollbars, setUpScrollbars, dispose };
}
