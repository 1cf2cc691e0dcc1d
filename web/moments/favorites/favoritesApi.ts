import { ApiClient, type ApiClientService } from '../../shell/api/apiClient';
import { ApiPaths } from '../../shell/api/apiPaths';
import { checkEnvelope } from '../../shell/api/envelope';
import type { FavoriteAddPayload } from '../../home/sending/favoritePayload';
import { normalizeFavoriteItem, type FavoriteAddResult, type FavoritePage } from './favoriteRecords';
import { pathSegment, plainObject, readInteger, readText, recordList } from '../../shell/config/recordReading';

export interface FavoritePageQuery {
  pageNum?: unknown;
  pageSize?: unknown;
  elemType?: unknown;
  keyword?: string;
}

type FavoritesClient = Pick<ApiClientService, 'get' | 'post' | 'delete'>;

function wholeAtLeastOne(value: unknown, fallback: number): number {
  const number = Math.floor(Number(value));
  return Number.isFinite(number) && number !== 0 ? Math.max(1, number) : fallback;
}

function checked(answer: { data: unknown }, fallback: string): unknown {
  return checkEnvelope(answer.data ?? {}, fallback).data;
}

export function createFavoritesApi(client: FavoritesClient) {
  return {
    async add(payload: FavoriteAddPayload): Promise<FavoriteAddResult> {
      const data = plainObject(checked(await client.post(ApiPaths.appFavoriteAdd, payload), '收藏失败'));
      if (!data) return { id: '', duplicated: false };
      const duplicated = data['duplicated'] === true || readText(data['duplicated']) === 'true';
      return { id: readText(data['id']), duplicated };
    },

    async page(query: FavoritePageQuery = {}): Promise<FavoritePage> {
      const params: Record<string, unknown> = { pageNum: wholeAtLeastOne(query.pageNum, 1), pageSize: wholeAtLeastOne(query.pageSize, 20) };
      if (query.elemType !== undefined && query.elemType !== null) {
        const elemType = Math.floor(Number(query.elemType));
        params['elemType'] = Number.isFinite(elemType) ? elemType : 0;
      }
      const keyword = (query.keyword ?? '').trim();
      if (keyword !== '') params['keyword'] = keyword;
      const data = plainObject(checked(await client.get(ApiPaths.appFavoritePage, { params }), '获取收藏失败'));
      if (!data) throw new Error('收藏列表返回格式异常');
      return { items: recordList(data['rows'], normalizeFavoriteItem), total: readInteger(data['total']) };
    },

    async delete(id: string): Promise<void> {
      const trimmed = id.trim();
      if (trimmed === '') return;
      checked(await client.delete(`${ApiPaths.appFavoriteAdd}/${pathSegment(trimmed)}`), '删除收藏失败');
    },

    async retryTransfer(id: string): Promise<void> {
      const trimmed = id.trim();
      if (trimmed === '') return;
      checked(await client.post(`${ApiPaths.appFavoriteRetryTransfer}/${pathSegment(trimmed)}/retryTransfer`), '重试转存失败');
    },
  };
}

export type FavoritesApiService = ReturnType<typeof createFavoritesApi>;

export const FavoritesApi = createFavoritesApi(ApiClient);
