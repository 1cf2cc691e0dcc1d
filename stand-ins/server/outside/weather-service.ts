// A stand-in of the public weather widget API: one fixed answer in the widget's block layout, and
// its condition icons. It answers only the configured widget token, as the outside service does.
import { bytesReply, type Reply } from '../http/reply.js';

export const DEMO_WEATHER_TOKEN = '6f1c2d3e-4a5b-4c6d-8e7f-901a2b3c4d5e';
const WEATHER_PATH = /^\/api\/weather\/([^/]+)$/;
const ICON_PATH = /^\/widget2\/assets\/img\/chameleon\/56\/(\d{1,3})\.svg$/;

function json(record: unknown, status = 200): Reply {
  return bytesReply(new TextEncoder().encode(JSON.stringify(record)), 'application/json;charset=utf-8', status);
}

const ANSWER = {
  success: true,
  results: [
    {
      UIType: 'Main',
      size: [3, 2],
      data: [
        {
          location: '北京',
          updateAt: '08:30 更新',
          text: '多云',
          code: { now: '4' },
          temperature: '23',
          today: { low: '16', high: '27°' },
          sun: { rise: '05:12', set: '19:36' },
          suggestion: '早晚温差较大，出门带件薄外套。',
          alarms: [{ title: '大风蓝色预警', type: '大风', level: '蓝色', description: '午后阵风可达 6 级，请注意高空坠物。', pubDate: '08:00' }],
        },
      ],
    },
    {
      UIType: 'chart',
      size: [3, 1],
      data: [
        { xAxis: '明天', yAxis: [{ data: '26' }, { data: '15' }], content: [[{ type: 'icon', text: '1' }]] },
        { xAxis: '周六', yAxis: [{ data: '24' }, { data: '14' }], content: [[{ type: 'icon', text: '10' }]] },
        { xAxis: '周日', yAxis: [{ data: '28' }, { data: '17' }], content: [[{ type: 'icon', text: '0' }]] },
      ],
    },
    {
      UIType: 'carousel',
      size: [1, 1],
      data: [
        { header: '紫外线', content: [{ type: 'icon', text: '0' }, { text: '中等', suffix: '' }] },
        { header: '穿衣指数', content: ['舒适'] },
        { header: '空气质量', content: ['良'] },
      ],
    },
  ],
};

const SUN = '<circle cx="28" cy="28" r="11" fill="#f5b93b"/><g stroke="#f5b93b" stroke-width="3" stroke-linecap="round"><path d="M28 6v7M28 43v7M6 28h7M43 28h7M12.4 12.4l5 5M38.6 38.6l5 5M12.4 43.6l5-5M38.6 17.4l5-5"/></g>';
const CLOUD = '<path d="M17 40a9 9 0 0 1 1.5-17.9A12 12 0 0 1 41 25a7.5 7.5 0 0 1-1 15z" fill="#9aa9bb"/>';
const PARTLY = '<circle cx="21" cy="20" r="9" fill="#f5b93b"/>' + CLOUD;
const RAIN = CLOUD.replace('#9aa9bb', '#7f8fa3') + '<g stroke="#3b82f6" stroke-width="3" stroke-linecap="round"><path d="M20 45l-2 5M29 45l-2 5M38 45l-2 5"/></g>';
const SNOW = CLOUD + '<g fill="#93c5fd"><circle cx="20" cy="48" r="2.5"/><circle cx="29" cy="48" r="2.5"/><circle cx="38" cy="48" r="2.5"/></g>';

/** A picture of the condition, drawn by the code's range as the provider groups its codes. */
function conditionDrawing(code: number): string {
  if (code <= 3) return SUN;
  if (code <= 8) return PARTLY;
  if (code === 9) return CLOUD;
  if (code <= 19) return RAIN;
  if (code <= 25) return SNOW;
  return CLOUD;
}

function iconSvg(code: string): Uint8Array {
  const svg = `<svg xmlns="http://www.w3.org/2000/svg" width="56" height="56" viewBox="0 0 56 56">${conditionDrawing(Number(code))}</svg>`;
  return new TextEncoder().encode(svg);
}

export function answerWeatherService(method: string, url: URL, token: () => string): Reply | null {
  if (method !== 'GET') return null;
  const icon = ICON_PATH.exec(url.pathname);
  if (icon) return bytesReply(iconSvg(icon[1]!), 'image/svg+xml');
  const weather = WEATHER_PATH.exec(url.pathname);
  if (!weather) return null;
  if (decodeURIComponent(weather[1]!) !== token()) return json({ success: false, message: 'invalid token' }, 403);
  return json(ANSWER);
}
