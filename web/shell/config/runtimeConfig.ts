import compiledPayload from 'virtual:velm-runtime-payload';
import { invokeNative, type NativeInvoke } from '../native/invokeNative';
import { detectPlatform, isDesktopShell } from '../platform/platform';
import { decodeRuntimePayload } from './runtimePayloadCodec';

export interface RuntimeConfigPayload {
  baseUrls: string[];
  baseUrlProbePath: string;
  webClientId: string;
  windowsClientId: string;
  macosClientId: string;
  rsaPublicKeyBase64: string;
  amapWebServiceKey: string;
  amapJsApiKey: string;
  /** The map web service's REST endpoint; empty means the public one. */
  amapWebServiceBaseUrl: string;
  /** The public placeholder-picture service of missing profile covers; empty: no placeholder picture. */
  placeholderImageBaseUrl: string;
  /** The share site whose "/i" address a friend-share QR code holds. */
  friendShareBaseUrl: string;
  /** The weather widget API: its base address, its access token and the host of its icon pictures. */
  weatherApiBaseUrl: string;
  weatherWidgetToken: string;
  weatherAssetBaseUrl: string;
}

type JsonRecord = Record<string, unknown>;

const TEXT_FIELDS = [
  'baseUrlProbePath',
  'webClientId',
  'windowsClientId',
  'macosClientId',
  'rsaPublicKeyBase64',
  'amapWebServiceKey',
  'amapJsApiKey',
  'amapWebServiceBaseUrl',
  'placeholderImageBaseUrl',
  'friendShareBaseUrl',
  'weatherApiBaseUrl',
  'weatherWidgetToken',
  'weatherAssetBaseUrl',
] as const;

function emptyPayload(): RuntimeConfigPayload {
  return {
    baseUrls: [],
    baseUrlProbePath: '',
    webClientId: '',
    windowsClientId: '',
    macosClientId: '',
    rsaPublicKeyBase64: '',
    amapWebServiceKey: '',
    amapJsApiKey: '',
    amapWebServiceBaseUrl: '',
    placeholderImageBaseUrl: '',
    friendShareBaseUrl: '',
    weatherApiBaseUrl: '',
    weatherWidgetToken: '',
    weatherAssetBaseUrl: '',
  };
}

function textOf(value: unknown): string {
  return value === undefined || value === null ? '' : String(value).trim();
}

function uniqueNonEmpty(values: unknown[]): string[] {
  const seen = new Set<string>();
  for (const value of values) {
    const text = textOf(value);
    if (text !== '') seen.add(text);
  }
  return [...seen];
}

export function collectBaseUrls(json: JsonRecord): string[] {
  const listed = Array.isArray(json.baseUrls) ? uniqueNonEmpty(json.baseUrls) : [];
  if (listed.length > 0) return listed;
  const ipBaseUrls = Array.isArray(json.ipBaseUrls) ? json.ipBaseUrls : [];
  return uniqueNonEmpty([json.baseUrl, ...ipBaseUrls, json.fallbackDomainBaseUrl]);
}

export function normalizeRuntimePayload(json: unknown): RuntimeConfigPayload {
  const record: JsonRecord = typeof json === 'object' && json !== null ? (json as JsonRecord) : {};
  const payload = emptyPayload();
  payload.baseUrls = collectBaseUrls(record);
  for (const field of TEXT_FIELDS) payload[field] = textOf(record[field]);
  return payload;
}

export interface RuntimeConfigDeps {
  invoke: NativeInvoke;
  compiledPayload: () => string;
}

export class RuntimeConfigStore {
  private payload: RuntimeConfigPayload = emptyPayload();
  private pending: Promise<void> | null = null;
  private initialised = false;

  constructor(private readonly deps: RuntimeConfigDeps) {}

  get config(): RuntimeConfigPayload {
    return this.payload;
  }

  async loadEncodedPayload(): Promise<string> {
    const platform = detectPlatform();
    if (isDesktopShell() && (platform === 'windows' || platform === 'macos')) {
      return String(await this.deps.invoke('load_runtime_secret_payload'));
    }
    return this.deps.compiledPayload();
  }

  init(): Promise<void> {
    if (this.initialised) return Promise.resolve();
    this.pending ??= this.load().finally(() => {
      this.pending = null;
    });
    return this.pending;
  }

  private async load(): Promise<void> {
    const text = await this.loadEncodedPayload();
    const payload = normalizeRuntimePayload(JSON.parse(decodeRuntimePayload(text)));
    this.payload = payload;
    this.initialised = true;
  }
}

export const RuntimeConfig = new RuntimeConfigStore({ invoke: invokeNative, compiledPayload: () => compiledPayload });
