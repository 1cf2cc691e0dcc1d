export interface GroupAvatarRequest {
  titles: readonly string[];
  size?: number;
  fileName?: string;
}

export interface AvatarTile {
  x: number;
  y: number;
  width: number;
  height: number;
  letter: string;
  background: string;
  color: string;
}

export interface GroupAvatarLayout {
  side: number;
  radius: number;
  fontPx: number;
  tiles: AvatarTile[];
}

const PALETTE = [
  { background: '#FDE68A', color: '#92400E' },
  { background: '#BFDBFE', color: '#1D4ED8' },
  { background: '#A7F3D0', color: '#047857' },
  { background: '#FBCFE8', color: '#BE185D' },
] as const;

export const GROUP_AVATAR_BACKGROUND = '#F8FAFC';
const DEFAULT_SIDE = 240;
const MIN_SIDE = 160;
const MAX_LETTERS = 4;

/** Halves go up, as in the drawing rules of the avatar. */
const near = (value: number) => Math.floor(value + 0.5);

export function groupAvatarLetters(titles: readonly string[]): string[] {
  const kept = titles.map((title) => (title ?? '').trim()).filter((title) => title !== '').slice(0, MAX_LETTERS);
  return (kept.length > 0 ? kept : ['群聊']).map((title) => Array.from(title)[0]!.toUpperCase());
}

/** Where the tiles of a group avatar go: one, two side by side, or a 2 × 2 grid. */
export function groupAvatarLayout(request: GroupAvatarRequest): GroupAvatarLayout {
  const whole = Math.floor(Number(request.size));
  const side = Math.max(MIN_SIDE, Number.isFinite(whole) && whole !== 0 ? whole : DEFAULT_SIDE);
  const letters = groupAvatarLetters(request.titles);
  const gap = Math.max(6, near(side * 0.03));
  const margin = Math.max(10, near(side * 0.08));
  const inner = side - 2 * margin;
  const half = Math.floor((inner - gap) / 2);
  const far = margin + half + gap;
  const boxes =
    letters.length === 1
      ? [[margin, margin, inner, inner]]
      : letters.length === 2
        ? [
            [margin, margin, half, inner],
            [far, margin, half, inner],
          ]
        : [
            [margin, margin, half, half],
            [far, margin, half, half],
            [margin, far, half, half],
            [far, far, half, half],
          ];
  const tiles = boxes.map(([x, y, width, height], index) => ({ x: x!, y: y!, width: width!, height: height!, letter: letters[index] ?? '群', ...PALETTE[index % PALETTE.length]! }));
  return { side, radius: Math.max(16, near(side * 0.11)), fontPx: Math.max(28, near(tiles[0]!.width * 0.38)), tiles };
}

/** A PNG of the members' initials for a group that was given no picture. */
export async function generateGroupAvatar(request: GroupAvatarRequest): Promise<File> {
  const layout = groupAvatarLayout(request);
  const canvas = document.createElement('canvas');
  canvas.width = layout.side;
  canvas.height = layout.side;
  const context = canvas.getContext('2d');
  if (!context) throw new Error('浏览器不支持群头像绘制');
  context.fillStyle = GROUP_AVATAR_BACKGROUND;
  context.fillRect(0, 0, layout.side, layout.side);
  context.textAlign = 'center';
  context.textBaseline = 'middle';
  context.font = `700 ${layout.fontPx}px sans-serif`;
  for (const tile of layout.tiles) {
    context.beginPath();
    context.roundRect(tile.x, tile.y, tile.width, tile.height, layout.radius);
    context.fillStyle = tile.background;
    context.fill();
    context.fillStyle = tile.color;
    context.fillText(tile.letter, tile.x + tile.width / 2, tile.y + tile.height / 2);
  }
  const blob = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, 'image/png'));
  if (!blob) throw new Error('群头像生成失败');
  return new File([blob], request.fileName || 'group-avatar.png', { type: 'image/png' });
}
