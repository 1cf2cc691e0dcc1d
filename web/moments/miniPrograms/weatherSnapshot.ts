import { plainObject, readInteger, readText, recordList, type PlainRecord } from '../../shell/config/recordReading';

export interface WeatherBlock {
  uiType: string;
  data: PlainRecord[];
  w: number;
  h: number;
}

export interface WeatherAlarm {
  title: string;
  type: string;
  level: string;
  description: string;
  pubDate: string;
}

export interface WeatherCurrent {
  locationName: string;
  updateAt: string;
  text: string;
  codeNow: string;
  temperature: string;
  todayLow: string;
  todayHigh: string;
  sunRise: string;
  sunSet: string;
  suggestion: string;
  alarms: WeatherAlarm[];
}

export interface WeatherForecastItem {
  label: string;
  high: string;
  low: string;
  iconCode: string;
}

export interface WeatherIndexItem {
  header: string;
  value: string;
  iconCode: string;
}

export interface WeatherSnapshot {
  blocks: WeatherBlock[];
  current: WeatherCurrent;
  forecast: WeatherForecastItem[];
  indices: WeatherIndexItem[];
  fetchedAt: number;
}

const INDEX_WORDS = ['指数', '紫外线', '洗车', '穿衣', '感冒', '运动', '旅游'];

function blockOf(record: PlainRecord): WeatherBlock {
  const size = Array.isArray(record['size']) ? record['size'] : [];
  return {
    uiType: readText(record['UIType']) || 'unknown',
    data: recordList(record['data'], (entry) => entry),
    w: readInteger(size[0], 3),
    h: readInteger(size[1], 1),
  };
}

const isType = (type: string) => (block: WeatherBlock) => block.uiType.trim().toLowerCase() === type;

function alarmOf(record: PlainRecord): WeatherAlarm {
  const text = (name: string) => readText(record[name]);
  return { title: text('title'), type: text('type'), level: text('level'), description: text('description'), pubDate: text('pubDate') };
}

function currentOf(entry: PlainRecord | undefined): WeatherCurrent {
  const record = entry ?? {};
  const today = plainObject(record['today']);
  const sun = plainObject(record['sun']);
  const code = plainObject(record['code']);
  return {
    locationName: readText(record['location']),
    updateAt: readText(record['updateAt']),
    text: readText(record['text']) || '未知',
    codeNow: code ? readText(code['now']) : '',
    temperature: readText(record['temperature']),
    todayLow: today ? readText(today['low']) : '',
    todayHigh: today ? readText(today['high']) : '',
    sunRise: sun ? readText(sun['rise']) : '',
    sunSet: sun ? readText(sun['set']) : '',
    suggestion: readText(record['suggestion']),
    alarms: recordList(record['alarms'], alarmOf),
  };
}

const isIcon = (record: PlainRecord | null): record is PlainRecord => record !== null && readText(record['type']).toLowerCase() === 'icon';

function forecastOf(entry: PlainRecord): WeatherForecastItem | null {
  const yAxis = Array.isArray(entry['yAxis']) ? entry['yAxis'] : [];
  const content = Array.isArray(entry['content']) ? entry['content'] : [];
  let iconCode = '';
  for (const group of content) {
    if (!Array.isArray(group)) continue;
    const icon = group.map(plainObject).find(isIcon);
    if (icon) {
      iconCode = readText(icon['text']);
      break;
    }
  }
  const item = {
    label: readText(entry['xAxis']),
    high: readText(plainObject(yAxis[0])?.['data']),
    low: readText(plainObject(yAxis[1])?.['data']),
    iconCode,
  };
  return Object.values(item).every((value) => value === '') ? null : item;
}

function indexOf(entry: PlainRecord): WeatherIndexItem | null {
  const header = readText(entry['header']);
  const compact = header.replace(/\s+/g, '');
  if (header === '' || !INDEX_WORDS.some((word) => compact.includes(word))) return null;
  const content = Array.isArray(entry['content']) ? entry['content'] : [];
  let value = '';
  for (const element of content) {
    const record = plainObject(element);
    const candidate = record === null ? readText(element) : isIcon(record) ? '' : `${readText(record['text'])}${readText(record['suffix'])}`.trim();
    if (candidate !== '') {
      value = candidate;
      break;
    }
  }
  const icon = content.map(plainObject).find(isIcon);
  return { header, value, iconCode: icon ? readText(icon['text']) : '' };
}

export function parseWeatherSnapshot(answer: unknown, now: () => number = Date.now): WeatherSnapshot {
  const record = plainObject(answer) ?? {};
  if (record['success'] !== true) throw new Error('天气接口请求失败');
  if (!Array.isArray(record['results']) || record['results'].length === 0) throw new Error('天气接口 results 为空');
  const blocks = recordList(record['results'], blockOf);
  const main = blocks.find(isType('main'));
  const chart = blocks.find(isType('chart'));
  return {
    blocks,
    current: currentOf(main?.data[0]),
    forecast: chart ? chart.data.map(forecastOf).filter((item): item is WeatherForecastItem => item !== null) : [],
    indices: blocks
      .filter(isType('carousel'))
      .flatMap((block) => block.data.map(indexOf))
      .filter((item): item is WeatherIndexItem => item !== null),
    fetchedAt: now(),
  };
}

export function formatTemperature(value: string): string {
  const text = value.trim();
  if (text === '') return '--';
  return text.endsWith('°') ? text : `${text}°`;
}

const GRADIENTS: readonly { upTo: number; from: string; to: string }[] = [
  { upTo: 3, from: '#4fa7ff', to: '#2c74ff' },
  { upTo: 9, from: '#6b87a8', to: '#4a5f7a' },
  { upTo: 18, from: '#576a7f', to: '#3b4859' },
  { upTo: 25, from: '#90a4ae', to: '#546e7a' },
  { upTo: 31, from: '#8d8d8d', to: '#424242' },
];

/** The current-conditions card's background for a condition code. */
export function weatherGradient(codeNow: string): string {
  const code = Number.parseInt(codeNow.trim(), 10);
  const band = Number.isNaN(code) ? GRADIENTS[0]! : (GRADIENTS.find((entry) => code <= entry.upTo) ?? { from: '#4a5f7a', to: '#111827' });
  return `linear-gradient(135deg, ${band.from} 0%, ${band.to} 100%)`;
}
