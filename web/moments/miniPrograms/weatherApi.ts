import { AppConfig } from '../../shell/config/appConfig';
import { parseWeatherSnapshot, type WeatherSnapshot } from './weatherSnapshot';
import { pathSegment, plainObject } from '../../shell/config/recordReading';

export const WEATHER_CACHE_MS = 120_000;

export interface WeatherApiDeps {
  fetch: typeof fetch;
  /** The widget API's base address and token, both deployment settings. */
  baseUrl: () => string;
  token: () => string;
  now: () => number;
}

export function createWeatherApi(deps: WeatherApiDeps) {
  let cache: { snapshot: WeatherSnapshot; at: number } | null = null;
  return {
    async fetchSnapshot(force = false): Promise<WeatherSnapshot> {
      if (!force && cache && deps.now() - cache.at < WEATHER_CACHE_MS) return cache.snapshot;
      const url = new URL(`${deps.baseUrl().replace(/\/+$/, '')}/api/weather/${pathSegment(deps.token().trim())}`);
      url.search = new URLSearchParams({ unit: 'c', language: 'zh-Hans', detected: 'zh-cn' }).toString();
      const response = await deps.fetch(url.toString(), { headers: { Accept: 'application/json' }, credentials: 'omit', referrerPolicy: 'no-referrer' });
      if (!response.ok) throw new Error(`天气接口请求失败（${response.status}）`);
      const body: unknown = await response.json();
      if (!plainObject(body)) throw new Error('天气接口返回格式异常');
      const snapshot = parseWeatherSnapshot(body, deps.now);
      cache = { snapshot, at: deps.now() };
      return snapshot;
    },
  };
}

/** The provider's condition picture at 56 pixels; none for an empty code. */
export function weatherIconUrl(code: string, assetBaseUrl: string = AppConfig.weatherAssetBaseUrl): string {
  const trimmed = code.trim();
  if (trimmed === '' || assetBaseUrl.trim() === '') return '';
  return `${assetBaseUrl.trim().replace(/\/+$/, '')}/widget2/assets/img/chameleon/56/${pathSegment(trimmed)}.svg`;
}

export const WeatherApi = createWeatherApi({
  fetch: (input, init) => globalThis.fetch(input, init),
  baseUrl: () => AppConfig.weatherApiBaseUrl,
  token: () => AppConfig.weatherWidgetToken,
  now: () => Date.now(),
});
