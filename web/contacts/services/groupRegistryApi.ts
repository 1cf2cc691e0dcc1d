import { ApiClient, type ApiClientService } from '../../shell/api/apiClient';
import { ApiPaths } from '../../shell/api/apiPaths';
import { checkEnvelope } from '../../shell/api/envelope';
import { exactIntegerId } from '../../shell/api/jsonText';
import { pickText, type ServerRecord } from '../../shell/config/serverRecordReading';

/** A group as the business registry keeps it beside its chat group id. */
export interface GroupRegistryRecord {
  groupNo: string;
  imGroupId: string;
  groupType: string;
  groupName: string;
  introduction: string;
  faceUrl: string;
}

export interface GroupRegisterInput {
  imGroupId: unknown;
  groupType: unknown;
  groupName?: unknown;
  faceUrl?: unknown;
  faceOssId?: unknown;
}

export interface GroupProfileSyncInput {
  imGroupId?: unknown;
  groupNo?: unknown;
  groupName?: string;
  introduction?: string;
  faceOssId?: unknown;
}

export interface GroupRegistryDeps {
  client: Pick<ApiClientService, 'get' | 'post' | 'put'>;
}

function text(value: unknown): string {
  return value === undefined || value === null ? '' : String(value).trim();
}

function registryRecordOf(data: unknown): GroupRegistryRecord | null {
  if (typeof data !== 'object' || data === null || Array.isArray(data)) return null;
  const record = data as ServerRecord;
  const field = (name: string) => pickText(record, [name]);
  return {
    groupNo: field('groupNo'),
    imGroupId: field('imGroupId'),
    groupType: field('groupType'),
    groupName: field('groupName'),
    introduction: field('introduction'),
    faceUrl: field('faceUrl'),
  };
}

export function groupRegisterBody(input: GroupRegisterInput): Record<string, unknown> {
  const body: Record<string, unknown> = { imGroupId: text(input.imGroupId), groupType: text(input.groupType) };
  const groupName = text(input.groupName);
  if (groupName !== '') body['groupName'] = groupName;
  const faceUrl = text(input.faceUrl);
  if (faceUrl !== '') body['faceUrl'] = faceUrl;
  // Upload ids are 64-bit numbers: sent as exact integers, never rounded, never cut from a longer text.
  const faceOssId = exactIntegerId(input.faceOssId);
  if (faceOssId !== null) body['faceOssId'] = faceOssId;
  return body;
}

export function groupProfileSyncBody(input: GroupProfileSyncInput): Record<string, unknown> {
  const body: Record<string, unknown> = {};
  const groupNo = text(input.groupNo);
  if (groupNo !== '') body['groupNo'] = groupNo;
  const imGroupId = text(input.imGroupId);
  if (imGroupId !== '') body['imGroupId'] = imGroupId;
  if (input.groupName !== undefined) body['groupName'] = input.groupName;
  if (input.introduction !== undefined) body['introduction'] = input.introduction;
  const faceOssId = text(input.faceOssId);
  if (faceOssId !== '') body['faceOssId'] = faceOssId;
  return body;
}

export function createGroupRegistryApi(deps: GroupRegistryDeps) {
  async function resolveBy(params: Record<string, string>): Promise<GroupRegistryRecord | null> {
    const answer = await deps.client.get(ApiPaths[params['groupNo'] !== undefined ? 'appGroupResolve' : 'appGroupResolveByImGroupId'], { params });
    return registryRecordOf(checkEnvelope(answer.data, '查询群资料失败', 'lenient').data);
  }

  async function postById(path: string, imGroupIdInput: unknown, fallback: string): Promise<void> {
    const imGroupId = text(imGroupIdInput);
    if (imGroupId === '') throw new Error('groupId不能为空');
    const answer = await deps.client.post(path, { imGroupId });
    checkEnvelope(answer.data, fallback, 'lenient');
  }

  return {
    async checkCanCreate(): Promise<void> {
      const answer = await deps.client.get(ApiPaths.appGroupCanCreate);
      checkEnvelope(answer.data, '当前账号不可建群', 'lenient');
    },

    async register(input: GroupRegisterInput): Promise<GroupRegistryRecord | null> {
      if (text(input.imGroupId) === '') throw new Error('群ID不能为空');
      const answer = await deps.client.post(ApiPaths.appGroupRegister, groupRegisterBody(input));
      return registryRecordOf(checkEnvelope(answer.data, '登记群号失败', 'lenient').data);
    },

    async resolve(groupNoInput: unknown): Promise<GroupRegistryRecord | null> {
      const groupNo = text(groupNoInput);
      return groupNo === '' ? null : resolveBy({ groupNo });
    },

    async resolveByImGroupId(imGroupIdInput: unknown): Promise<GroupRegistryRecord | null> {
      const imGroupId = text(imGroupIdInput);
      return imGroupId === '' ? null : resolveBy({ imGroupId });
    },

    async syncProfile(input: GroupProfileSyncInput): Promise<void> {
      if (text(input.imGroupId) === '' && text(input.groupNo) === '') throw new Error('群号/groupId不能为空');
      const answer = await deps.client.put(ApiPaths.appGroupProfileSync, groupProfileSyncBody(input));
      checkEnvelope(answer.data, '同步群资料失败', 'lenient');
    },

    dissolve: (imGroupId: unknown) => postById(ApiPaths.appGroupDissolve, imGroupId, '通知解散失败'),
    destroy: (imGroupId: unknown) => postById(ApiPaths.appGroupDestroy, imGroupId, '解散群失败'),
  };
}

export type GroupRegistryService = ReturnType<typeof createGroupRegistryApi>;

export const GroupRegistryApi: GroupRegistryService = createGroupRegistryApi({ client: ApiClient });
