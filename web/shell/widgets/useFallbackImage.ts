import { computed, ref } from 'vue';

/** The address to draw: none where it is empty or is the one that failed. */
export function imageUnlessFailed(address: string, failedAddress: string): string {
  return address !== '' && address !== failedAddress ? address : '';
}

/**
 * A picture that gives way to its letter when it fails to load. The failure is remembered for
 * the address that failed only, so a new address is tried again.
 */
export function useFallbackImage(address: () => string) {
  const failedAddress = ref('');
  const loadedAddress = ref('');
  const image = computed(() => {
    return imageUnlessFailed(address(), failedAddress.value);
  });
  const loaded = computed(() => image.value !== '' && image.value === loadedAddress.value);

  const sourceOf = (event: Event) => (event.target as HTMLImageElement | null)?.getAttribute('src') ?? image.value;
  function onLoad(event: Event): void {
    loadedAddress.value = sourceOf(event);
  }
  function onError(event: Event): void {
    failedAddress.value = sourceOf(event);
  }

  return { image, loaded, onLoad, onError };
}
