import { formatAmapLocation } from '../../location/staticMap';

/** The map service's public marker page. */
export const MAP_MARKER_PAGE_BASE = 'https://uri.amap.com';

/** The page that shows a marker at the place, titled. */
export function buildMapMarkerPageUrl(latitude: number, longitude: number, title: string): string {
  return `${MAP_MARKER_PAGE_BASE}/marker?position=${formatAmapLocation(latitude, longitude)}&name=${encodeURIComponent(title)}`;
}
