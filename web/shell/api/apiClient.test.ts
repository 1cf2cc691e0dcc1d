// @vitest-environment node
import { describe, expect, it, vi } from 'vitest';
import demo from '../../../config/runtime-config/demo.json';
import { browserStorage, control, recordingFetch, requestLines, signIn, TEST_CLIENT_ID, until, useStandInServer } from '../../test-support/standIn';
import { SESSION_KEYS, StorageKeys } from '../storage/storageKeys';
import { clearAuthKeys } from './sessionKeys';
import { ApiClientService, REFRESH_UNAVAILABLE_TEXT } from './apiClient';
import { ApiPaths } from './apiPaths';

const server = useStandInServer();

// A held refresh waits until three unauthorised answers are in, so that requests failing together overlap it.
const threeUnauthorisedIn = () => requestLines(server(), ApiPaths.appUserInfo).length >= 3;

/** With `releaseRefreshWhen`, a refresh request is held until it answers true. */
function setup(now = () => Date.now(), releaseRefreshWhen: (() => boolean) | null = null) {
  const storage = browserStorage();
  const recorder = recordingFetch(
    (url) => releaseRefreshWhen !== null && url.endsWith(ApiPaths.authRefresh),
    () => releaseRefreshWhen?.() ?? true,
  );
  return { storage, ...clientOn(storage, recorder.fetch, now), seen: recorder.seen };
}

function clientOn(storage: ReturnType<typeof browserStorage>, fetch: typeof globalThis.fetch, now = () => Date.now()) {
  const client = new ApiClientService({
    storage,
    baseUrl: () => server().url,
    clientId: () => TEST_CLIENT_ID,
    publicKeyBase64: () => demo.rsaPublicKeyBase64,
    now,
    fetch,
  });
  const unauthorized = vi.fn();
  client.setUnauthorizedHandler(unauthorized);
  return { client, unauthorized };
}

async function signedIn(now?: () => number, releaseRefreshWhen: (() => boolean) | null = null) {
  const context = setup(now, releaseRefreshWhen);
  const tokens = await signIn(server());
  context.storage.set(StorageKeys.accessToken, tokens.access_token);
  context.storage.set(StorageKeys.refreshToken, tokens.refresh_token);
  context.storage.set(StorageKeys.userSig, tokens.user_sig);
  context.storage.set(StorageKeys.bestBaseUrl, server().url);
  server().logLines.length = 0;
  return { ...context, tokens };
}

describe('ApiClient requests', () => {
  it('sends the client id and bearer token and hands back the parsed envelope', async () => {
    const { client, seen, tokens } = await signedIn();
    const answer = await client.get<{ code: number; data: { username: string } }>(ApiPaths.appUserInfo);
    expect(answer.data.code).toBe(200);
    expect(answer.data.data.username).toBe('alice');
    expect(seen[0]!.headers.get('clientid')).toBe(TEST_CLIENT_ID);
    expect(seen[0]!.headers.get('authorization')).toBe(`Bearer ${tokens.access_token}`);
    expect(seen[0]!.headers.get('content-type')).toBeNull();
  });

  it('leaves the multipart type and boundary to the HTTP layer', async () => {
    const { client, seen } = await signedIn();
    const form = new FormData();
    form.append('file', new Blob(['hello'], { type: 'text/plain' }), 'hello.txt');
    await client.post(ApiPaths.appOssUpload, form);
    const boundary = /^multipart\/form-data; boundary=(.+)$/.exec(seen[0]!.headers.get('content-type') ?? '')?.[1];
    expect(boundary).toBeTruthy();
    expect(seen[0]!.body).toContain(`--${boundary}`);
  });
});

describe('ApiClient token refresh', () => {
  it.each(['http', 'envelope'] as const)('refreshes once and retries once after an %s 401', async (style) => {
    const { client, storage, unauthorized, tokens } = await signedIn();
    await control(server(), 'unauthorized', { count: 1, style });
    const answer = await client.get<{ code: number }>(ApiPaths.appUserInfo);
    expect(answer.data.code).toBe(200);
    expect(requestLines(server(), ApiPaths.authRefresh)).toHaveLength(1);
    expect(requestLines(server(), ApiPaths.appUserInfo)).toHaveLength(2);
    expect(storage.get(StorageKeys.accessToken)).not.toBe(tokens.access_token);
    expect(unauthorized).not.toHaveBeenCalled();
  });

  it.each([
    ['http', /status code 401/],
    ['envelope', /^Unauthorized$/],
  ] as const)('never refreshes a retry again (%s style)', async (style, message) => {
    const { client, unauthorized } = await signedIn();
    await control(server(), 'unauthorized', { count: 2, style });
    await expect(client.get(ApiPaths.appUserInfo)).rejects.toThrow(message);
    expect(requestLines(server(), ApiPaths.authRefresh)).toHaveLength(1);
    expect(requestLines(server(), ApiPaths.appUserInfo)).toHaveLength(2);
    expect(unauthorized).toHaveBeenCalledTimes(1);
  });

  it('shares one refresh among requests that fail together', async () => {
    const { client, seen } = await signedIn(undefined, threeUnauthorisedIn);
    await control(server(), 'tokens/expire');
    const answers = await Promise.all([0, 1, 2].map(() => client.get<{ code: number }>(ApiPaths.appUserInfo)));
    expect(seen.filter((request) => request.url.endsWith(ApiPaths.authRefresh))).toHaveLength(1);
    expect(answers.map((answer) => answer.data.code)).toEqual([200, 200, 200]);
    expect(requestLines(server(), ApiPaths.authRefresh)).toHaveLength(1);
    expect(requestLines(server(), ApiPaths.appUserInfo)).toHaveLength(6);
  });

  it('forgets the sign-in and signals once when the shared refresh is refused', async () => {
    const { client, storage, unauthorized } = await signedIn(undefined, threeUnauthorisedIn);
    storage.set(StorageKeys.refreshToken, 'not-a-refresh-token');
    await control(server(), 'tokens/expire');
    const results = await Promise.allSettled([0, 1, 2].map(() => client.get(ApiPaths.appUserInfo)));
    expect(results.every((result) => result.status === 'rejected')).toBe(true);
    expect(requestLines(server(), ApiPaths.authRefresh)).toHaveLength(1);
    expect(requestLines(server(), ApiPaths.appUserInfo)).toHaveLength(3);
    expect(unauthorized).toHaveBeenCalledTimes(1);
    for (const key of SESSION_KEYS) expect(storage.get(key)).toBeNull();
    expect(storage.get(StorageKeys.bestBaseUrl)).toBe(server().url);
  });

  // The refresh request meets a fault once; every later one reaches the server.
  const refreshFaults = {
    'a server error': async () => new Response('{"code":500,"msg":"boom"}', { status: 500 }),
    'an unreadable answer': async () => new Response('<html>gateway</html>', { status: 200 }),
    'an envelope with a server error': async () => Response.json({ code: 500, msg: '服务繁忙' }),
    'no answer at all': async () => Promise.reject(new TypeError('fetch failed')),
  } satisfies Record<string, () => Promise<Response>>;

  function signedInWithRefreshFault(fault: () => Promise<Response>) {
    let faults = 1;
    const faulty: typeof globalThis.fetch = async (input, init) => {
      const url = input instanceof Request ? input.url : String(input);
      if (url.endsWith(ApiPaths.authRefresh) && faults > 0) {
        faults -= 1;
        return fault();
      }
      return globalThis.fetch(input, init);
    };
    return signedInOn(faulty);
  }

  async function signedInOn(fetch: typeof globalThis.fetch) {
    const storage = browserStorage();
    const tokens = await signIn(server());
    storage.set(StorageKeys.accessToken, tokens.access_token);
    storage.set(StorageKeys.refreshToken, tokens.refresh_token);
    storage.set(StorageKeys.userSig, tokens.user_sig);
    storage.set(StorageKeys.autoLoginEnabled, '1');
    return { storage, tokens, ...clientOn(storage, fetch) };
  }

  it.each(Object.entries(refreshFaults))('keeps the sign-in when the refresh meets %s, and refreshes again on the next request', async (_name, fault) => {
    const { client, storage, unauthorized, tokens } = await signedInWithRefreshFault(fault);
    await control(server(), 'tokens/expire');
    await expect(client.get(ApiPaths.appUserInfo)).rejects.toThrow(REFRESH_UNAVAILABLE_TEXT);
    expect(unauthorized).not.toHaveBeenCalled();
    expect(storage.get(StorageKeys.refreshToken)).toBe(tokens.refresh_token);
    expect(storage.get(StorageKeys.userSig)).toBe(tokens.user_sig);
    expect(storage.get(StorageKeys.autoLoginEnabled)).toBe('1');

    const answer = await client.get<{ code: number }>(ApiPaths.appUserInfo);
    expect(answer.data.code).toBe(200);
    expect(storage.get(StorageKeys.accessToken)).not.toBe(tokens.access_token);
    expect(unauthorized).not.toHaveBeenCalled();
  });

  it('forgets the sign-in when the refresh is refused with an HTTP status', async () => {
    const refusing: typeof globalThis.fetch = async (input, init) => {
      const url = input instanceof Request ? input.url : String(input);
      if (url.endsWith(ApiPaths.authRefresh)) return new Response('{"code":401,"msg":"invalid"}', { status: 401 });
      return globalThis.fetch(input, init);
    };
    const { client, storage, unauthorized } = await signedInOn(refusing);
    await control(server(), 'tokens/expire');
    await expect(client.get(ApiPaths.appUserInfo)).rejects.toThrow();
    expect(unauthorized).toHaveBeenCalledTimes(1);
    for (const key of SESSION_KEYS) expect(storage.get(key)).toBeNull();
  });

  it('sends no refresh without a stored refresh token', async () => {
    const { client, storage, unauthorized } = await signedIn();
    storage.remove(StorageKeys.refreshToken);
    storage.set(StorageKeys.uiThemeMode, 'dark');
    await control(server(), 'unauthorized', { count: 1, style: 'envelope' });
    await expect(client.get(ApiPaths.appUserInfo)).rejects.toThrow('Unauthorized');
    expect(requestLines(server(), ApiPaths.authRefresh)).toHaveLength(0);
    expect(unauthorized).toHaveBeenCalledTimes(1);
    for (const key of SESSION_KEYS) expect(storage.get(key)).toBeNull();
    expect(storage.get(StorageKeys.uiThemeMode)).toBe('dark');
  });

  it('encrypts a retried body afresh under a new key', async () => {
    const { client, seen } = await signedIn();
    await control(server(), 'unauthorized', { count: 1 });
    const body = { platform: 'web', content: '反馈 "quoted"', contact: 'a@b.c' };
    await client.post(ApiPaths.appSettingFeedback, body, { headers: { isEncrypt: 'true' } });
    const sends = seen.filter((request) => request.url.endsWith(ApiPaths.appSettingFeedback));
    expect(sends).toHaveLength(2);
    const [first, retry] = sends;
    expect(first!.headers.get('encrypt-key')).toBeTruthy();
    expect(retry!.headers.get('encrypt-key')).not.toBe(first!.headers.get('encrypt-key'));
    expect(retry!.body).not.toBe(first!.body);
    expect(JSON.parse(String(retry!.body))).toMatch(/^[A-Za-z0-9+/]+=*$/);
    expect(server().world.state.feedback.at(-1)?.body).toEqual(body);
  });

  it('fails an encrypted request before sending when the key is unusable', async () => {
    const { storage, seen } = setup();
    const client = new ApiClientService({
      storage,
      baseUrl: () => server().url,
      clientId: () => TEST_CLIENT_ID,
      publicKeyBase64: () => '',
      now: () => Date.now(),
      fetch: recordingFetch().fetch,
    });
    await expect(client.post(ApiPaths.authLogin, { username: 'alice' }, { headers: { isEncrypt: 'true' } })).rejects.toThrow(
      'RSA encryption failed for AES key',
    );
    expect(seen).toHaveLength(0);
  });

  it('leaves a sign-out that meets a 401 alone: no refresh, no signal', async () => {
    const { client, unauthorized } = await signedIn();
    await control(server(), 'unauthorized', { count: 1 });
    await expect(client.get(ApiPaths.appUserInfo, { skipAuthRefresh: true })).rejects.toThrow(/401/);
    expect(requestLines(server(), ApiPaths.authRefresh)).toHaveLength(0);
    expect(unauthorized).not.toHaveBeenCalled();
  });

  it('raises the unauthorised signal at most once per 1200 ms', () => {
    let now = 10_000;
    const { client, unauthorized } = setup(() => now);
    client.notifyUnauthorized();
    now += 1199;
    client.notifyUnauthorized();
    now += 1;
    client.notifyUnauthorized();
    expect(unauthorized).toHaveBeenCalledTimes(2);
  });
});

describe('a token refresh that outlives its sign-in', () => {
  async function refreshHeldUntil(change: (storage: ReturnType<typeof browserStorage>) => Promise<void>, refusedRefresh: boolean, made: (client: ApiClientService) => void = () => undefined) {
    let release = false;
    const { storage, client, unauthorized, seen } = setup(undefined, () => release);
    made(client);
    const alice = await signIn(server());
    storage.set(StorageKeys.accessToken, alice.access_token);
    storage.set(StorageKeys.refreshToken, refusedRefresh ? 'not-a-refresh-token' : alice.refresh_token);
    await control(server(), 'unauthorized', { count: 1, style: 'http' });
    const request = client.get(ApiPaths.appUserInfo).catch((error: unknown) => error);
    await until(() => seen.some((sent) => sent.url.endsWith(ApiPaths.authRefresh)));
    await change(storage);
    release = true;
    await request;
    return { storage, unauthorized };
  }

  it.each([
    { refresh: 'succeeds', refused: false },
    { refresh: 'is refused', refused: true },
  ])('after a sign-out stores no token and ends nothing when it $refresh', async ({ refused }) => {
    const { storage, unauthorized } = await refreshHeldUntil(async (held) => clearAuthKeys(held), refused);
    for (const key of SESSION_KEYS) expect(storage.get(key)).toBeNull();
    expect(unauthorized).not.toHaveBeenCalled();
  });

  it.each([
    { refresh: 'succeeds', refused: false },
    { refresh: 'is refused', refused: true },
  ])('leaves the next account signed in when it $refresh', async ({ refused }) => {
    let bob: Record<string, string> = {};
    const { storage, unauthorized } = await refreshHeldUntil(async (held) => {
      clearAuthKeys(held);
      bob = await signIn(server(), 'bob', 'Bob#2025');
      held.set(StorageKeys.accessToken, bob.access_token!);
      held.set(StorageKeys.refreshToken, bob.refresh_token!);
      held.set(StorageKeys.userSig, bob.user_sig!);
    }, refused);
    expect(storage.get(StorageKeys.accessToken)).toBe(bob.access_token);
    expect(storage.get(StorageKeys.refreshToken)).toBe(bob.refresh_token);
    expect(storage.get(StorageKeys.userSig)).toBe(bob.user_sig);
    expect(unauthorized).not.toHaveBeenCalled();
  });

  it("refreshes again for the next account's request that joined it, and retries that request once", async () => {
    let bobsRequest: Promise<unknown> = Promise.resolve();
    let client: ApiClientService | null = null;
    const { storage, unauthorized } = await refreshHeldUntil(async (held) => {
      clearAuthKeys(held);
      const bob = await signIn(server(), 'bob', 'Bob#2025');
      held.set(StorageKeys.accessToken, bob.access_token!);
      held.set(StorageKeys.refreshToken, bob.refresh_token!);
      await control(server(), 'unauthorized', { count: 1, style: 'http' });
      bobsRequest = client!.get(ApiPaths.appUserInfo).then(
        (answer) => answer,
        (error: unknown) => error,
      );
      await until(() => requestLines(server(), ApiPaths.appUserInfo).length >= 2);
    }, false, (made) => (client = made));
    const answer = (await bobsRequest) as { data?: { code?: unknown } };
    expect(answer).not.toBeInstanceOf(Error);
    expect(answer.data?.code).toBe(200);
    expect(storage.get(StorageKeys.refreshToken)).not.toBeNull();
    expect(unauthorized).not.toHaveBeenCalled();
  });
});

describe('a request answered after its sign-in changed', () => {
  /** Alice's first user-info request is held until `release`; the next requests pass. */
  async function heldRequestOfAlice() {
    let release = false;
    let held = false;
    const storage = browserStorage();
    const recorder = recordingFetch(
      (url) => {
        if (held || !url.endsWith(ApiPaths.appUserInfo)) return false;
        held = true;
        return true;
      },
      () => release,
    );
    const { client, unauthorized } = clientOn(storage, recorder.fetch);
    const alice = await signIn(server());
    storage.set(StorageKeys.accessToken, alice.access_token!);
    storage.set(StorageKeys.refreshToken, alice.refresh_token!);
    const request = client.get(ApiPaths.appUserInfo).then(
      (answer) => answer as { data?: { code?: unknown } },
      (error: unknown) => error,
    );
    await until(() => held);
    return { storage, client, unauthorized, seen: recorder.seen, request, releaseWith: (release_: boolean) => (release = release_) };
  }

  it('is not refreshed and sent again as the account that signed in meanwhile', async () => {
    const { storage, unauthorized, seen, request, releaseWith } = await heldRequestOfAlice();
    clearAuthKeys(storage);
    const bob = await signIn(server(), 'bob', 'Bob#2025');
    storage.set(StorageKeys.accessToken, bob.access_token!);
    storage.set(StorageKeys.refreshToken, bob.refresh_token!);
    await control(server(), 'unauthorized', { count: 1, style: 'http' });
    releaseWith(true);

    expect(await request).toBeInstanceOf(Error);
    expect(seen.filter((sent) => sent.url.endsWith(ApiPaths.authRefresh))).toHaveLength(0);
    expect(requestLines(server(), ApiPaths.appUserInfo)).toHaveLength(1);
    expect(storage.get(StorageKeys.accessToken)).toBe(bob.access_token);
    expect(storage.get(StorageKeys.refreshToken)).toBe(bob.refresh_token);
    expect(unauthorized).not.toHaveBeenCalled();
  });

  it("is refreshed and sent again when only its own sign-in's refresh replaced the token meanwhile", async () => {
    const { storage, client, unauthorized, request, releaseWith } = await heldRequestOfAlice();
    const sentUnder = storage.get(StorageKeys.refreshToken);
    expect(await client.refreshAccessToken()).toBe(true);
    expect(storage.get(StorageKeys.refreshToken)).not.toBe(sentUnder);
    await control(server(), 'unauthorized', { count: 1, style: 'http' });
    releaseWith(true);

    const answer = await request;
    expect(answer).not.toBeInstanceOf(Error);
    expect((answer as { data?: { code?: unknown } }).data?.code).toBe(200);
    expect(unauthorized).not.toHaveBeenCalled();
  });
});

describe('windows of the program, each with its own copy of the sign-in', () => {
  /** Windows over one shared table (the native one): each reads it at its start and when asked, and writes through to it. */
  function windowsOver(shared: Map<string, string>) {
    let turns: Promise<unknown> = Promise.resolve();
    const oneRefreshAtATime = <T>(refresh: () => Promise<T>): Promise<T> => {
      const turn = turns.then(refresh);
      turns = turn.catch(() => undefined);
      return turn;
    };
    return () => {
      const copy = new Map(shared);
      const storage = {
        get: (key: string) => copy.get(key) ?? null,
        set: (key: string, value: string) => {
          copy.set(key, value);
          shared.set(key, value);
        },
        remove: (key: string) => {
          copy.delete(key);
          shared.delete(key);
        },
      };
      const client = new ApiClientService({
        storage,
        baseUrl: () => server().url,
        clientId: () => TEST_CLIENT_ID,
        publicKeyBase64: () => demo.rsaPublicKeyBase64,
        now: () => Date.now(),
        fetch: (input, init) => globalThis.fetch(input, init),
        reloadShared: async () => {
          copy.clear();
          for (const [key, value] of shared) copy.set(key, value);
        },
        oneRefreshAtATime,
      });
      const unauthorized = vi.fn();
      client.setUnauthorizedHandler(unauthorized);
      return { client, unauthorized };
    };
  }

  it.each([
    { when: 'one after the other', together: false },
    { when: 'all at once', together: true },
  ])('keep the main window signed in when two more windows meet an expired token $when', async ({ together }) => {
    const tokens = await signIn(server());
    const shared = new Map([
      [StorageKeys.accessToken, tokens.access_token!],
      [StorageKeys.refreshToken, tokens.refresh_token!],
      [StorageKeys.bestBaseUrl, server().url],
    ]);
    const openWindow = windowsOver(shared);
    const windows = [openWindow(), openWindow(), openWindow()];
    server().logLines.length = 0;
    await control(server(), 'tokens/expire');
    const ask = ({ client }: (typeof windows)[number]) => client.get<{ code: number }>(ApiPaths.appUserInfo);
    const answers = together ? await Promise.all(windows.map(ask)) : [await ask(windows[1]!), await ask(windows[2]!), await ask(windows[0]!)];

    expect(answers.map((answer) => answer.data.code)).toEqual([200, 200, 200]);
    expect(requestLines(server(), ApiPaths.authRefresh)).toHaveLength(1);
    for (const { unauthorized } of windows) expect(unauthorized).not.toHaveBeenCalled();
    expect(shared.get(StorageKeys.refreshToken)).toBeTruthy();
    expect(shared.get(StorageKeys.refreshToken)).not.toBe(tokens.refresh_token);
    // The main window goes on under the sign-in the others refreshed.
    expect((await windows[0]!.client.get<{ code: number }>(ApiPaths.appUserInfo)).data.code).toBe(200);
  });
});
