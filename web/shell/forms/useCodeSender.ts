import { computed, ref, type ComputedRef, type Ref } from 'vue';
import { useCountdown, type Countdown } from '../login/useCountdown';
import { toast } from '../widgets/toast';
import { thrownTextOr } from '../errorText';

/** One "send the code" button of a form: a request at a time, then (optionally) the resend countdown. */
export interface CodeSender {
  sending: Ref<boolean>;
  countdown: Countdown;
  /** Sending, or waiting out the countdown: another code may not be asked for yet. */
  busy: ComputedRef<boolean>;
  /** Shows the server's text as a success toast and starts the countdown; a failure as an error toast. */
  send(request: () => Promise<string>): Promise<void>;
}

export function useCodeSender(failureText: string, options: { countdown: boolean } = { countdown: true }): CodeSender {
  const sending = ref(false);
  const countdown = useCountdown();
  const busy = computed(() => sending.value || countdown.seconds.value > 0);

  async function send(request: () => Promise<string>): Promise<void> {
    if (busy.value) return;
    sending.value = true;
    try {
      toast.success(await request());
      if (options.countdown) countdown.start();
    } catch (error) {
      toast.error(thrownTextOr(error, failureText));
    } finally {
      sending.value = false;
    }
  }

  return { sending, countdown, busy, send };
}
