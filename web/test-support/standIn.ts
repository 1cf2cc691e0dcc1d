import { afterAll, beforeAll, beforeEach, vi } from 'vitest';
import { control, signIn, startTestServer, TEST_CLIENT_ID, type TestServer } from '../../stand-ins/server/test-support';
export { browserStorage } from './memoryStorage';

export { control, signIn, TEST_CLIENT_ID, type TestServer };

/**
 * One stand-in server on a loopback port for the whole file, reset before each test.
 * Tests against it sign in and talk HTTP, so they get more than the unit default: on a
 * loaded two-core CI runner one sign-in plus a few requests can pass five seconds.
 */
export function useStandInServer(): () => TestServer {
  vi.setConfig({ testTimeout: 30_000 });
  let server: TestServer | null = null;
  beforeAll(async () => {
    server = await startTestServer();
  });
  afterAll(async () => {
    await server?.dispose();
  });
  beforeEach(async () => {
    await control(server!, 'reset');
    server!.logLines.length = 0;
  });
  return () => server!;
}

export interface SeenRequest {
  url: string;
  method: string;
  headers: Headers;
  body: string;
}

/** Resolves once the condition holds, checking on every turn of the event loop. */
export async function until(condition: () => boolean, limitMs = 5000): Promise<void> {
  const started = Date.now();
  while (!condition()) {
    if (Date.now() - started > limitMs) throw new Error('condition not reached');
    await new Promise((resolve) => setImmediate(resolve));
  }
}

/**
 * The real fetch, recording what goes out. Requests that `holdWhen` picks wait until
 * `releaseWhen` holds, so tests can make requests overlap.
 */
export function recordingFetch(
  holdWhen: (url: string) => boolean = () => false,
  releaseWhen: () => boolean = () => true,
): { fetch: typeof fetch; seen: SeenRequest[] } {
  const seen: SeenRequest[] = [];
  const recording: typeof fetch = async (input, init) => {
    const request = input instanceof Request ? input.clone() : new Request(input, init);
    seen.push({ url: request.url, method: request.method, headers: request.headers, body: await request.text() });
    if (holdWhen(request.url)) await until(releaseWhen);
    return globalThis.fetch(input, init);
  };
  return { fetch: recording, seen };
}

export function requestLines(server: TestServer, pathname: string): string[] {
  return server.logLines.filter((line) => line.includes(` ${pathname} `));
}
