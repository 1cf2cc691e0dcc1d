import { onScopeDispose, ref, watch, type Ref } from 'vue';

/** True once `source` has been true for `delayMs` without a break; false as soon as it is not. */
export function useLastingFlag(source: () => boolean, delayMs: number): Readonly<Ref<boolean>> {
  const lasting = ref(false);
  let timer: ReturnType<typeof setTimeout> | null = null;
  const stopTimer = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };
  watch(
    source,
    (on) => {
      stopTimer();
      lasting.value = false;
      if (on) timer = setTimeout(() => ((timer = null), (lasting.value = true)), delayMs);
    },
    { immediate: true },
  );
  onScopeDispose(stopTimer);
  return lasting;
}
