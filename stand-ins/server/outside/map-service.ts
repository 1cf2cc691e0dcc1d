// A stand-in of the map web service under "/amap": reverse geocoding, nearby places, input tips
// and static map images, answering JSON the way the outside service does (status "1" on success).
import { encodeGreyPng } from '../auth/png.js';
import { bytesReply, type Reply } from '../http/reply.js';

export const MAP_SERVICE_PREFIX = '/amap';
export const DEMO_MAP_KEY = 'velm-demo-map-key';

interface Place {
  name: string;
  address: string;
  district: string;
  longitude: number;
  latitude: number;
}

const PLACES: readonly Place[] = [
  { name: '天安门广场', address: '东长安街', district: '北京市东城区', longitude: 116.397755, latitude: 39.903179 },
  { name: '王府井步行街', address: '王府井大街', district: '北京市东城区', longitude: 116.411, latitude: 39.9139 },
  { name: '国家图书馆', address: '中关村南大街33号', district: '北京市海淀区', longitude: 116.3257, latitude: 39.9433 },
  { name: '中关村创业大街', address: '海淀西大街', district: '北京市海淀区', longitude: 116.3077, latitude: 39.9836 },
  { name: '外滩', address: '中山东一路', district: '上海市黄浦区', longitude: 121.4905, latitude: 31.2397 },
  { name: '张江高科', address: '祖冲之路', district: '上海市浦东新区', longitude: 121.5876, latitude: 31.2031 },
];

function json(record: unknown): Reply {
  return bytesReply(new TextEncoder().encode(JSON.stringify(record)), 'application/json;charset=utf-8');
}

function location(place: Pick<Place, 'longitude' | 'latitude'>): string {
  return `${place.longitude.toFixed(6)},${place.latitude.toFixed(6)}`;
}

function parseLocation(text: string | null): { longitude: number; latitude: number } | null {
  const [lng, lat] = (text ?? '').split(',').map(Number);
  return Number.isFinite(lng) && Number.isFinite(lat) ? { longitude: lng!, latitude: lat! } : null;
}

/** Places around a position, nearest first: two made-up ones beside it, then the catalogue. */
function around(center: { longitude: number; latitude: number }): Place[] {
  const beside: Place[] = [
    { name: '街角咖啡馆', address: '附近100米', district: '', ...center, longitude: center.longitude + 0.001 },
    { name: '社区便利店', address: [] as unknown as string, district: '附近', ...center, latitude: center.latitude + 0.0012 },
  ];
  const distance = (place: Place) => Math.hypot(place.longitude - center.longitude, place.latitude - center.latitude);
  return [...beside, ...[...PLACES].sort((a, b) => distance(a) - distance(b))];
}

function staticMapImage(): Reply {
  const width = 152;
  const height = 56;
  const pixels = new Uint8Array(width * height);
  for (let y = 0; y < height; y += 1) {
    for (let x = 0; x < width; x += 1) pixels[y * width + x] = x % 19 === 0 || y % 19 === 0 ? 170 : 226;
  }
  for (let y = 20; y < 36; y += 1) for (let x = 68; x < 84; x += 1) pixels[y * width + x] = 60;
  return bytesReply(encodeGreyPng(width, height, pixels), 'image/png');
}

/** The answer to a request under the prefix, or null when the path is none of the service's. */
export function answerMapService(method: string, url: URL): Reply | null {
  if (method !== 'GET' || !url.pathname.startsWith(`${MAP_SERVICE_PREFIX}/`)) return null;
  const path = url.pathname.slice(MAP_SERVICE_PREFIX.length);
  const query = url.searchParams;
  if (query.get('key') !== DEMO_MAP_KEY) return json({ status: '0', info: 'INVALID_USER_KEY', infocode: '10001' });
  switch (path) {
    case '/v3/staticmap':
      return staticMapImage();
    case '/v3/geocode/regeo': {
      const center = parseLocation(query.get('location'));
      if (!center) return json({ status: '0', info: 'INVALID_PARAMS', infocode: '20000' });
      const nearest = around(center)[2]!;
      return json({ status: '1', info: 'OK', regeocode: { formatted_address: `${nearest.district}${nearest.address}附近`, pois: [{ name: '当前所在地' }] } });
    }
    case '/v3/place/around': {
      const center = parseLocation(query.get('location'));
      if (!center) return json({ status: '0', info: 'INVALID_PARAMS', infocode: '20000' });
      const pois = around(center).map((place) => ({ name: place.name, address: place.address, adname: place.district, cityname: '', location: location(place) }));
      return json({ status: '1', info: 'OK', count: String(pois.length), pois });
    }
    case '/v3/assistant/inputtips': {
      const keywords = (query.get('keywords') ?? '').trim();
      const tips = PLACES.filter((place) => place.name.includes(keywords) || place.district.includes(keywords)).map((place) => ({
        name: place.name,
        district: place.district,
        adname: '',
        address: place.address,
        location: location(place),
      }));
      return json({ status: '1', info: 'OK', count: String(tips.length), tips });
    }
    default:
      return json({ status: '0', info: 'UNKNOWN_PATH', infocode: '20003' });
  }
}
