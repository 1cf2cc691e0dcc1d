import { AppConfig } from '../../shell/config/appConfig';

/** The map service's web API; its key comes from the runtime configuration. */
export const MAP_SERVICE_BASE = 'https://restapi.amap.com';
/** The map service's public marker page. */
export const MAP_MARKER_PAGE_BASE = 'https://uri.amap.com';

export function formatAmapLocation(latitude: number, longitude: number): string {
  return `${longitude.toFixed(6)},${latitude.toFixed(6)}`;
}

function mapKey(): string {
  return String(AppConfig.amapWebServiceKey ?? '').trim();
}

export function hasMapKey(): boolean {
  return mapKey() !== '';
}

/** The static map image of a place, or "" without a key or finite coordinates. */
export function buildStaticMapUrl(latitude: unknown, longitude: unknown, size: string): string {
  const key = mapKey();
  const lat = typeof latitude === 'number' ? latitude : Number.NaN;
  const lng = typeof longitude === 'number' ? longitude : Number.NaN;
  if (key === '' || !Number.isFinite(lat) || !Number.isFinite(lng)) return '';
  const location = formatAmapLocation(lat, lng);
  const query = new URLSearchParams({ location, zoom: '15', size, scale: '2', markers: `mid,,A:${location}`, key });
  return `${MAP_SERVICE_BASE}/v3/staticmap?${query.toString()}`;
}

/** The map service's page showing a marker at the place. */
export function buildMapMarkerPageUrl(latitude: number, longitude: number, title: string): string {
  return `${MAP_MARKER_PAGE_BASE}/marker?position=${formatAmapLocation(latitude, longitude)}&name=${encodeURIComponent(title)}`;
}
