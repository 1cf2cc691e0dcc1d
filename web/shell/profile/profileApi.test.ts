// @vitest-environment node
import { describe, expect, it } from 'vitest';
import demo from '../../../config/runtime-config/demo.json';
import { browserStorage, recordingFetch, signIn, TEST_CLIENT_ID, useStandInServer } from '../../test-support/standIn';
import { ApiClientService } from '../api/apiClient';
import { createAuthApi } from '../auth/authApi';
import { StorageKeys } from '../storage/storageKeys';
import { createProfileServices, profileUpdateBody, USER_PROFILE_UPDATED_EVENT, type ProfileServiceDeps } from './profileApi';

const server = useStandInServer();
const OFFLINE = () => 'http://127.0.0.1:9';

function setup(options: { desktop?: boolean; emitFails?: boolean; baseUrl?: () => string } = {}) {
  const storage = browserStorage();
  const recorder = recordingFetch();
  const client = new ApiClientService({
    storage,
    baseUrl: options.baseUrl ?? (() => server().url),
    clientId: () => TEST_CLIENT_ID,
    publicKeyBase64: () => demo.rsaPublicKeyBase64,
    now: () => Date.now(),
    fetch: recorder.fetch,
  });
  const auth = createAuthApi({ client, storage, clientId: () => TEST_CLIENT_ID });
  const emitted: [string, unknown][] = [];
  const page = new EventTarget();
  const notices: unknown[] = [];
  page.addEventListener(USER_PROFILE_UPDATED_EVENT, (event) => notices.push((event as CustomEvent).detail));
  const services = createProfileServices({
    client,
    storage,
    events: {
      isDesktopShell: () => options.desktop ?? true,
      emit: async (event, payload) => {
        if (options.emitFails) throw 'event module unavailable';
        emitted.push([event, payload]);
      },
    },
    fetchUserInfo: () => auth.getUserInfoWithAutoRefresh(),
    target: () => page,
  });
  return { storage, services, emitted, notices, seen: recorder.seen };
}

async function signedIn(options: Parameters<typeof setup>[0] = {}) {
  const context = setup(options);
  const tokens = await signIn(server());
  context.storage.set(StorageKeys.accessToken, tokens['access_token']);
  context.storage.set(StorageKeys.refreshToken, tokens['refresh_token']);
  return context;
}

describe('uploads and profile updates against the stand-in server', () => {
  it('uploads a file as one multipart field and sets it as the avatar', async () => {
    const { services, seen } = await signedIn();
    const uploaded = await services.OssUploadApi.uploadFile(new File(['avatar bytes'], 'me.jpg', { type: 'image/jpeg' }));
    expect(uploaded.fileName).toBe('me.jpg');
    expect(uploaded.url).toMatch(/^http:\/\/127\.0\.0\.1:\d+\//);
    expect(seen[0]!.headers.get('content-type')).toMatch(/^multipart\/form-data; boundary=/);
    expect(seen[0]!.headers.get('encrypt-key')).toBeNull();
    expect(seen[0]!.body).toContain('name="file"; filename="me.jpg"');
    const served = await fetch(uploaded.url);
    expect(await served.text()).toBe('avatar bytes');

    const data = await services.ProfileApi.updateProfile({ nickname: 'Alicia', avatarOssId: `  ${uploaded.ossId} ` });
    expect(data).toMatchObject({ nickname: 'Alicia', avatarOssId: uploaded.ossId });
    expect(JSON.parse(seen[1]!.body)).toEqual({ nickname: 'Alicia', avatar: uploaded.ossId });
  });

  it('passes the server message of a refused update', async () => {
    const { services } = await signedIn();
    await expect(services.ProfileApi.updateProfile({ avatarOssId: 'no-such-file' })).rejects.toThrow('文件不存在');
  });

  it('reloads the user info into the cache and tells this page and every window', async () => {
    const { services, storage, emitted, notices } = await signedIn();
    const info = await services.refreshUserInfoAndBroadcast();
    expect(info?.['username']).toBe('alice');
    expect(JSON.parse(storage.get(StorageKeys.userInfoCache)!)).toEqual(info);
    expect(notices).toEqual([{ userInfo: info }]);
    expect(emitted).toEqual([[USER_PROFILE_UPDATED_EVENT, { userInfo: info }]]);
  });

  it('offline, leaves the cache alone, still sends an empty notice and returns none', async () => {
    const { services, storage, emitted, notices } = setup({ baseUrl: OFFLINE });
    storage.set(StorageKeys.userInfoCache, '{"username":"alice"}');
    expect(await services.refreshUserInfoAndBroadcast()).toBeNull();
    expect(storage.get(StorageKeys.userInfoCache)).toBe('{"username":"alice"}');
    expect(notices).toEqual([{}]);
    expect(emitted).toEqual([[USER_PROFILE_UPDATED_EVENT, {}]]);
  });
});

describe('profile notice', () => {
  it.each([
    { name: 'outside the desktop shell', desktop: false, emitFails: false },
    { name: 'when the shell event fails', desktop: true, emitFails: true },
  ])('$name is only the DOM event of the calling page and never fails', async ({ desktop, emitFails }) => {
    const { services, emitted, notices } = setup({ desktop, emitFails });
    await expect(services.broadcastUserProfileUpdated()).resolves.toBeUndefined();
    expect(notices).toEqual([{}]);
    expect(emitted).toEqual([]);
  });
});

describe('answers of the upload', () => {
  function answering(envelope: unknown) {
    const client = { post: async () => ({ data: envelope }), put: async () => ({ data: envelope }) } as unknown as ProfileServiceDeps['client'];
    return createProfileServices({
      client,
      storage: { set: () => undefined },
      events: { isDesktopShell: () => false, emit: async () => undefined },
      fetchUserInfo: async () => ({}),
      target: () => new EventTarget(),
    });
  }

  it.each([
    { name: 'code as the text 200', envelope: { code: '200', data: { url: ' http://x/f ', ossId: ' 9 ', fileName: null } }, result: { url: 'http://x/f', ossId: '9', fileName: '' } },
    { name: 'a numeric storage id', envelope: { code: 200, data: { url: 'http://x/f', ossId: 12 } }, result: { url: 'http://x/f', ossId: '12', fileName: '' } },
  ])('accepts $name', async ({ envelope, result }) => {
    expect(await answering(envelope).OssUploadApi.uploadFile(new Blob(['x']))).toEqual(result);
  });

  it.each([
    { name: 'success without a storage id', envelope: { code: 200, data: { url: 'http://x/f' } }, error: '上传接口缺少 url 或 ossId' },
    { name: 'success without data', envelope: { code: 0 }, error: '上传接口缺少 url 或 ossId' },
    { name: 'a refusal without message', envelope: { code: 500 }, error: '上传失败' },
    { name: 'a refusal with an empty message', envelope: { code: 500, msg: '' }, error: '' },
  ])('fails on $name with "$error"', async ({ envelope, error }) => {
    await expect(answering(envelope).OssUploadApi.uploadFile(new Blob(['x']))).rejects.toThrow(new Error(error));
  });

  it('answers an empty object for an update without data', async () => {
    expect(await answering({ code: 200 }).ProfileApi.updateProfile({ bio: '' })).toEqual({});
  });
});

describe('profileUpdateBody', () => {
  it.each([
    { name: 'only a padded avatar id', input: { avatarOssId: '  77 ' }, body: { avatar: '77' } },
    { name: 'birthday null is sent', input: { birthday: null }, body: { birthday: null } },
    { name: 'birthday absent is not sent', input: { nickname: '' }, body: { nickname: '' } },
    { name: 'null texts and blank ids are left out', input: { nickname: null, sex: null, city: null, avatarOssId: ' ', profileCardCoverOssId: '' }, body: {} },
    {
      name: 'every member, in order',
      input: { profileCardCoverOssId: 'c', avatarOssId: 'a', bio: 'b', address: 'ad', city: 'ci', province: 'p', birthday: '2000-01-01', sex: '1', nickname: 'n' },
      body: { nickname: 'n', sex: '1', birthday: '2000-01-01', province: 'p', city: 'ci', address: 'ad', bio: 'b', avatar: 'a', profileCardCover: 'c' },
    },
  ])('$name', ({ input, body }) => {
    const built = profileUpdateBody(input);
    expect(built).toEqual(body);
    expect(Object.keys(built)).toEqual(Object.keys(body));
  });
});
