export interface Size {
  width: number;
  height: number;
}

export interface Rect extends Size {
  left: number;
  top: number;
}

export interface Offset {
  x: number;
  y: number;
}

export const MIN_FRAME_ROOM = 120;
export const FRAME_MARGIN = 40;
export const MIN_OUTPUT_SIDE = 320;
export const DEFAULT_OUTPUT_WIDTH = 1024;

export function normalizeRatio(ratio: unknown): number {
  return typeof ratio === 'number' && Number.isFinite(ratio) && ratio > 0 ? ratio : 1;
}

export function cropFrame(stage: Size, ratio: number): Rect {
  if (!(stage.width > 0) || !(stage.height > 0)) return { left: 0, top: 0, width: 0, height: 0 };
  const roomWidth = Math.max(MIN_FRAME_ROOM, stage.width - FRAME_MARGIN);
  const roomHeight = Math.max(MIN_FRAME_ROOM, stage.height - FRAME_MARGIN);
  let width = roomWidth;
  let height = roomWidth / ratio;
  if (height > roomHeight) {
    height = roomHeight;
    width = roomHeight * ratio;
  }
  return { left: (stage.width - width) / 2, top: (stage.height - height) / 2, width, height };
}

/** At zoom 1 the picture just covers the frame. */
export function baseScale(natural: Size, frame: Size): number {
  if (!(natural.width > 0) || !(natural.height > 0) || !(frame.width > 0) || !(frame.height > 0)) return 1;
  return Math.max(frame.width / natural.width, frame.height / natural.height);
}

export function displaySize(natural: Size, frame: Size, zoom: number): Size {
  const scale = baseScale(natural, frame) * zoom;
  return { width: natural.width * scale, height: natural.height * scale };
}

/** Keeps the frame inside the picture. */
export function clampOffset(offset: Offset, display: Size, frame: Size): Offset {
  const limitX = Math.max(0, (display.width - frame.width) / 2);
  const limitY = Math.max(0, (display.height - frame.height) / 2);
  // + 0 turns a clamped -0 into 0.
  return { x: Math.min(limitX, Math.max(-limitX, offset.x)) + 0, y: Math.min(limitY, Math.max(-limitY, offset.y)) + 0 };
}

/** Where the picture sits in the stage: its centre at the frame's centre plus the offset. */
export function picturePlacement(frame: Rect, display: Size, offset: Offset): Rect {
  return {
    left: frame.left + frame.width / 2 + offset.x - display.width / 2,
    top: frame.top + frame.height / 2 + offset.y - display.height / 2,
    width: display.width,
    height: display.height,
  };
}

/** The framed part of the picture, in picture pixels. */
export function sourceRect(natural: Size, frame: Rect, picture: Rect): Rect {
  const sx = picture.width / natural.width;
  const sy = picture.height / natural.height;
  const left = Math.max(0, (frame.left - picture.left) / sx);
  const top = Math.max(0, (frame.top - picture.top) / sy);
  return { left, top, width: Math.min(natural.width - left, frame.width / sx), height: Math.min(natural.height - top, frame.height / sy) };
}

/**
 * Output size. Both sides are at least 320 pixels; for ratios above W/320 the width grows so
 * that the picture keeps the chosen ratio instead of being stretched.
 */
export function outputSize(outputWidth: unknown, ratio: number): Size {
  const given = typeof outputWidth === 'number' && Number.isFinite(outputWidth) && outputWidth !== 0 ? outputWidth : DEFAULT_OUTPUT_WIDTH;
  const width = Math.max(MIN_OUTPUT_SIDE, given, Math.ceil(MIN_OUTPUT_SIDE * ratio));
  return { width, height: Math.max(MIN_OUTPUT_SIDE, Math.round(width / ratio)) };
}
