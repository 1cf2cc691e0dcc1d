// Client of the map web service: plain fetch and JSON, so no remote script ever runs in the page.
import { runtimeMapConfig, type MapServiceConfig } from './mapConfig';
import { formatAmapLocation } from './staticMap';

export const MAP_REQUEST_TIMEOUT_MS = 12_000;

export interface LocationCandidate {
  title: string;
  address: string;
  latitude: number;
  longitude: number;
}

type JsonRecord = Record<string, unknown>;

export interface MapServiceDeps extends MapServiceConfig {
  fetch: () => typeof fetch | undefined;
  timeoutMs: number;
}

const defaultDeps: MapServiceDeps = {
  ...runtimeMapConfig,
  fetch: () => (typeof fetch === 'function' ? fetch : undefined),
  timeoutMs: MAP_REQUEST_TIMEOUT_MS,
};

function isRecord(value: unknown): value is JsonRecord {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function fieldText(value: unknown): string {
  if (value === undefined || value === null || Array.isArray(value) || typeof value === 'object') return '';
  return String(value).trim();
}

/** The first named field with a non-empty text; the service sends [] for an absent text. */
export function firstNonEmptyField(record: JsonRecord, fields: readonly string[]): string {
  for (const field of fields) {
    const text = fieldText(record[field]);
    if (text !== '') return text;
  }
  return '';
}

export function parseAmapLocation(text: unknown): { latitude: number; longitude: number } | null {
  const value = fieldText(text);
  if (value === '') return null;
  const [longitudeText, latitudeText] = value.split(',');
  if (longitudeText === undefined || latitudeText === undefined) return null;
  if (longitudeText.trim() === '' || latitudeText.trim() === '') return null;
  const longitude = Number(longitudeText);
  const latitude = Number(latitudeText);
  return Number.isFinite(longitude) && Number.isFinite(latitude) ? { latitude, longitude } : null;
}

export function sameLocation(a: LocationCandidate, b: LocationCandidate): boolean {
  return a.latitude === b.latitude && a.longitude === b.longitude && a.title === b.title;
}

/** One GET of the service; answers its JSON record. */
export async function amapRequest(path: string, params: ReadonlyArray<[string, string]>, deps: MapServiceDeps = defaultDeps): Promise<JsonRecord> {
  const key = deps.key();
  if (key === '') throw new Error('未配置高德 WebService Key');
  const fetchImpl = deps.fetch();
  if (!fetchImpl) throw new Error('当前环境不支持位置查询');
  const query = new URLSearchParams([...params, ['key', key], ['output', 'JSON']]);
  const controller = new AbortController();
  let timedOut = false;
  const timer = setTimeout(() => {
    timedOut = true;
    controller.abort();
  }, deps.timeoutMs);
  try {
    const response = await fetchImpl(`${deps.baseUrl()}${path}?${query.toString()}`, {
      signal: controller.signal,
      credentials: 'omit',
      headers: { Accept: 'application/json' },
    });
    if (!response.ok) throw new Error('位置服务请求失败');
    const answer: unknown = await response.json();
    return isRecord(answer) ? answer : {};
  } catch (error) {
    if (timedOut) throw new Error('位置服务请求超时');
    throw new Error('位置服务请求失败', { cause: error });
  } finally {
    clearTimeout(timer);
  }
}

export function checkAmapStatus(answer: JsonRecord, fallback: string): JsonRecord {
  if (fieldText(answer.status) === '1') return answer;
  const info = answer.info !== undefined ? fieldText(answer.info) : fieldText(answer.infocode);
  throw new Error(info || fallback);
}

export async function reverseGeocode(latitude: number, longitude: number, deps: MapServiceDeps = defaultDeps): Promise<LocationCandidate> {
  const answer = checkAmapStatus(
    await amapRequest('/v3/geocode/regeo', [['location', formatAmapLocation(latitude, longitude)], ['extensions', 'base'], ['radius', '1000']], deps),
    '逆地理编码失败',
  );
  const regeocode = isRecord(answer.regeocode) ? answer.regeocode : {};
  const firstPoi = Array.isArray(regeocode.pois) && isRecord(regeocode.pois[0]) ? regeocode.pois[0] : {};
  const title = fieldText(firstPoi.name) || '当前位置';
  const address = firstNonEmptyField(regeocode, ['formatted_address', 'formattedAddress']) || title;
  return { title, address, latitude, longitude };
}

function candidatesOf(list: unknown, addressFields: readonly string[]): LocationCandidate[] {
  if (!Array.isArray(list)) return [];
  const candidates: LocationCandidate[] = [];
  for (const item of list) {
    if (!isRecord(item)) continue;
    const position = parseAmapLocation(item.location);
    const title = fieldText(item.name);
    if (!position || title === '') continue;
    candidates.push({ title, address: firstNonEmptyField(item, addressFields), ...position });
  }
  return candidates;
}

export async function searchNearbyPlaces(latitude: number, longitude: number, deps: MapServiceDeps = defaultDeps): Promise<LocationCandidate[]> {
  const answer = checkAmapStatus(
    await amapRequest(
      '/v3/place/around',
      [
        ['location', formatAmapLocation(latitude, longitude)],
        ['radius', '1200'],
        ['sortrule', 'distance'],
        ['offset', '20'],
        ['page', '1'],
        ['extensions', 'base'],
      ],
      deps,
    ),
    '附近位置加载失败',
  );
  return candidatesOf(answer.pois, ['address', 'adname', 'cityname']);
}

export async function searchPlaceTips(keyword: string, deps: MapServiceDeps = defaultDeps): Promise<LocationCandidate[]> {
  const keywords = keyword.trim();
  if (keywords === '') return [];
  const answer = checkAmapStatus(
    await amapRequest('/v3/assistant/inputtips', [['keywords', keywords], ['citylimit', 'false']], deps),
    '地点搜索失败',
  );
  return candidatesOf(answer.tips, ['address', 'district', 'adname']);
}
