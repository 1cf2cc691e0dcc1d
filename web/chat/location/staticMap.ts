import { runtimeMapConfig, type MapServiceConfig } from './mapConfig';

/** The map service's location text: "<longitude>,<latitude>" with 6 decimals each. */
export function formatAmapLocation(latitude: number, longitude: number): string {
  return `${longitude.toFixed(6)},${latitude.toFixed(6)}`;
}

/** The static map image of a position, or "" without a key or a valid position. */
export function buildStaticMapUrl(latitude: number, longitude: number, size: string, config: MapServiceConfig = runtimeMapConfig): string {
  const key = config.key();
  if (key === '' || !Number.isFinite(latitude) || !Number.isFinite(longitude)) return '';
  const location = formatAmapLocation(latitude, longitude);
  const query = new URLSearchParams([
    ['location', location],
    ['zoom', '15'],
    ['size', size],
    ['scale', '2'],
    ['markers', `mid,,A:${location}`],
    ['key', key],
  ]);
  return `${config.baseUrl()}/v3/staticmap?${query.toString()}`;
}
