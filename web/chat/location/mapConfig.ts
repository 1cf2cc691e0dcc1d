import { AppConfig } from '../../shell/config/appConfig';

export const DEFAULT_MAP_SERVICE_BASE_URL = 'https://restapi.amap.com';

export interface MapServiceConfig {
  /** The web-service key of the runtime configuration. */
  key: () => string;
  /** The service's REST endpoint, without a trailing slash. */
  baseUrl: () => string;
}

export const runtimeMapConfig: MapServiceConfig = {
  key: () => (AppConfig.amapWebServiceKey ?? '').trim(),
  baseUrl: () => ((AppConfig.amapWebServiceBaseUrl ?? '').trim() || DEFAULT_MAP_SERVICE_BASE_URL).replace(/\/+$/, ''),
};
