import { onBeforeUnmount, ref, type Ref } from 'vue';

export const COUNTDOWN_SECONDS = 60;

export interface Countdown {
  seconds: Ref<number>;
  start(from?: number): void;
  stop(): void;
}

/** Seconds until another code may be asked for; a chain of one-second timers down to 0. */
export function useCountdown(): Countdown {
  const seconds = ref(0);
  let timer: ReturnType<typeof setTimeout> | null = null;

  function stop(): void {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  }

  function tick(): void {
    seconds.value = Math.max(0, seconds.value - 1);
    timer = seconds.value > 0 ? setTimeout(tick, 1000) : null;
  }

  function start(from = COUNTDOWN_SECONDS): void {
    stop();
    seconds.value = from;
    timer = setTimeout(tick, 1000);
  }

  onBeforeUnmount(stop);
  return { seconds, start, stop };
}

/** The send button's label: seconds left, "发送中" or the idle text. */
export function sendButtonLabel(seconds: number, sending: boolean, idle = '发送验证码'): string {
  if (seconds > 0) return `${seconds}s`;
  return sending ? '发送中' : idle;
}
