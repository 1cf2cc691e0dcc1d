import { formatFontScale, normalizeFontScale, normalizeUiSettings, UI_FONT_STACKS, type UiSettings } from './uiSettings';
import { rememberBootAppearance } from '../splash/bootAppearance';
import { paletteFor, THEME_ALIASES, THEME_PROPERTY_NAMES } from './themePalettes';
import { createTextSizeCache, type ComputedTextSizes } from './textSizeCache';

export const DARK_MODE_QUERY = '(prefers-color-scheme: dark)';

export interface UiThemeDeps {
  document: Document;
  /** Absent where the page cannot evaluate media queries. */
  matchMedia?: (query: string) => MediaQueryList;
  readSizes: (element: Element) => ComputedTextSizes;
}

export interface UiThemeApplier {
  /** Applies the settings and gives them back normalised. */
  apply(settings: UiSettings): UiSettings;
  /** The settings last applied, normalised; null before the first application. */
  lastApplied(): UiSettings | null;
}

const NEVER_SCALED_TAGS = new Set(['SCRIPT', 'STYLE', 'LINK', 'META']);
const NEVER_SCALED_INPUT_TYPES = new Set(['checkbox', 'radio', 'range']);

function isNeverScaled(element: Element): boolean {
  if (NEVER_SCALED_TAGS.has(element.tagName.toUpperCase())) return true;
  if (element.tagName.toUpperCase() !== 'INPUT') return false;
  return NEVER_SCALED_INPUT_TYPES.has((element.getAttribute('type') ?? '').toLowerCase());
}

interface ScaledElement extends Element {
  dataset: DOMStringMap;
  style: CSSStyleDeclaration;
}

function isScalable(element: Element): element is ScaledElement {
  return 'dataset' in element && 'style' in element && !isNeverScaled(element);
}

// The bases are the elements' `uiFontSizeBase` and `uiLineHeightBase` data, read and written as
// attributes: the scaling meets every element of each inserted row, and the dataset's name mapping
// costs more than the attribute itself.
type BaseAttribute = 'data-ui-font-size-base' | 'data-ui-line-height-base';
const FONT_SIZE_BASE: BaseAttribute = 'data-ui-font-size-base';
const LINE_HEIGHT_BASE: BaseAttribute = 'data-ui-line-height-base';

function baseOf(element: ScaledElement, attribute: BaseAttribute): number | null {
  const text = element.getAttribute(attribute);
  if (text === null) return null;
  const value = Number.parseFloat(text);
  return Number.isFinite(value) ? value : null;
}

// A size is written only when it differs: writing the same one still makes the page's styles
// stale, and the next read then recomputes them. An element without inline style has none to read.
function writePixels(element: ScaledElement, property: 'fontSize' | 'lineHeight', base: number | null, scale: number): void {
  if (base === null) return;
  const size = (base * scale).toFixed(3);
  if (element.hasAttribute('style')) {
    const current = element.style[property];
    if (current.endsWith('px') && Number.parseFloat(current) === Number(size)) return;
  }
  element.style[property] = `${size}px`;
}

function writeSizes(element: ScaledElement, scale: number): void {
  writePixels(element, 'fontSize', baseOf(element, FONT_SIZE_BASE), scale);
  writePixels(element, 'lineHeight', baseOf(element, LINE_HEIGHT_BASE), scale);
}

function hasAllBases(element: ScaledElement): boolean {
  return element.hasAttribute(FONT_SIZE_BASE) && element.hasAttribute(LINE_HEIGHT_BASE);
}

function hasAnyBase(element: ScaledElement): boolean {
  return element.hasAttribute(FONT_SIZE_BASE) || element.hasAttribute(LINE_HEIGHT_BASE);
}

function positive(value: number): boolean {
  return Number.isFinite(value) && value > 0;
}

function recordBases(element: ScaledElement, sizes: ComputedTextSizes): void {
  if (!element.hasAttribute(FONT_SIZE_BASE) && positive(sizes.fontSize)) element.setAttribute(FONT_SIZE_BASE, String(sizes.fontSize));
  if (!element.hasAttribute(LINE_HEIGHT_BASE) && positive(sizes.lineHeight)) element.setAttribute(LINE_HEIGHT_BASE, String(sizes.lineHeight));
}

function elementsOf(root: Element): Element[] {
  return [root, ...root.querySelectorAll('*')];
}


export function createUiThemeApplier(deps: UiThemeDeps): UiThemeApplier {
  let last: UiSettings | null = null;
  let darkQuery: MediaQueryList | null | undefined;
  let darkListenerInstalled = false;
  let insertObserver: MutationObserver | null = null;
  // Measured once: an element whose line height is "normal" is not read again at every application.
  const measured = new WeakSet<Element>();
  const knownSizes = createTextSizeCache();

  function query(): MediaQueryList | null {
    if (darkQuery === undefined) darkQuery = deps.matchMedia ? deps.matchMedia(DARK_MODE_QUERY) : null;
    return darkQuery;
  }

  function installDarkListener(): void {
    if (darkListenerInstalled) return;
    const media = query();
    if (!media) return;
    darkListenerInstalled = true;
    const onChange = (): void => {
      if (last?.themeMode === 'system') apply(last);
    };
    if (typeof media.addEventListener === 'function') media.addEventListener('change', onChange);
    else media.addListener(onChange);
  }

  /**
   * Scales the given elements. Bases are read while the scaled ancestors of the elements still
   * to be measured show their unscaled sizes, so that a size inherited from a scaled parent
   * never carries the scale into a base and nested text is scaled once.
   */
  function scaleElements(elements: Element[], scale: number): void {
    const targets = elements.filter(isScalable);
    const unrecorded = targets.filter((element) => !measured.has(element) && !hasAllBases(element));
    const keys = knownSizes.keysOf(unrecorded);
    const unknown: { element: ScaledElement; key: string }[] = [];
    unrecorded.forEach((element, position) => {
      const key = keys[position]!;
      const sizes = knownSizes.get(key);
      if (sizes === undefined) {
        unknown.push({ element, key });
        return;
      }
      recordBases(element, sizes);
      measured.add(element);
    });
    const scaledAncestors = new Set<ScaledElement>();
    const visited = new Set<Element>();
    for (const { element } of unknown) {
      for (let parent = element.parentElement; parent && !visited.has(parent); parent = parent.parentElement) {
        visited.add(parent);
        if (isScalable(parent) && hasAnyBase(parent)) scaledAncestors.add(parent);
      }
    }
    for (const element of scaledAncestors) writeSizes(element, 1);
    for (const { element, key } of unknown) {
      const sizes = deps.readSizes(element);
      knownSizes.set(key, sizes);
      recordBases(element, sizes);
      measured.add(element);
    }
    for (const element of scaledAncestors) writeSizes(element, scale);
    for (const element of targets) writeSizes(element, scale);
  }

  /** The known sizes hold while the style sheets and the viewport stay as they are. */
  function forgetSizesOnStyleChanges(): void {
    const document = deps.document;
    const forget = (): void => knownSizes.clear();
    if (document.head) new MutationObserver(forget).observe(document.head, { childList: true, subtree: true, characterData: true });
    // A style sheet's link counts once its sheet is in; a viewport of another size may match other media.
    document.addEventListener('load', (event) => {
      if ((event.target as Node | null)?.nodeName === 'LINK') forget();
    }, true);
    document.defaultView?.addEventListener('resize', forget);
  }

  function installInsertObserver(body: HTMLElement, fallbackScale: number): void {
    if (insertObserver || typeof MutationObserver === 'undefined') return;
    const root = deps.document.documentElement;
    insertObserver = new MutationObserver((records) => {
      const stored = root.dataset['uiFontScale'];
      const scale = normalizeFontScale(stored === undefined ? fallbackScale : stored);
      // At the scale of 1 inserted content shows the sizes its styles give it, with nothing to
      // write; it is measured when a scale is applied, which starts from fresh sizes anyway. A
      // history paged in row after row then costs no style reads or writes of its own.
      if (scale === 1) return;
      // All the elements added since the last call are scaled together: one pass that unscales
      // their ancestors and reads the page's styles, instead of one for each added element.
      const added = new Set<Element>();
      for (const record of records) {
        for (const node of record.addedNodes) {
          if (node.nodeType !== 1 || !(node as Element).isConnected) continue;
          for (const element of elementsOf(node as Element)) {
            if (element.tagName === 'STYLE' || element.tagName === 'LINK') knownSizes.clear();
            added.add(element);
          }
        }
      }
      if (added.size > 0) scaleElements([...added], scale);
    });
    insertObserver.observe(body, { childList: true, subtree: true });
    forgetSizesOnStyleChanges();
  }

  function apply(settings: UiSettings): UiSettings {
    const normalized = normalizeUiSettings(settings);
    last = normalized;
    // The settings written on the root may change what the style sheets match.
    knownSizes.clear();
    const root = deps.document.documentElement;
    const scaleText = formatFontScale(normalized.fontScale);
    root.dataset['uiBlur'] = '1';
    root.dataset['uiShadow'] = '1';
    root.dataset['uiMenuText'] = normalized.menuTextEnabled ? '1' : '0';
    root.dataset['uiFontFamily'] = normalized.fontFamily;
    root.dataset['uiFontScale'] = scaleText;
    installDarkListener();

    const resolved = normalized.themeMode === 'system' ? (query()?.matches ? 'dark' : 'light') : normalized.themeMode;
    const palette = paletteFor(resolved, normalized.lightThemeId);
    root.dataset['uiThemeMode'] = normalized.themeMode;
    root.dataset['uiThemeResolved'] = resolved;
    root.dataset['uiLightThemeId'] = normalized.lightThemeId;
    for (const name of THEME_PROPERTY_NAMES) root.style.setProperty(name, palette[name]);
    for (const [alias, source] of THEME_ALIASES) root.style.setProperty(alias, palette[source]);
    root.style.setProperty('--ui-font-family', UI_FONT_STACKS[normalized.fontFamily]);
    root.style.setProperty('--ui-font-scale', scaleText);

    const body = deps.document.body;
    if (body) {
      installInsertObserver(body, normalized.fontScale);
      scaleElements(elementsOf(body), normalized.fontScale);
    }
    return normalized;
  }

  return { apply, lastApplied: () => last };
}

function readComputedSizes(element: Element): ComputedTextSizes {
  const style = window.getComputedStyle(element);
  return { fontSize: Number.parseFloat(style.fontSize), lineHeight: Number.parseFloat(style.lineHeight) };
}

let pageApplier: UiThemeApplier | null = null;

function applier(): UiThemeApplier {
  pageApplier ??= createUiThemeApplier({
    document: window.document,
    matchMedia: typeof window.matchMedia === 'function' ? (text) => window.matchMedia(text) : undefined,
    readSizes: readComputedSizes,
  });
  return pageApplier;
}

/** Applies the appearance to this page, and remembers it for the next start's first splash. */
export function applyUiSettings(settings: UiSettings): void {
  const normalized = applier().apply(settings);
  rememberBootAppearance(
    {
      themeMode: normalized.themeMode,
      lightThemeId: normalized.lightThemeId,
      fontFamily: UI_FONT_STACKS[normalized.fontFamily],
      fontScale: formatFontScale(normalized.fontScale),
    },
    window.localStorage,
  );
}
