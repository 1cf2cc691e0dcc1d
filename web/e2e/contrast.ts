import type { Page } from 'playwright-core';

/** The palette's accent colours: the Part gives them for buttons and links, and some stay below 4.5:1 by design. */
const ACCENT_VARIABLES = ['--theme-primary', '--theme-primary-strong', '--theme-primary-soft-text'];
/** Accent texts still must stand out from what they sit on (white on white is about 1:1). */
const ACCENT_MINIMUM = 1.8;

export interface LowContrast {
  text: string;
  ratio: number;
  color: string;
  background: string;
}

/**
 * Every visible text of the page (or of the elements matching `within`) whose colour, against the background painted behind it,
 * has a contrast ratio below `minimum` (below the accent minimum for text in, or on, one of the
 * palette's accent colours). The background is composed from the element's own and its
 * ancestors' background colours (a gradient counts as its first colour), over the body's colour.
 * With `placeholders`, the hints of empty fields count as texts too.
 */
export function lowContrastTexts(page: Page, minimum = 4.5, within = 'body', options: { placeholders?: boolean } = {}): Promise<LowContrast[]> {
  return page.evaluate(([least, accentLeast, accentNames, rootSelector, withPlaceholders]) => {
    type Rgba = [number, number, number, number];
    const parse = (text: string): Rgba | null => {
      // Colours mixed with color-mix() compute to color(srgb r g b / a), with channels from 0 to 1.
      const mixed = /color\(srgb ([^)]+)\)/.exec(text);
      if (mixed) {
        const parts = mixed[1]!.split(/[\s/]+/).filter(Boolean).map(Number);
        return [parts[0]! * 255, parts[1]! * 255, parts[2]! * 255, parts[3] ?? 1];
      }
      const match = /rgba?\(([^)]+)\)/.exec(text);
      if (!match) return null;
      const parts = match[1]!.split(/[\s,/]+/).filter(Boolean).map(Number);
      return [parts[0]!, parts[1]!, parts[2]!, parts[3] ?? 1];
    };
    const over = (top: Rgba, bottom: Rgba): Rgba => {
      const alpha = top[3] + bottom[3] * (1 - top[3]);
      if (alpha === 0) return [0, 0, 0, 0];
      const mix = (index: number) => (top[index]! * top[3] + bottom[index]! * bottom[3] * (1 - top[3])) / alpha;
      return [mix(0), mix(1), mix(2), alpha];
    };
    const luminance = ([r, g, b]: Rgba) => {
      const channel = (value: number) => {
        const c = value / 255;
        return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
      };
      return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
    };
    const layersOf = (element: Element): Rgba[] => {
      const layers: Rgba[] = [];
      for (let node: Element | null = element; node; node = node.parentElement) {
        const style = getComputedStyle(node);
        const opacity = Number(style.opacity);
        const image = style.backgroundImage !== 'none' ? parse(style.backgroundImage) : null;
        const color = image ? [image[0], image[1], image[2], 1] as Rgba : parse(style.backgroundColor);
        if (color && color[3] > 0) layers.push([color[0], color[1], color[2], color[3] * opacity]);
        if (color && color[3] * opacity >= 1) break;
      }
      return layers;
    };
    const base = parse(getComputedStyle(document.body).backgroundColor) ?? [255, 255, 255, 1];
    const probe = document.createElement('span');
    document.body.appendChild(probe);
    const accents = new Set(
      accentNames.map((name) => {
        probe.style.color = `var(${name})`;
        return getComputedStyle(probe).color;
      }),
    );
    probe.remove();
    const rgbText = (color: Rgba) => `rgb(${color.slice(0, 3).map(Math.round).join(', ')})`;
    const found: { text: string; ratio: number; color: string; background: string }[] = [];
    const textNodes = [...document.querySelectorAll(rootSelector)].flatMap((root) => {
      const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
      const nodes: Node[] = [];
      for (let node = walker.nextNode(); node; node = walker.nextNode()) nodes.push(node);
      return nodes;
    });
    const check = (element: Element, text: string, colorText: string) => {
      const style = getComputedStyle(element);
      const box = element.getBoundingClientRect();
      if (style.visibility === 'hidden' || box.width === 0 || box.height === 0 || element.closest('[disabled], [inert], [aria-hidden="true"]')) return;
      let background: Rgba = [base[0], base[1], base[2], 1];
      for (const layer of layersOf(element).reverse()) background = over(layer, background);
      const color = over(parse(colorText) ?? [0, 0, 0, 1], background);
      const [light, dark] = [luminance(color), luminance(background)].sort((a, b) => b - a);
      const ratio = (light! + 0.05) / (dark! + 0.05);
      const accent = accents.has(colorText) || accents.has(rgbText(background));
      if (ratio < (accent ? accentLeast : least)) found.push({ text: text.slice(0, 30), ratio: Math.round(ratio * 100) / 100, color: colorText, background: rgbText(background) });
    };
    const seen = new Set<Element>();
    for (const node of textNodes) {
      const element = node.parentElement;
      const text = (node.textContent ?? '').trim();
      if (!element || text === '' || seen.has(element)) continue;
      seen.add(element);
      check(element, text, getComputedStyle(element).color);
    }
    if (withPlaceholders) {
      const fields = [...document.querySelectorAll(rootSelector)].flatMap((root) => [...root.querySelectorAll<HTMLInputElement | HTMLTextAreaElement>('input[placeholder], textarea[placeholder]')]);
      for (const field of fields) {
        if (field.value === '' && field.placeholder.trim() !== '') check(field, field.placeholder.trim(), getComputedStyle(field, '::placeholder').color);
      }
    }
    return found;
  }, [minimum, ACCENT_MINIMUM, ACCENT_VARIABLES, within, options.placeholders === true] as const);
}

/** The alpha of an element's own background colour: a card or menu over other content must hide it. */
export function backgroundAlpha(page: Page, selector: string): Promise<number> {
  return page.$eval(selector, (element) => {
    const parts = getComputedStyle(element).backgroundColor.match(/[\d.]+/g) ?? [];
    return parts.length === 4 ? Number(parts[3]) : 1;
  });
}
