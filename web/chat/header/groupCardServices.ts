// The group card's calls to the business backend's group registry: the group number by chat
// group id, and the group name after a rename.
import { ApiClient } from '../../shell/api/apiClient';
import { ApiPaths } from '../../shell/api/apiPaths';

interface Envelope {
  code?: unknown;
  msg?: unknown;
  data?: unknown;
}

function succeeded(envelope: Envelope): boolean {
  const code = Number(envelope.code);
  return code === 200 || code === 0;
}

function failure(envelope: Envelope, fallback: string): Error {
  return new Error(typeof envelope.msg === 'string' && envelope.msg.trim() !== '' ? envelope.msg : fallback);
}

export interface GroupCardServices {
  resolveGroupNo(imGroupId: string): Promise<string>;
  syncGroupName(imGroupId: string, groupName: string): Promise<void>;
}

export const groupCardServices: GroupCardServices = {
  async resolveGroupNo(imGroupId) {
    const id = imGroupId.trim();
    if (id === '') return '';
    const { data } = await ApiClient.get<Envelope>(ApiPaths.appGroupResolveByImGroupId, { params: { imGroupId: id } });
    if (!succeeded(data ?? {})) throw failure(data ?? {}, '查询群资料失败');
    const record = data?.data;
    if (typeof record !== 'object' || record === null) return '';
    const groupNo = (record as Record<string, unknown>).groupNo;
    return groupNo === undefined || groupNo === null ? '' : String(groupNo).trim();
  },
  async syncGroupName(imGroupId, groupName) {
    const { data } = await ApiClient.put<Envelope>(ApiPaths.appGroupProfileSync, { imGroupId, groupName });
    if (!succeeded(data ?? {})) throw failure(data ?? {}, '同步群资料失败');
  },
};
