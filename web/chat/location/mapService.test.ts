// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { DEMO_MAP_KEY } from '../../../stand-ins/server/outside/map-service';
import { recordingFetch, useStandInServer } from '../../test-support/standIn';
import { checkAmapStatus, parseAmapLocation, reverseGeocode, searchNearbyPlaces, searchPlaceTips, type MapServiceDeps } from './mapService';
import { buildStaticMapUrl, formatAmapLocation } from './staticMap';

const server = useStandInServer();

function deps(overrides: Partial<MapServiceDeps> = {}): MapServiceDeps & { seen: ReturnType<typeof recordingFetch>['seen'] } {
  const recorder = recordingFetch();
  return {
    key: () => DEMO_MAP_KEY,
    baseUrl: () => `${server().url}/amap`,
    fetch: () => recorder.fetch,
    timeoutMs: 12_000,
    ...overrides,
    seen: recorder.seen,
  };
}

describe('location texts and static maps', () => {
  it('writes longitude first with six decimals, in the location and the marker', () => {
    expect(formatAmapLocation(39.9, 116.4)).toBe('116.400000,39.900000');
    const url = new URL(buildStaticMapUrl(39.9, 116.4, '760*280', { key: () => 'k', baseUrl: () => 'https://maps.example' }));
    expect(url.pathname).toBe('/v3/staticmap');
    expect([...url.searchParams]).toEqual([
      ['location', '116.400000,39.900000'],
      ['zoom', '15'],
      ['size', '760*280'],
      ['scale', '2'],
      ['markers', 'mid,,A:116.400000,39.900000'],
      ['key', 'k'],
    ]);
  });

  it.each([
    ['no key', '', 39.9, 116.4],
    ['a latitude that is no number', 'k', Number.NaN, 116.4],
    ['an infinite longitude', 'k', 39.9, Infinity],
  ])('makes no address with %s', (_label, key, latitude, longitude) => {
    expect(buildStaticMapUrl(latitude, longitude, '120*120', { key: () => key, baseUrl: () => 'https://maps.example' })).toBe('');
  });

  it.each([
    [' 116.3 , 39.9 ', { latitude: 39.9, longitude: 116.3 }],
    ['116.3,abc', null],
    ['116.3', null],
    ['', null],
    [[], null],
  ])('reads the location %j', (text, position) => {
    expect(parseAmapLocation(text)).toEqual(position);
  });

  it.each([
    [{ status: 0, info: ' DAILY_QUERY_OVER_LIMIT ' }, 'DAILY_QUERY_OVER_LIMIT'],
    [{ status: '0', infocode: '10001' }, '10001'],
    [{ status: '0', info: '' }, '回退'],
  ])('a failed status %j reads %s', (answer, message) => {
    expect(() => checkAmapStatus(answer, '回退')).toThrow(message);
  });

  it('the stand-in serves the static map image', async () => {
    const response = await fetch(buildStaticMapUrl(39.9, 116.4, '760*280', deps()));
    expect(response.headers.get('content-type')).toBe('image/png');
  });
});

describe('map service calls against the stand-in', { timeout: 20_000 }, () => {
  it('reverse geocodes with the position, the key and JSON output, and no callback', async () => {
    const d = deps();
    const place = await reverseGeocode(39.9, 116.4, d);
    expect(place).toMatchObject({ title: '当前所在地', latitude: 39.9, longitude: 116.4 });
    expect(place.address).not.toBe('');
    const url = new URL(d.seen[0]!.url);
    expect(url.pathname).toBe('/amap/v3/geocode/regeo');
    expect([...url.searchParams]).toEqual([
      ['location', '116.400000,39.900000'],
      ['extensions', 'base'],
      ['radius', '1000'],
      ['key', DEMO_MAP_KEY],
      ['output', 'JSON'],
    ]);
  });

  it('lists nearby places with addresses from the first non-empty field', async () => {
    const places = await searchNearbyPlaces(39.9, 116.4, deps());
    expect(places.length).toBeGreaterThan(3);
    const shop = places.find((candidate) => candidate.title === '社区便利店');
    expect(shop?.address).toBe('附近');
  });

  it('searches tips, and sends nothing for a blank keyword', async () => {
    const d = deps();
    expect(await searchPlaceTips('   ', d)).toEqual([]);
    expect(d.seen).toHaveLength(0);
    const tips = await searchPlaceTips(' 外滩 ', d);
    expect(tips).toEqual([{ title: '外滩', address: '中山东一路', latitude: 31.2397, longitude: 121.4905 }]);
    expect(new URL(d.seen[0]!.url).searchParams.get('keywords')).toBe('外滩');
  });

  it.each([
    ['no key', { key: () => '' }, '未配置高德 WebService Key'],
    ['a wrong key', { key: () => 'wrong' }, 'INVALID_USER_KEY'],
    ['no fetch in the page', { fetch: () => undefined }, '当前环境不支持位置查询'],
    ['an address that does not answer', { baseUrl: () => 'http://127.0.0.1:1' }, '位置服务请求失败'],
  ])('fails with %s', async (_label, overrides: Partial<MapServiceDeps>, message) => {
    await expect(reverseGeocode(39.9, 116.4, deps(overrides))).rejects.toThrow(message);
  });

  it('drops places without a valid location or a name', async () => {
    const answer = { status: '1', tips: [{ name: 'A', location: '116.3,abc' }, { location: '116.3,39.9' }, { name: 'B', location: '116.3,39.9', address: [], district: '区' }, 'x'] };
    const fake: typeof fetch = () => Promise.resolve(new Response(JSON.stringify(answer)));
    expect(await searchPlaceTips('a', deps({ fetch: () => fake }))).toEqual([{ title: 'B', address: '区', latitude: 39.9, longitude: 116.3 }]);
  });

  it('fails with the timeout text when the service does not answer in time', async () => {
    const silent: typeof fetch = (_input, init) =>
      new Promise((_resolve, reject) => init?.signal?.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError'))));
    await expect(searchPlaceTips('外滩', deps({ fetch: () => silent, timeoutMs: 5 }))).rejects.toThrow('位置服务请求超时');
  });
});
