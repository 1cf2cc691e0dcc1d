import { onBeforeUnmount, onMounted, readonly, ref, type Ref } from 'vue';

/** The group side panel's width and its divider's, beside the message column. */
export const GROUP_SIDEBAR_WIDTH_PX = 260;
const DIVIDER_WIDTH_PX = 13;
/** Narrower than this, a text bubble of the column holds only a few characters a line. */
const MESSAGE_COLUMN_MIN_PX = 480;
/** Workspaces narrower than this cannot show the panel beside a column of readable width. */
export const SIDEBAR_FLOATS_BELOW_PX = MESSAGE_COLUMN_MIN_PX + DIVIDER_WIDTH_PX + GROUP_SIDEBAR_WIDTH_PX;

/**
 * Whether the workspace is too narrow for the group side panel beside the message column, in which
 * case the panel floats over the column. `onNarrowed` runs when the workspace is found too narrow
 * at mount or becomes so, so that a panel left open then does not suddenly cover the messages.
 * A workspace of no width has not been laid out and counts as wide enough.
 */
export function useGroupSidebarFit(workspace: Ref<HTMLElement | null>, onNarrowed: () => void) {
  const floats = ref(false);
  let observer: ResizeObserver | null = null;

  function measure(width: number): void {
    if (width <= 0) return;
    const narrow = width < SIDEBAR_FLOATS_BELOW_PX;
    const narrowed = narrow && !floats.value;
    floats.value = narrow;
    if (narrowed) onNarrowed();
  }

  onMounted(() => {
    const element = workspace.value;
    if (!element) return;
    if (typeof ResizeObserver === 'undefined') {
      measure(element.clientWidth);
      return;
    }
    // The observer's first report comes once the page is laid out, before that frame paints. A
    // width read here would lay out the whole page in the middle of its mount, and the rest of
    // the mount would then lay it out again.
    observer = new ResizeObserver(() => measure(element.clientWidth));
    observer.observe(element);
  });
  onBeforeUnmount(() => observer?.disconnect());

  return { floats: readonly(floats) };
}
