// @vitest-environment node
import { describe, expect, it, vi } from 'vitest';
import { call, control, signIn, startTestServer } from '../../../stand-ins/server/test-support';
import type { ImService } from '../../chat-service/imService';
import type { ImProfileUpdatePayload } from '../../shell/bridge-requests/imProfilePayload';
import { useProfileEdit } from '../../settings/profile/useProfileEdit';
import { HeldRequests } from '../../test-support/heldRequests';
import { homeKit, type fakeIm } from '../../test-support/homeKit';
import { serverCloudRun } from '../../test-support/serverCloudRun';
import { standInOverServerCloud } from '../../test-support/serverCloudService';

// alice saves her own profile with fields emptied while her chat-profile request is held on its
// way to the cloud, and her other client, driven from here, saves the same fields meanwhile.

vi.stubGlobal('window', Object.assign(new EventTarget(), { document: Object.assign(new EventTarget(), { visibilityState: 'visible' }) }));

const run = serverCloudRun();

async function aliceClient(network = new HeldRequests()) {
  const { service } = await standInOverServerCloud(run.server!, network.sockets);
  run.services.push(service);
  const credentials = await signIn(run.server!, 'alice', 'Alice#2025');
  expect(await service.login(credentials['im_user_id'], credentials['user_sig'])).toBe(true);
  return { service, token: String(credentials['access_token']) };
}

function business(token: string) {
  const answer = async (path: string, options: Parameters<typeof call>[2] = {}) => {
    const { envelope } = await call(run.server!, path, { token, ...options });
    if (envelope.code !== 200) throw new Error(envelope.msg || '保存失败');
    return envelope.data as Record<string, unknown>;
  };
  return { getInfo: () => answer('/app/user/getInfo'), update: (body: unknown) => answer('/app/user/profile', { method: 'PUT', body }) };
}

/** The chat profile as the main window's bridge writes it for the profile window. */
const chatUpdate = (service: ImService) => (payload: ImProfileUpdatePayload) =>
  service.updateMyProfile({ nick: payload.nick, selfSignature: payload.selfSignature, birthday: payload.birthday, location: payload.location });

/** alice's main window and her profile window, her profile saved once with a signature and a city. */
async function aliceWindows(network: HeldRequests) {
  const alice = await aliceClient(network);
  const api = business(alice.token);
  await api.update({ nickname: '爱丽丝', bio: '旧签名', city: '杭州', province: '' });
  await alice.service.updateMyProfile({ nick: '爱丽丝', selfSignature: '旧签名', location: '杭州' });
  const kit = homeKit({ im: { im: alice.service, callbacks: {}, listeners: {} } as unknown as ReturnType<typeof fakeIm>, storage: { user_info_cache: JSON.stringify(await api.getInfo()) } });
  run.kits.push(kit);
  kit.settings.resetProfileCard();
  await kit.settings.loadProfileFromChat();
  const toast = { success: vi.fn(), error: vi.fn() };
  const profile = useProfileEdit({
    storage: kit.storage,
    chat: { readOwnProfile: async () => null, readAvatar: async () => '', update: chatUpdate(alice.service) },
    updateProfile: (input) => api.update(input),
    uploadFile: async () => ({ url: '', fileName: '', ossId: '' }),
    broadcast: async () => undefined,
    refreshUserInfoAndBroadcast: async () => kit.settings.applyUserProfileUpdate(await api.getInfo()),
    toast,
  });
  await profile.load();
  const card = () => ({ signature: kit.state.profileSignature, location: kit.state.profileLocation, name: kit.state.profileName });
  return { alice, kit, profile, toast, card };
}

describe('an own profile save with emptied fields', { timeout: 30_000 }, () => {
  it('empties the card though her other client changed the same fields while her request was on its way', async () => {
    run.server = await startTestServer();
    const network = new HeldRequests();
    const { alice, profile, toast, card } = await aliceWindows(network);
    expect(card()).toEqual({ signature: '旧签名', location: '杭州', name: '爱丽丝' });

    Object.assign(profile.form, { signature: '', city: '', province: '' });
    const request = network.holdNext('updateMyProfile');
    const saving = profile.save();
    await request.left;
    // Her other client (a second sign-in on this platform would end this one) saves to the business record.
    await business(alice.token).update({ nickname: '爱丽丝', bio: '另一端的签名', city: '上海', province: '' });
    request.release();

    expect(await saving).toBe(true);
    expect(toast.success).toHaveBeenCalledWith('资料已更新');
    await vi.waitFor(() => expect(card()).toEqual({ signature: '', location: '未知', name: '爱丽丝' }));
    expect(await alice.service.getMyProfile()).toMatchObject({ signature: '', location: '' });
    expect(await business(alice.token).getInfo()).toMatchObject({ bio: '', city: '' });
  });

  it('changes nothing shown when the business API fails, and puts her chat profile back', async () => {
    run.server = await startTestServer();
    const network = new HeldRequests();
    const { alice, profile, toast, card } = await aliceWindows(network);
    Object.assign(profile.form, { nickname: '新名字', signature: '' });
    await control(run.server, 'line', { mode: 'fail' });

    expect(await profile.save()).toBe(false);
    await control(run.server, 'line', { mode: 'ok' });
    expect(toast.error).toHaveBeenCalledTimes(1);
    expect(await alice.service.getMyProfile()).toMatchObject({ nick: '爱丽丝', signature: '旧签名' });
    expect(card()).toEqual({ signature: '旧签名', location: '杭州', name: '爱丽丝' });
    expect(profile.form).toMatchObject({ nickname: '新名字', signature: '' });
  });
});
