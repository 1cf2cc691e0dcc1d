import { ApiClient, type ApiClientService } from '../api/apiClient';
import { ApiPaths } from '../api/apiPaths';
import { AppSettingsApi, type AppSettingsApiService } from '../api/appSettingsApi';
import { StorageKv, type StorageKvStore } from '../storage/storageKv';
import { StorageKeys } from '../storage/storageKeys';
import { asRecord, firstPresent, pickText, readFlagWithFallback, type ServerRecord } from './serverRecordReading';

export interface ImBootstrapConfig {
  imSdkAppId: number;
  imEdition: string;
  serverAdmin: string;
  momentsEnabled: boolean;
  /** The chat cloud's address where the bootstrap names one (the stand-in server does); else "". */
  cloudUrl: string;
}

export interface ImRuntimeConfigDeps {
  storage: Pick<StorageKvStore, 'get' | 'set'>;
  client: Pick<ApiClientService, 'get'>;
  settings: Pick<AppSettingsApiService, 'getFeatures'>;
}

function cachedRecord(text: string | null): ServerRecord | null {
  if (!text) return null;
  try {
    const parsed: unknown = JSON.parse(text);
    return typeof parsed === 'object' && parsed !== null && !Array.isArray(parsed) ? (parsed as ServerRecord) : null;
  } catch {
    return null;
  }
}

function appIdOf(data: ServerRecord): number {
  const value = firstPresent(data, ['appId', 'appid', 'sdkAppId', 'imSdkAppId']);
  const number = Number(value === undefined ? '0' : String(value));
  return Number.isFinite(number) ? number : 0;
}

export class ImRuntimeConfigStore {
  private current: ImBootstrapConfig = { imSdkAppId: 0, imEdition: 'prod', serverAdmin: '', momentsEnabled: true, cloudUrl: '' };

  constructor(private readonly deps: ImRuntimeConfigDeps) {}

  get config(): Readonly<ImBootstrapConfig> {
    return this.current;
  }

  get isImTrial(): boolean {
    const edition = this.current.imEdition.trim().toLowerCase();
    return edition === 'trial' || edition === 'experience';
  }

  get momentsEnabled(): boolean {
    return this.current.momentsEnabled;
  }

  isOfficialAccount(userId: string | null | undefined): boolean {
    const user = (userId ?? '').trim().toLowerCase();
    const admin = this.current.serverAdmin.trim().toLowerCase();
    return user !== '' && admin !== '' && user === admin;
  }

  applyConfig(value: unknown): boolean {
    const data = asRecord(value);
    const imSdkAppId = appIdOf(data);
    if (!(imSdkAppId > 0)) return false;
    const edition = String(firstPresent(data, ['edition', 'imEdition', 'im_edition']) ?? 'prod').trim().toLowerCase();
    const serverAdmin = String(firstPresent(data, ['serverAdmin', 'server_admin']) ?? '').trim();
    const cloudUrl = pickText(data, ['cloudUrl', 'cloud_url']);
    this.current = { imSdkAppId, imEdition: edition === '' ? 'prod' : edition, serverAdmin, momentsEnabled: this.current.momentsEnabled, cloudUrl };
    return true;
  }

  applyFeatures(value: unknown): void {
    const data = asRecord(value);
    const raw = firstPresent(data, ['momentsEnabled', 'moments_enabled']);
    this.current = { ...this.current, momentsEnabled: readFlagWithFallback(raw, this.current.momentsEnabled) };
  }

  async init(): Promise<boolean> {
    try {
      const cachedConfig = cachedRecord(this.deps.storage.get(StorageKeys.imBootstrapConfigCache));
      if (cachedConfig) this.applyConfig(cachedConfig);
      const cachedFeatures = cachedRecord(this.deps.storage.get(StorageKeys.appFeatureConfigCache));
      if (cachedFeatures) this.applyFeatures(cachedFeatures);

      const [bootstrap, features] = await Promise.allSettled([
        this.deps.client.get(ApiPaths.appSettingImConfig),
        this.deps.settings.getFeatures(),
      ]);
      if (bootstrap.status === 'fulfilled') {
        const envelope = asRecord(bootstrap.value.data);
        if (envelope.code === 200 || envelope.code === 0) {
          const data = asRecord(envelope.data);
          if (this.applyConfig(data)) this.deps.storage.set(StorageKeys.imBootstrapConfigCache, JSON.stringify(data));
        }
      }
      if (features.status === 'fulfilled') {
        const record = { momentsEnabled: features.value.momentsEnabled };
        this.applyFeatures(record);
        this.deps.storage.set(StorageKeys.appFeatureConfigCache, JSON.stringify(record));
      }
    } catch {
      // A malformed answer leaves the values as they are; the answer below says what is known.
    }
    return this.current.imSdkAppId > 0;
  }
}

export const ImRuntimeConfig = new ImRuntimeConfigStore({ storage: StorageKv, client: ApiClient, settings: AppSettingsApi });
