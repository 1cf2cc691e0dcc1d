import { detectPlatform } from '../platform/platform';
import { RuntimeConfig, type RuntimeConfigPayload } from './runtimeConfig';

type AppConfigShape = Readonly<
  RuntimeConfigPayload & {
    appTitlePrefix: string;
    enableDesktopEmojiLocalCache: boolean;
    updateChannel: string;
  }
>;

function fromRuntime<K extends keyof RuntimeConfigPayload>(key: K): () => RuntimeConfigPayload[K] {
  return () => RuntimeConfig.config[key];
}

/** Read-only: each property answers the current runtime configuration. */
export const AppConfig: AppConfigShape = Object.freeze(
  Object.defineProperties(
    { appTitlePrefix: 'Velm', enableDesktopEmojiLocalCache: true, updateChannel: 'v2' },
    {
      baseUrls: { get: () => [...RuntimeConfig.config.baseUrls], enumerable: true },
      baseUrlProbePath: { get: fromRuntime('baseUrlProbePath'), enumerable: true },
      webClientId: { get: fromRuntime('webClientId'), enumerable: true },
      windowsClientId: { get: fromRuntime('windowsClientId'), enumerable: true },
      macosClientId: { get: fromRuntime('macosClientId'), enumerable: true },
      rsaPublicKeyBase64: { get: fromRuntime('rsaPublicKeyBase64'), enumerable: true },
      amapWebServiceKey: { get: fromRuntime('amapWebServiceKey'), enumerable: true },
      amapJsApiKey: { get: fromRuntime('amapJsApiKey'), enumerable: true },
      amapWebServiceBaseUrl: { get: fromRuntime('amapWebServiceBaseUrl'), enumerable: true },
      placeholderImageBaseUrl: { get: fromRuntime('placeholderImageBaseUrl'), enumerable: true },
      friendShareBaseUrl: { get: fromRuntime('friendShareBaseUrl'), enumerable: true },
      weatherApiBaseUrl: { get: fromRuntime('weatherApiBaseUrl'), enumerable: true },
      weatherWidgetToken: { get: fromRuntime('weatherWidgetToken'), enumerable: true },
      weatherAssetBaseUrl: { get: fromRuntime('weatherAssetBaseUrl'), enumerable: true },
    },
  ) as AppConfigShape,
);

export function formatWindowTitle(title?: string | null): string {
  const prefix = AppConfig.appTitlePrefix.trim();
  const text = (title ?? '').trim();
  return text === '' ? prefix : `${prefix} - ${text}`;
}

export function currentClientId(): string {
  switch (detectPlatform()) {
    case 'windows':
      return AppConfig.windowsClientId;
    case 'macos':
      return AppConfig.macosClientId;
    case 'web':
      return AppConfig.webClientId;
  }
}
