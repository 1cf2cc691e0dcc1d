// @vitest-environment node
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startTestServer, type TestServer } from '../../../stand-ins/server/test-support';
import { browserStorage, control, recordingFetch } from '../../test-support/standIn';
import { StorageKeys } from '../storage/storageKeys';
import { LineSelectorService } from './lineSelector';

let up: TestServer;
let down: TestServer;
let hanging: TestServer;

beforeAll(async () => {
  [up, down, hanging] = await Promise.all([startTestServer(), startTestServer(), startTestServer()]);
  await control(down, 'line', { mode: 'fail' });
  await control(hanging, 'line', { mode: 'hang' });
});

afterAll(async () => {
  await Promise.all([up, down, hanging].map((server) => server.dispose()));
});

function selector(lines: () => string[], probePath = '/health') {
  const storage = browserStorage();
  const recorder = recordingFetch();
  const aborted: string[] = [];
  const fetchWithAborts: typeof fetch = (input, init) => {
    init?.signal?.addEventListener('abort', () => aborted.push(String(input)));
    return recorder.fetch(input, init);
  };
  const service = new LineSelectorService({ storage, baseUrls: lines, probePath: () => probePath, fetch: fetchWithAborts });
  return { service, storage, seen: recorder.seen, aborted };
}

describe('LineSelector', () => {
  it('keeps the line that answers while one fails and one hangs, and aborts the hanging probe', async () => {
    const { service, storage, aborted } = selector(() => [hanging.url, down.url, up.url]);
    await service.initForStartup();
    expect(service.available).toBe(true);
    expect(service.baseUrl).toBe(up.url);
    expect(storage.get(StorageKeys.bestBaseUrl)).toBe(up.url);
    expect(aborted).toContain(`${hanging.url}/health`);
    expect(aborted).not.toContain(`${up.url}/health`);
  });

  it('trims candidates, drops blanks and duplicates, and probes each once', async () => {
    const { service, seen } = selector(() => [` ${up.url} `, up.url, '', down.url]);
    expect(service.candidates()).toEqual([up.url, down.url]);
    expect(service.initialBaseUrl).toBe(up.url);
    await service.selectAvailable();
    expect(seen.map((request) => request.url).sort()).toEqual([`${down.url}/health`, `${up.url}/health`].sort());
    expect(seen.every((request) => request.headers.get('accept') === 'application/json')).toBe(true);
  });

  it('serves the remembered line while the sweep runs, then the winner', async () => {
    const { service, storage } = selector(() => [up.url, down.url]);
    storage.set(StorageKeys.bestBaseUrl, down.url);
    const sweep = service.initForStartup();
    expect(service.baseUrl).toBe(down.url);
    await sweep;
    expect(service.baseUrl).toBe(up.url);
    expect(storage.get(StorageKeys.bestBaseUrl)).toBe(up.url);
  });

  it('ignores a remembered line that is no longer configured', async () => {
    const { service, storage } = selector(() => [down.url]);
    storage.set(StorageKeys.bestBaseUrl, 'http://127.0.0.1:9');
    await service.initForStartup();
    expect(service.available).toBe(false);
    expect(service.baseUrl).toBe(down.url);
    expect(storage.get(StorageKeys.bestBaseUrl)).toBe('http://127.0.0.1:9');
  });

  it('finds no line when every answer is an error status', async () => {
    const { service } = selector(() => [up.url, down.url], '/no-such-probe');
    await service.selectAvailable();
    expect(service.available).toBe(false);
  });

  it('sends nothing when no line is configured', async () => {
    const { service, seen } = selector(() => []);
    await service.initForStartup();
    expect(seen).toHaveLength(0);
    expect(service.available).toBe(false);
    expect(service.baseUrl).toBe('');
  });

  it('counts an unreachable line as not available', async () => {
    const { service } = selector(() => ['http://127.0.0.1:9']);
    expect(await service.probe('http://127.0.0.1:9')).toEqual({ baseUrl: 'http://127.0.0.1:9', available: false });
  });
});
