export interface BannerPosition {
  x: number;
  y: number;
}

export interface BannerSize {
  width: number;
  height: number;
}

export const BANNER_MARGIN = 12;
export const C2C_VOICE_BANNER_SIZE: BannerSize = { width: 360, height: 132 };
export const GROUP_VOICE_FLOAT_SIZE: BannerSize = { width: 380, height: 180 };

/** Keeps a bar of the given size inside the window, a margin from every edge where there is room. */
export function clampBannerPosition(position: BannerPosition, size: BannerSize, viewport: BannerSize): BannerPosition {
  const clamp = (value: number, extent: number, room: number) => Math.min(Math.max(BANNER_MARGIN, value), Math.max(BANNER_MARGIN, room - extent - BANNER_MARGIN));
  return { x: clamp(position.x, size.width, viewport.width), y: clamp(position.y, size.height, viewport.height) };
}
