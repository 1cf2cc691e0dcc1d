import { readonly, shallowRef } from 'vue';

export interface LocationPreviewState {
  latitude: number;
  longitude: number;
  title: string;
  subtitle: string;
}

// One location preview for the whole page.
const state = shallowRef<LocationPreviewState | null>(null);

function openLocationPreview(request: { latitude: unknown; longitude: unknown; title?: string; subtitle?: string }): void {
  const latitude = Number(request.latitude);
  const longitude = Number(request.longitude);
  if (request.latitude === null || request.longitude === null || !Number.isFinite(latitude) || !Number.isFinite(longitude)) return;
  state.value = { latitude, longitude, title: (request.title ?? '').trim() || '位置', subtitle: (request.subtitle ?? '').trim() };
}

function closeLocationPreview(): void {
  state.value = null;
}

export function useLocationPreview() {
  return { locationPreview: readonly(state), openLocationPreview, closeLocationPreview };
}
