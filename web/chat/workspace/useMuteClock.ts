import { onScopeDispose, ref, watch, type Ref } from 'vue';
import { muteEndMs } from '../../chat-service';

/** The longest delay a browser timer keeps; a later end is reached in steps. */
const MAX_TIMER_DELAY_MS = 2_147_483_647;

/**
 * The time at which the send gate is judged: the moment the mute last changed, moved on when the
 * mute ends. The cloud announces nothing when a timed mute runs out, so one timer waits for it.
 */
export function useMuteClock(selfMuteTime: () => unknown, now: () => number = Date.now): Ref<number> {
  const clock = ref(now());
  let timer: ReturnType<typeof setTimeout> | null = null;

  function clear(): void {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  }

  function arm(): void {
    clear();
    clock.value = now();
    const end = muteEndMs(selfMuteTime());
    if (end === null || end <= clock.value) return;
    timer = setTimeout(arm, Math.min(end - clock.value, MAX_TIMER_DELAY_MS));
  }

  watch(selfMuteTime, arm, { immediate: true });
  onScopeDispose(clear);
  return clock;
}
