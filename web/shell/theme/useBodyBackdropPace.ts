import { onBeforeUnmount, onMounted } from 'vue';
import { quickenBodyBackdrop, veilBodyBackdrop } from './bodyBackdrop';

/**
 * How the moving page background runs while the calling view is mounted: `veiled` when the view
 * lays its nearly opaque card over the whole window, `quickLoop` for the views whose loop is quicker.
 */
export function useBodyBackdropPace(pace: { veiled: boolean; quickLoop: boolean }): void {
  const releases: (() => void)[] = [];
  onMounted(() => {
    if (pace.veiled) releases.push(veilBodyBackdrop());
    if (pace.quickLoop) releases.push(quickenBodyBackdrop());
  });
  onBeforeUnmount(() => {
    for (const release of releases.splice(0)) release();
  });
}
