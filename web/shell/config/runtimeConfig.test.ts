import { afterEach, describe, expect, it, vi } from 'vitest';
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { AppConfig, currentClientId, formatWindowTitle } from './appConfig';
import { collectBaseUrls, normalizeRuntimePayload, RuntimeConfig, RuntimeConfigStore } from './runtimeConfig';
import { encodeRuntimePayload } from './runtimePayloadCodec';

const demoText = readFileSync(resolve(__dirname, '../../../config/runtime-config/demo.json'), 'utf8');

function installShell(invoke: (cmd: string) => Promise<unknown>) {
  (window as unknown as { __VELM_SHELL__: unknown }).__VELM_SHELL__ = { platformFamily: 'windows', windowLabel: 'main', invoke };
}

afterEach(() => {
  delete (window as unknown as { __VELM_SHELL__?: unknown }).__VELM_SHELL__;
});

describe('collectBaseUrls', () => {
  it.each([
    ['a list with spaced duplicates', { baseUrls: [' http://a ', 'http://a', '', 'http://b'] }, ['http://a', 'http://b']],
    [
      'a blank list, falling back to the older fields',
      { baseUrls: ['  ', ''], baseUrl: 'http://a', ipBaseUrls: ['http://ip', 'http://a'], fallbackDomainBaseUrl: 'http://d' },
      ['http://a', 'http://ip', 'http://d'],
    ],
    ['older fields where ipBaseUrls is no list', { baseUrl: ' http://a ', ipBaseUrls: 'http://x' }, ['http://a']],
    ['nothing', {}, []],
  ])('%s', (_name, json, urls) => {
    expect(collectBaseUrls(json)).toEqual(urls);
  });

  it('normalises every other field as trimmed text', () => {
    const payload = normalizeRuntimePayload({ baseUrls: ['http://a'], webClientId: ' web ', amapJsApiKey: 5 });
    expect(payload).toMatchObject({ webClientId: 'web', amapJsApiKey: '5', windowsClientId: '', baseUrlProbePath: '' });
  });
});

describe('RuntimeConfig', () => {
  it('reads the native payload inside the shell and shares one initialisation', async () => {
    const invoke = vi.fn(async () => encodeRuntimePayload(demoText));
    const store = new RuntimeConfigStore({ invoke, compiledPayload: () => 'unused' });
    installShell(invoke);
    await Promise.all([store.init(), store.init()]);
    await store.init();
    expect(invoke).toHaveBeenCalledTimes(1);
    expect(invoke).toHaveBeenCalledWith('load_runtime_secret_payload');
    expect(store.config.windowsClientId).toBe('velm-windows-demo');
  });

  it('runs the whole initialisation again after a failure', async () => {
    const invoke = vi.fn().mockResolvedValueOnce('odd').mockResolvedValueOnce(encodeRuntimePayload(demoText));
    const store = new RuntimeConfigStore({ invoke, compiledPayload: () => 'unused' });
    installShell(invoke);
    await expect(store.init()).rejects.toThrow('Invalid runtime secret payload length');
    expect(store.config.baseUrls).toEqual([]);
    await store.init();
    expect(store.config.baseUrls).toEqual(['http://127.0.0.1:8787', 'http://localhost:8787']);
  });

  it('uses the compiled-in copy in the browser build', async () => {
    await RuntimeConfig.init();
    expect(AppConfig.webClientId).toBe('velm-web-demo');
    expect(currentClientId()).toBe('velm-web-demo');
    installShell(async () => null);
    expect(currentClientId()).toBe('velm-windows-demo');
  });
});

describe('formatWindowTitle', () => {
  it.each([
    ['设置', 'Velm - 设置'],
    ['  ', 'Velm'],
    [null, 'Velm'],
  ])('%j gives %j', (title, expected) => {
    expect(formatWindowTitle(title)).toBe(expected);
  });
});
