/** The computed font size and line height of an element, in CSS pixels (NaN when not a length). */
export interface ComputedTextSizes {
  fontSize: number;
  lineHeight: number;
}

// Attributes whose values name one item (a message, a picture, a label) and which no style sheet
// of the page selects on by value: their presence still counts, their values do not, so that
// rows alike but for their content share their sizes.
const ITEM_VALUED_ATTRIBUTES = new Set(['id', 'src', 'srcset', 'href', 'alt', 'title', 'aria-label', 'datetime', 'd', 'points', 'placeholder', 'value']);
const MAX_CHAINS = 20_000;
const FONT_SIZE_BASE = 'data-ui-font-size-base';
const LINE_HEIGHT_BASE = 'data-ui-line-height-base';

function valueCounts(name: string): boolean {
  return !ITEM_VALUED_ATTRIBUTES.has(name) && !name.endsWith('-id');
}

interface Styled extends Element {
  style?: CSSStyleDeclaration;
}

/**
 * What the style sheets see of an element alone: its name, classes and other attributes, whether
 * it opens or closes its parent's children and what precedes it, and the sizes it has of its own
 * (recorded bases, else inline sizes not of the scaling's making).
 */
function ownLook(element: Styled): string {
  let look = `${element.tagName}`;
  for (const attribute of element.attributes) {
    const name = attribute.name;
    if (name === 'style' || name === FONT_SIZE_BASE || name === LINE_HEIGHT_BASE) continue;
    look += valueCounts(name) ? ` ${name}=${attribute.value}` : ` ${name}`;
  }
  const parent = element.parentElement;
  if (parent?.firstElementChild === element) look += ' :first';
  if (parent?.lastElementChild === element) look += ' :last';
  const before = element.previousElementSibling;
  if (before) look += ` +${before.tagName}.${before.getAttribute('class') ?? ''}`;
  if (element.hasAttribute(FONT_SIZE_BASE) || element.hasAttribute(LINE_HEIGHT_BASE)) {
    look += ` @${element.getAttribute(FONT_SIZE_BASE) ?? ''}/${element.getAttribute(LINE_HEIGHT_BASE) ?? ''}`;
  } else if (element.style && (element.style.fontSize !== '' || element.style.lineHeight !== '')) {
    look += ` @@${element.style.fontSize}/${element.style.lineHeight}`;
  }
  return look;
}

export interface TextSizeCache {
  /**
   * The keys of the elements, taken together before any of them is measured or scaled: elements
   * under the same keys have the same unscaled sizes while the style sheets stay as they are.
   */
  keysOf(elements: readonly Element[]): string[];
  get(key: string): ComputedTextSizes | undefined;
  set(key: string, sizes: ComputedTextSizes): void;
  /** Forgets every size: the style sheets, the viewport or the root's settings changed. */
  clear(): void;
}

/**
 * The unscaled text sizes of elements that look alike to the style sheets, so that a row like
 * one measured before is scaled without reading the page's computed styles, which would make the
 * engine work out the styles of everything changed since the last frame there and then.
 */
export function createTextSizeCache(): TextSizeCache {
  const sizes = new Map<string, ComputedTextSizes>();
  // Each distinct chain of looks from the root down gets a short number, so keys stay short.
  const chains = new Map<string, number>();
  const forget = (): void => {
    sizes.clear();
    chains.clear();
  };

  function keysOf(elements: readonly Element[]): string[] {
    // A page that keeps making elements of new looks starts over rather than grow without end.
    if (chains.size > MAX_CHAINS) forget();
    const keyed = new Map<Element, string>();
    const keyOf = (element: Element): string => {
      const known = keyed.get(element);
      if (known !== undefined) return known;
      const parent = element.parentElement;
      const chain = `${parent ? keyOf(parent) : ''}>${ownLook(element)}`;
      let number = chains.get(chain);
      if (number === undefined) {
        number = chains.size;
        chains.set(chain, number);
      }
      const key = String(number);
      keyed.set(element, key);
      return key;
    };
    return elements.map(keyOf);
  }

  return {
    keysOf,
    get: (key) => sizes.get(key),
    set: (key, measured) => void sizes.set(key, measured),
    clear: forget,
  };
}
