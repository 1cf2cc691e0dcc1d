// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { useStandInServer } from '../../test-support/standIn';
import { createGroupRegistryApi, groupProfileSyncBody, groupRegisterBody } from './groupRegistryApi';
import { cannedClient, signedInClient } from './serviceTestSupport';

const server = useStandInServer();
const ALICE = '10001';
const BOB = '10002';
const CAROL = '10003';

async function registryOf(username: string, password: string) {
  const { client, seen } = await signedInClient(server(), username, password);
  return { api: createGroupRegistryApi({ client }), seen };
}

const asAlice = () => registryOf('alice', 'Alice#2025');
const asBob = () => registryOf('bob', 'Bob#2025');

function newCloudGroup(owner = ALICE): string {
  return server().world.cloud.groups.create(owner, { type: 'Public', name: '周末爬山', avatar: '', memberIDs: [BOB, CAROL] }).groupID;
}

async function uploadedOssId(): Promise<string> {
  const { client } = await signedInClient(server());
  const form = new FormData();
  form.append('file', new File(['png'], 'face.png', { type: 'image/png' }));
  const answer = await client.post<{ data: { ossId: string } }>('/app/resource/oss/upload', form);
  return answer.data.data.ossId;
}

describe('GroupRegistryApi against the stand-in server', () => {
  it('registers a new group with its upload id as an exact integer, then resolves it both ways', async () => {
    const groupId = newCloudGroup();
    const ossId = await uploadedOssId();
    expect(ossId).toMatch(/^\d{19}$/);
    const alice = await asAlice();
    await alice.api.checkCanCreate();
    const record = await alice.api.register({ imGroupId: groupId, groupType: 'Public', groupName: '周末爬山', faceUrl: 'http://x/face.png', faceOssId: ossId });
    expect(record).toMatchObject({ imGroupId: groupId, groupType: 'Public', groupName: '周末爬山', faceUrl: 'http://x/face.png' });
    expect(alice.seen.at(-1)!.body).toContain(`"faceOssId":${ossId}`);
    expect(await alice.api.resolve(record!.groupNo)).toEqual(record);
    expect(await alice.api.resolveByImGroupId(groupId)).toEqual(record);
    expect(await alice.api.register({ imGroupId: groupId, groupType: 'Public' })).toEqual(record);
  });

  it('answers the unknown group number with the text the find dialog maps', async () => {
    const alice = await asAlice();
    await expect(alice.api.resolve('999999')).rejects.toThrow('群不存在');
    expect(await alice.api.resolve('   ')).toBeNull();
    expect(alice.seen.filter((request) => request.url.includes('/app/group/resolve'))).toHaveLength(1);
  });

  it('lets only the owner destroy or dissolve, and managers sync the profile', async () => {
    const groupId = newCloudGroup();
    const alice = await asAlice();
    const { groupNo } = (await alice.api.register({ imGroupId: groupId, groupType: 'Public' }))!;
    const bob = await asBob();
    await expect(bob.api.syncProfile({ groupNo, groupName: '改名' })).rejects.toThrow('仅群主或管理员可修改群资料');
    server().world.cloud.groups.setRole(ALICE, groupId, BOB, 'Admin');
    await bob.api.syncProfile({ imGroupId: groupId, introduction: '每周六出发' });
    expect((await alice.api.resolve(groupNo))!.introduction).toBe('每周六出发');

    await expect(bob.api.destroy(groupId)).rejects.toThrow('仅群主可执行此操作');
    await expect(alice.api.dissolve(groupId)).rejects.toThrow('群聊尚未解散');
    server().world.cloud.groups.dismiss(ALICE, groupId);
    await expect(bob.api.dissolve(groupId)).rejects.toThrow('仅群主可执行此操作');
    await alice.api.dissolve(groupId);
    await expect(alice.api.resolve(groupNo)).rejects.toThrow('群不存在');
  });

  it('destroys an unregistered new group in the chat cloud too', async () => {
    const groupId = newCloudGroup();
    const alice = await asAlice();
    await alice.api.destroy(groupId);
    expect(server().world.cloud.groups.list(ALICE).some((group) => group.groupID === groupId)).toBe(false);
  });

  it('follows an owner transfer made in the chat cloud', async () => {
    const groupId = newCloudGroup();
    const alice = await asAlice();
    await alice.api.register({ imGroupId: groupId, groupType: 'Public' });
    server().world.cloud.groups.changeOwner(ALICE, groupId, BOB);
    const bob = await asBob();
    await bob.api.resolveByImGroupId(groupId);
    server().world.cloud.groups.dismiss(BOB, groupId);
    await bob.api.dissolve(groupId);
  });
});

describe('GroupRegistryApi bodies and answers', () => {
  it.each([
    ['1024', 1024n],
    ['1844674407370955161', 1844674407370955161n],
    ['abc', undefined],
    ['1024abc', undefined],
    ['', undefined],
  ])('register sends faceOssId %j as %s', (ossId, expected) => {
    expect(groupRegisterBody({ imGroupId: ' g1 ', groupType: 'Work', groupName: '', faceOssId: ossId })).toEqual(
      expected === undefined ? { imGroupId: 'g1', groupType: 'Work' } : { imGroupId: 'g1', groupType: 'Work', faceOssId: expected },
    );
  });

  it('builds the sync body in order, each member under its condition', () => {
    expect(groupProfileSyncBody({ groupNo: ' 100001 ' })).toEqual({ groupNo: '100001' });
    expect(Object.keys(groupProfileSyncBody({ imGroupId: 'g', groupNo: 'n', groupName: '', introduction: ' x ', faceOssId: ' 7 ' }))).toEqual([
      'groupNo',
      'imGroupId',
      'groupName',
      'introduction',
      'faceOssId',
    ]);
    expect(groupProfileSyncBody({ imGroupId: 'g', groupName: '', introduction: ' x ', faceOssId: ' 7 ' })).toEqual({
      imGroupId: 'g',
      groupName: '',
      introduction: ' x ',
      faceOssId: '7',
    });
  });

  it.each([
    [{ code: 200 }, null],
    [{ code: 0, data: [] }, null],
    [{ code: '200', data: { groupNo: 100001, imGroupId: ' g ' } }, { groupNo: '100001', imGroupId: 'g', groupType: '', groupName: '', introduction: '', faceUrl: '' }],
  ])('resolve reads %j as %j', async (envelope, expected) => {
    expect(await createGroupRegistryApi({ client: cannedClient(envelope).client }).resolve('100001')).toEqual(expected);
  });

  it.each([
    [{ code: 500, msg: '' }, ''],
    [{ code: 500 }, '解散群失败'],
  ])('destroy fails %j with %j', async (envelope, message) => {
    await expect(createGroupRegistryApi({ client: cannedClient(envelope).client }).destroy('g')).rejects.toThrow(new Error(message));
  });

  it.each([
    ['register', (api: ReturnType<typeof createGroupRegistryApi>) => api.register({ imGroupId: ' ', groupType: 'Work' }), '群ID不能为空'],
    ['syncProfile', (api: ReturnType<typeof createGroupRegistryApi>) => api.syncProfile({ groupName: 'x' }), '群号/groupId不能为空'],
    ['dissolve', (api: ReturnType<typeof createGroupRegistryApi>) => api.dissolve('  '), 'groupId不能为空'],
  ])('%s refuses missing ids before any request', async (_name, act, message) => {
    const canned = cannedClient({ code: 200 });
    await expect(act(createGroupRegistryApi({ client: canned.client }))).rejects.toThrow(message);
    expect(canned.calls).toEqual([]);
  });
});
