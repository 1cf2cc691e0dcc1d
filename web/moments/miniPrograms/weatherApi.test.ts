// @vitest-environment node
import { describe, expect, it } from 'vitest';
import demo from '../../../config/runtime-config/demo.json';
import { recordingFetch, useStandInServer } from '../../test-support/standIn';
import { createWeatherApi, weatherIconUrl } from './weatherApi';
import { formatTemperature, parseWeatherSnapshot, weatherGradient } from './weatherSnapshot';

const server = useStandInServer();

function weatherAgainst(fetchImpl: typeof fetch, token = demo.weatherWidgetToken, clock = { now: 1_000 }) {
  return createWeatherApi({ fetch: fetchImpl, baseUrl: () => `${server().url}/`, token: () => token, now: () => clock.now });
}

describe('WeatherApi against the stand-in weather service', () => {
  it('reads the widget answer, keeps it for two minutes and asks again when forced or stale', async () => {
    const recorder = recordingFetch();
    const clock = { now: 1_000 };
    const api = weatherAgainst(recorder.fetch, demo.weatherWidgetToken, clock);
    const snapshot = await api.fetchSnapshot();
    expect(snapshot.current).toMatchObject({ locationName: '北京', text: '多云', codeNow: '4', temperature: '23', todayHigh: '27°', sunRise: '05:12' });
    expect(snapshot.current.alarms[0]!.title).toBe('大风蓝色预警');
    expect(snapshot.forecast.map((item) => [item.label, item.high, item.low, item.iconCode])).toEqual([
      ['明天', '26', '15', '1'],
      ['周六', '24', '14', '10'],
      ['周日', '28', '17', '0'],
    ]);
    expect(snapshot.indices.map((item) => [item.header, item.value])).toEqual([
      ['紫外线', '中等'],
      ['穿衣指数', '舒适'],
    ]);
    const request = recorder.seen[0]!;
    expect(new URL(request.url).pathname).toBe(`/api/weather/${demo.weatherWidgetToken}`);
    expect(new URL(request.url).searchParams.toString()).toBe('unit=c&language=zh-Hans&detected=zh-cn');
    expect(request.headers.get('accept')).toBe('application/json');
    expect(request.headers.get('authorization')).toBeNull();

    clock.now += 119_999;
    expect(await api.fetchSnapshot()).toBe(snapshot);
    await api.fetchSnapshot(true);
    clock.now += 120_000;
    await api.fetchSnapshot();
    expect(recorder.seen).toHaveLength(3);
  });

  it('fails with the status of a refused request and keeps no answer', async () => {
    const api = weatherAgainst(globalThis.fetch, 'not-the-token');
    await expect(api.fetchSnapshot()).rejects.toThrow('天气接口请求失败（403）');
  });

  it.each([
    ['a list', '[1]', '天气接口返回格式异常'],
    ['no JSON at all', 'oops', /JSON|Unexpected/],
  ])('refuses a body that is %s', async (_name, body, failure) => {
    const api = weatherAgainst(async () => new Response(body, { status: 200 }));
    await expect(api.fetchSnapshot()).rejects.toThrow(failure);
  });
});

describe('weather answer reading', () => {
  it.each([
    ['success not true', { success: 'true', results: [{}] }, '天气接口请求失败'],
    ['empty results', { success: true, results: [] }, '天气接口 results 为空'],
  ])('fails on %s', (_name, answer, failure) => {
    expect(() => parseWeatherSnapshot(answer)).toThrow(failure);
  });

  it('finds the main block by a type of any case and blanks, and gives defaults for missing parts', () => {
    const snapshot = parseWeatherSnapshot({ success: true, results: [{ UIType: ' Main ', data: [{ location: '上海', today: 'x' }], size: ['4', null] }, 'skip'] });
    expect(snapshot.blocks).toEqual([{ uiType: 'Main', data: [{ location: '上海', today: 'x' }], w: 4, h: 1 }]);
    expect(snapshot.current).toMatchObject({ locationName: '上海', text: '未知', todayLow: '', alarms: [] });
    expect(snapshot.forecast).toEqual([]);
    expect(parseWeatherSnapshot({ success: true, results: [{ UIType: 'chart' }] }).current.text).toBe('未知');
  });

  it('counts a carousel header with blanks inside as an index and shows it with the blanks', () => {
    const snapshot = parseWeatherSnapshot({
      success: true,
      results: [{ UIType: 'carousel', data: [{ header: ' 紫 外 线 ', content: [{ type: 'ICON', text: '3' }, { text: '强', suffix: ' 级' }] }, { header: '湿度', content: ['60%'] }] }],
    });
    expect(snapshot.indices).toEqual([{ header: '紫 外 线', value: '强级', iconCode: '3' }]);
  });

  it.each([
    ['', '--'],
    ['23', '23°'],
    [' 27° ', '27°'],
  ])('shows the temperature %j as %j', (value, shown) => {
    expect(formatTemperature(value)).toBe(shown);
  });

  it.each([
    ['x', '#4fa7ff'],
    ['3', '#4fa7ff'],
    ['10', '#576a7f'],
    ['25', '#90a4ae'],
    ['32', '#4a5f7a'],
  ])('paints condition %j from %s', (code, from) => {
    expect(weatherGradient(code)).toMatch(new RegExp(`^linear-gradient\\(135deg, ${from} 0%, #[0-9a-f]{6} 100%\\)$`));
  });

  it('addresses the icon by its code and gives none for an empty code', () => {
    expect(weatherIconUrl('10', 'https://assets.example/')).toBe('https://assets.example/widget2/assets/img/chameleon/56/10.svg');
    expect(weatherIconUrl(' ', 'https://assets.example')).toBe('');
  });
});
