import { nextTick, onBeforeUnmount, onMounted, ref, watch, type Ref } from 'vue';

export interface LazyImageOptions {
  eager?: boolean;
  rootMargin?: string;
}

const isLocalAddress = (source: string) => source.startsWith('blob:') || source.startsWith('data:');

/** Draws `source` once its element comes within the root margin of the viewport; local addresses at once. */
export function useLazyImage(source: Ref<string>, options: LazyImageOptions = {}) {
  const eager = options.eager === true;
  const hostRef = ref<HTMLElement | null>(null);
  const shouldLoad = ref(eager);
  const activeSource = ref('');
  let observer: IntersectionObserver | null = null;

  function disconnect(): void {
    observer?.disconnect();
    observer = null;
  }

  watch(
    source,
    (value) => {
      const trimmedSource = value.trim();
      if (trimmedSource === '') {
        activeSource.value = '';
        shouldLoad.value = eager;
      } else if (isLocalAddress(trimmedSource)) {
        shouldLoad.value = true;
        activeSource.value = trimmedSource;
      } else {
        activeSource.value = shouldLoad.value ? trimmedSource : '';
      }
    },
    { immediate: true },
  );
  watch(
    shouldLoad,
    (load) => {
      activeSource.value = load ? source.value.trim() : '';
    },
    { immediate: true },
  );

  function observe(): void {
    disconnect();
    if (shouldLoad.value) return;
    if (typeof IntersectionObserver === 'undefined') {
      shouldLoad.value = true;
      return;
    }
    const element = hostRef.value;
    if (!element) return;
    observer = new IntersectionObserver(
      (entries) => {
        if (entries.some((entry) => entry.isIntersecting || entry.intersectionRatio > 0)) {
          shouldLoad.value = true;
          disconnect();
        }
      },
      { root: null, rootMargin: options.rootMargin ?? '480px 0px', threshold: 0.01 },
    );
    observer.observe(element);
  }

  onMounted(() => void nextTick(observe));
  watch(hostRef, () => void nextTick(observe));
  onBeforeUnmount(disconnect);
  return { hostRef, activeSource, shouldLoad };
}
