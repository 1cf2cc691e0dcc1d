import { computed, ref, watch } from 'vue';

export const CALL_TIMER_TICK_MS = 1000;

/** Minutes and seconds, each at least two digits (minutes may pass 99). */
export function formatCallTimer(seconds: number): string {
  const whole = Math.max(0, Math.floor(seconds));
  return `${String(Math.floor(whole / 60)).padStart(2, '0')}:${String(whole % 60).padStart(2, '0')}`;
}

/**
 * The connected time of a call: counts whole seconds from the moment `running` comes to hold, and
 * shows 0 again once it stops holding; `stop` ends a running count (at unmount).
 */
export function useCallTimer(running: () => boolean) {
  const seconds = ref(0);
  let startedAt: number | null = null;
  let handle: ReturnType<typeof setInterval> | null = null;

  function stop(): void {
    if (handle !== null) clearInterval(handle);
    handle = null;
    startedAt = null;
    seconds.value = 0;
  }

  watch(running, (isRunning) => {
    if (!isRunning) {
      stop();
      return;
    }
    startedAt ??= Date.now();
    const tick = () => (seconds.value = Math.floor((Date.now() - (startedAt ?? Date.now())) / 1000));
    tick();
    handle ??= setInterval(tick, CALL_TIMER_TICK_MS);
  });

  return { timerText: computed(() => formatCallTimer(seconds.value)), stop };
}
