import { onBeforeUnmount, onMounted, ref, watch, type Ref } from 'vue';

export interface FloatingGroupSidebarParts {
  /** The workspace body that the floating panel is placed in. */
  body: Ref<HTMLElement | null>;
  /** The message list: the panel lies over it only, never over what follows it (quote bar, composer). */
  messageList: Ref<HTMLElement | null>;
  /** The panel lies over the messages and is open. */
  floatingOpen: () => boolean;
  close: () => void;
}

/** A press on these is not a press outside the panel. */
const PANEL_PARTS = '.group-sidebar, .chat-sidebar-toggle';

/**
 * The group side panel while it lies over the messages: it ends where the message list ends, so
 * the composer below stays usable, and a press elsewhere in the workspace body closes it. Dialogs
 * the panel opens over the page lie outside the body and leave it open.
 */
export function useFloatingGroupSidebar(parts: FloatingGroupSidebarParts) {
  const bottomPx = ref(0);
  let observer: ResizeObserver | null = null;

  function measure(): void {
    const body = parts.body.value;
    const list = parts.messageList.value;
    if (!body || !list) return;
    bottomPx.value = Math.max(0, body.clientHeight - list.offsetTop - list.offsetHeight);
  }

  function onPointerDown(event: PointerEvent): void {
    if (!parts.floatingOpen()) return;
    const target = event.target as Element | null;
    if (!target?.closest || target.closest(PANEL_PARTS)) return;
    if (parts.body.value?.contains(target)) parts.close();
  }

  function observe(elements: readonly (HTMLElement | null)[]): void {
    observer?.disconnect();
    if (observer) for (const element of elements) if (element) observer.observe(element);
    measure();
  }

  onMounted(() => {
    document.addEventListener('pointerdown', onPointerDown, true);
    if (typeof ResizeObserver !== 'undefined') observer = new ResizeObserver(measure);
    watch(() => [parts.body.value, parts.messageList.value, parts.floatingOpen()] as const, ([body, list]) => observe([body, list]), { immediate: true, flush: 'post' });
  });
  onBeforeUnmount(() => {
    document.removeEventListener('pointerdown', onPointerDown, true);
    observer?.disconnect();
    observer = null;
  });

  return { bottomPx };
}
