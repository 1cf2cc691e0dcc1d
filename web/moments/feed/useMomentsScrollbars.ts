import { OverlayScrollbars } from 'overlayscrollbars';
import { nextTick, onBeforeUnmount, onMounted, watch, type Ref, type WatchSource } from 'vue';

type Scrollbars = ReturnType<typeof OverlayScrollbars>;

const BACK_TO_TOP_OFFSET = 320;
const OPTIONS = {
  scrollbars: { theme: 'vk-moments-scrollbars', autoHide: 'leave', autoHideDelay: 700, autoHideSuspend: false, dragScroll: true, clickScroll: false },
} as const;

/**
 * Overlay scroll bars on the pane's scrolling columns, attached again whenever a column's content
 * changes, and the feed's scroll offset for the back-to-top button.
 */
export function useMomentsScrollbars(hosts: Ref<HTMLElement | null>[], feedHost: Ref<HTMLElement | null>, changes: WatchSource[], onFeedScrolled: (showBackToTop: boolean) => void) {
  const instances = new Map<HTMLElement, Scrollbars>();
  let listened: HTMLElement | null = null;

  const onScroll = () => onFeedScrolled((listened?.scrollTop ?? 0) > BACK_TO_TOP_OFFSET);

  function feedViewport(): HTMLElement | null {
    const host = feedHost.value;
    if (!host) return null;
    return instances.get(host)?.elements().viewport ?? host;
  }

  function attach(): void {
    const live = new Set(hosts.map((host) => host.value).filter((host): host is HTMLElement => host !== null));
    for (const [host, instance] of instances) {
      if (live.has(host)) continue;
      instance.destroy();
      instances.delete(host);
    }
    for (const host of live) {
      const existing = instances.get(host);
      if (existing) existing.update();
      else {
        try {
          instances.set(host, OverlayScrollbars(host, OPTIONS));
        } catch {
          // The column scrolls natively.
        }
      }
    }
    listened?.removeEventListener('scroll', onScroll);
    listened = feedViewport();
    listened?.addEventListener('scroll', onScroll, { passive: true });
  }

  function refresh(): void {
    void nextTick(attach);
  }

  onMounted(refresh);
  watch(changes, refresh);
  onBeforeUnmount(() => {
    listened?.removeEventListener('scroll', onScroll);
    for (const instance of instances.values()) instance.destroy();
    instances.clear();
  });

  return { feedViewport };
}
