import type { MessageMenuSection } from './messageMenu';

export const MENU_WIDTH = 204;
const MENU_MARGIN = 12;

export function estimatedMenuHeight(sections: readonly MessageMenuSection[]): number {
  const items = sections.reduce((count, section) => count + section.items.length, 0);
  return 16 + 38 * items + 13 * (sections.length - 1);
}

export interface AreaBox {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

/** The menu's place: the anchor, kept 12 pixels inside the message area (or the window). */
export function placeMessageMenu(
  anchor: { x: number; y: number },
  sections: readonly MessageMenuSection[],
  area: AreaBox | null,
  windowSize: { width: number; height: number },
): { left: string; top: string } {
  const height = estimatedMenuHeight(sections);
  const box = area ?? { left: 0, top: 0, right: windowSize.width, bottom: windowSize.height };
  const leftBound = box.left + MENU_MARGIN;
  const rightBound = Math.max(leftBound, box.right - MENU_WIDTH - MENU_MARGIN);
  const topBound = box.top + MENU_MARGIN;
  const bottomBound = Math.max(topBound, box.bottom - height - MENU_MARGIN);
  const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));
  return { left: `${clamp(anchor.x, leftBound, rightBound)}px`, top: `${clamp(anchor.y, topBound, bottomBound)}px` };
}
