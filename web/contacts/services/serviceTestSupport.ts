import demo from '../../../config/runtime-config/demo.json';
import { browserStorage, recordingFetch, signIn, TEST_CLIENT_ID, type TestServer } from '../../test-support/standIn';
import { ApiClientService } from '../../shell/api/apiClient';
import { StorageKeys } from '../../shell/storage/storageKeys';

/** An API client of one demo user against the stand-in server, recording what it sends. */
export async function signedInClient(server: TestServer, username = 'alice', password = 'Alice#2025') {
  const storage = browserStorage();
  const recorder = recordingFetch();
  const client = new ApiClientService({
    storage,
    baseUrl: () => server.url,
    clientId: () => TEST_CLIENT_ID,
    publicKeyBase64: () => demo.rsaPublicKeyBase64,
    now: () => Date.now(),
    fetch: recorder.fetch,
  });
  const tokens = await signIn(server, username, password);
  storage.set(StorageKeys.accessToken, tokens['access_token']);
  storage.set(StorageKeys.refreshToken, tokens['refresh_token']);
  return { client, seen: recorder.seen, imUserId: String(tokens['im_user_id']) };
}

/** A client whose every request answers the given envelope, for the envelope rules alone. */
export function cannedClient(envelope: unknown) {
  const calls: { method: string; path: string; body?: unknown; params?: unknown }[] = [];
  const answer = (method: string) => async (path: string, second?: unknown) => {
    calls.push(method === 'get' ? { method, path, params: (second as { params?: unknown } | undefined)?.params } : { method, path, body: second });
    return { data: envelope } as never;
  };
  return { client: { get: answer('get'), post: answer('post'), put: answer('put') }, calls };
}
