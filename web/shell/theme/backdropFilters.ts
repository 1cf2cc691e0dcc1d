import { getShell, type VelmShell } from '../bridge';

/**
 * On the root element while the page's web view draws no backdrop filter. The surfaces that lay
 * a translucent fill over a backdrop blur would then show what lies behind them sharp through
 * the fill: under this class they draw opaque (theme.css).
 */
export const NO_BACKDROP_FILTER_CLASS = 'vk-no-backdrop-filter';

/** Browsers and composited desktop windows draw them; only the shell can say otherwise. */
export function drawsBackdropFilters(shell: Pick<VelmShell, 'drawsBackdropFilters'> | null = getShell()): boolean {
  return shell?.drawsBackdropFilters !== false;
}

export function markBackdropFilterSupport(doc: Document = document, shell: Pick<VelmShell, 'drawsBackdropFilters'> | null = getShell()): void {
  doc.documentElement.classList.toggle(NO_BACKDROP_FILTER_CLASS, !drawsBackdropFilters(shell));
}
