import { bytesReply, type Reply } from '../http/reply.js';

const FILES_PREFIX = '/avatar-files/';

/** The ready-made avatars: plain coloured discs with a letter, drawn here. */
const DEFAULT_AVATARS = [
  { letter: 'A', colour: '#60a5fa' },
  { letter: 'B', colour: '#f59e0b' },
  { letter: 'C', colour: '#34d399' },
  { letter: 'D', colour: '#f472b6' },
  { letter: 'E', colour: '#a78bfa' },
  { letter: 'F', colour: '#f87171' },
];

/** Stored-file ids of the ready-made avatars, 19 digits like those of uploads, so profiles and groups can name them. */
function defaultAvatarOssId(index: number): string {
  return `90000000000000000${String(index + 1).padStart(2, '0')}`;
}

export function defaultAvatarList(baseUrl: string) {
  return DEFAULT_AVATARS.map((_, index) => ({ id: String(index + 1), url: `${baseUrl}${FILES_PREFIX}${index + 1}.svg`, ossId: defaultAvatarOssId(index), sort: index + 1, status: '0' }));
}

/** The address of a ready-made avatar by its stored-file id, or an empty text for any other id. */
export function defaultAvatarUrl(baseUrl: string, ossId: string): string {
  const index = DEFAULT_AVATARS.findIndex((_, candidate) => defaultAvatarOssId(candidate) === ossId);
  return index < 0 ? '' : `${baseUrl}${FILES_PREFIX}${index + 1}.svg`;
}

function avatarSvg(index: number): string {
  const { letter, colour } = DEFAULT_AVATARS[index]!;
  return `<svg xmlns="http://www.w3.org/2000/svg" width="128" height="128" viewBox="0 0 128 128"><circle cx="64" cy="64" r="64" fill="${colour}"/><text x="64" y="84" font-family="sans-serif" font-size="56" font-weight="bold" fill="#ffffff" text-anchor="middle">${letter}</text></svg>`;
}

/** The picture of a ready-made avatar, or null when the address is none of theirs. */
export function answerDefaultAvatarFile(method: string, url: URL): Reply | null {
  const match = /^\/avatar-files\/(\d+)\.svg$/.exec(url.pathname);
  if (method !== 'GET' || !match) return null;
  const index = Number(match[1]) - 1;
  if (!DEFAULT_AVATARS[index]) return bytesReply(new TextEncoder().encode('not found'), 'text/plain', 404);
  return bytesReply(new TextEncoder().encode(avatarSvg(index)), 'image/svg+xml', 200, { 'Cache-Control': 'max-age=3600' });
}
