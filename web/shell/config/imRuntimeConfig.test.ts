// @vitest-environment node
import { describe, expect, it } from 'vitest';
import demo from '../../../config/runtime-config/demo.json';
import { ApiClientService } from '../api/apiClient';
import { createAppSettingsApi } from '../api/appSettingsApi';
import { StorageKeys } from '../storage/storageKeys';
import { browserStorage, control, TEST_CLIENT_ID, useStandInServer } from '../../test-support/standIn';
import { ImRuntimeConfigStore } from './imRuntimeConfig';

const server = useStandInServer();

function setup(baseUrl = () => server().url) {
  const storage = browserStorage();
  const client = new ApiClientService({
    storage,
    baseUrl,
    clientId: () => TEST_CLIENT_ID,
    publicKeyBase64: () => demo.rsaPublicKeyBase64,
    now: () => Date.now(),
    fetch: (input, init) => globalThis.fetch(input, init),
  });
  const config = new ImRuntimeConfigStore({ storage, client, settings: createAppSettingsApi(client) });
  return { storage, config };
}

describe('ImRuntimeConfig', () => {
  it('loads the chat bootstrap and the switches and keeps the good answers', async () => {
    const { storage, config } = setup();
    expect(await config.init()).toBe(true);
    expect(config.config.imSdkAppId).toBe(server().world.cloud.appId);
    expect(config.config.imEdition).toBe('prod');
    expect(config.config.cloudUrl).toBe(server().world.cloudUrl);
    expect(JSON.parse(storage.get(StorageKeys.imBootstrapConfigCache)!)).toMatchObject({ appId: server().world.cloud.appId });
    expect(JSON.parse(storage.get(StorageKeys.appFeatureConfigCache)!)).toEqual({ momentsEnabled: true });
  });

  it('answers from the cached configuration when the line is down', async () => {
    const { storage, config } = setup();
    storage.set(StorageKeys.imBootstrapConfigCache, JSON.stringify({ appid: '1400000001', edition: ' Trial ' }));
    storage.set(StorageKeys.appFeatureConfigCache, JSON.stringify({ momentsEnabled: 'no' }));
    await control(server(), 'line', { mode: 'fail' });
    expect(await config.init()).toBe(true);
    expect(config.config.imSdkAppId).toBe(1400000001);
    expect(config.isImTrial).toBe(true);
    expect(config.config.cloudUrl).toBe('');
    expect(config.momentsEnabled).toBe(false);
  });

  it('answers no without a cache or a reachable line, and never fails', async () => {
    const { config } = setup(() => 'http://127.0.0.1:9');
    await expect(config.init()).resolves.toBe(false);
  });

  it.each([
    [{ appId: 0 }, false, 0],
    [{ appid: '1400123' }, true, 1400123],
    [{ sdkAppId: 'abc' }, false, 0],
    [{ imSdkAppId: 5, edition: '' }, true, 5],
  ])('applyConfig %j', (data, applied, appId) => {
    const { config } = setup();
    expect(config.applyConfig(data)).toBe(applied);
    expect(config.config.imSdkAppId).toBe(appId);
    if (applied) expect(config.config.imEdition).toBe('prod');
  });

  it.each([
    [{ moments_enabled: 'no' }, true, false],
    [{ momentsEnabled: 'maybe' }, false, false],
    [{ momentsEnabled: '' }, true, true],
    [{}, false, false],
    [{ momentsEnabled: 1 }, false, true],
  ])('applyFeatures %j over %s', (data, before, after) => {
    const { config } = setup();
    config.applyFeatures({ momentsEnabled: before });
    config.applyFeatures(data);
    expect(config.momentsEnabled).toBe(after);
  });

  it.each([
    ['', 'admin', false],
    ['Admin ', ' admin', true],
    ['admin', 'other', false],
  ])('isOfficialAccount with serverAdmin %j and user %j', (serverAdmin, user, official) => {
    const { config } = setup();
    config.applyConfig({ appId: 1, serverAdmin });
    expect(config.isOfficialAccount(user)).toBe(official);
  });
});
