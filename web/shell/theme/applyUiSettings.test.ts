import { beforeEach, describe, expect, it } from 'vitest';
import { BOOT_APPEARANCE_KEY } from '../splash/bootAppearance';
import { applyUiSettings, createUiThemeApplier, DARK_MODE_QUERY } from './applyUiSettings';
import type { ComputedTextSizes } from './textSizeCache';
import { DARK_PALETTE, LIGHT_DEFAULT_PALETTE, LIGHT_GREEN_PALETTE, THEME_PROPERTY_NAMES } from './themePalettes';
import type { UiSettings } from './uiSettings';

const SETTINGS: UiSettings = {
  blurEnabled: true,
  shadowEnabled: true,
  menuTextEnabled: true,
  fontFamily: 'Default',
  fontScale: 1,
  themeMode: 'system',
  lightThemeId: 'default',
};

/** A media query whose answer the test flips, announcing changes like the browser does. */
function fakeDarkQuery(initial: boolean) {
  const listeners: (() => void)[] = [];
  const media = {
    matches: initial,
    media: DARK_MODE_QUERY,
    addEventListener: (_type: string, listener: () => void) => listeners.push(listener),
  } as unknown as MediaQueryList & { matches: boolean };
  return {
    media,
    setDark(dark: boolean) {
      (media as { matches: boolean }).matches = dark;
      for (const listener of listeners) listener();
    },
    listenerCount: () => listeners.length,
  };
}

/**
 * Computed sizes as CSS would give them: an inline pixel size wins, else the element's own
 * `data-size` (px or em of the parent's computed size), else the parent's computed size.
 * `data-line` is a pixel line height, or "normal" when absent.
 */
function cascadeSizes(element: Element): ComputedTextSizes {
  return { fontSize: fontSizeOf(element), lineHeight: lineHeightOf(element) };
}

function fontSizeOf(element: Element | null): number {
  if (!element || element === document.documentElement) return 16;
  const inline = (element as HTMLElement).style.fontSize;
  if (inline.endsWith('px')) return Number.parseFloat(inline);
  const own = element.getAttribute('data-size');
  if (own?.endsWith('px')) return Number.parseFloat(own);
  const parent = fontSizeOf(element.parentElement);
  if (own?.endsWith('em')) return Number.parseFloat(own) * parent;
  return parent;
}

function lineHeightOf(element: Element): number {
  const inline = (element as HTMLElement).style.lineHeight;
  if (inline.endsWith('px')) return Number.parseFloat(inline);
  const own = element.getAttribute('data-line');
  return own ? Number.parseFloat(own) : Number.NaN;
}

function setup(dark = false) {
  const query = fakeDarkQuery(dark);
  const applier = createUiThemeApplier({ document, matchMedia: () => query.media, readSizes: cascadeSizes });
  return { applier, query };
}

const root = () => document.documentElement;
const rootProperty = (name: string) => root().style.getPropertyValue(name);
const byId = (id: string) => document.getElementById(id) as HTMLElement;
const px = (text: string) => Number.parseFloat(text);
const flushObserver = () => new Promise((resolve) => setTimeout(resolve, 0));

beforeEach(() => {
  document.body.innerHTML = '';
  document.body.removeAttribute('style');
  document.body.removeAttribute('data-ui-font-size-base');
  document.body.removeAttribute('data-ui-line-height-base');
  root().removeAttribute('style');
  for (const key of Object.keys(root().dataset)) delete root().dataset[key];
});

describe('applying the theme', () => {
  it.each([
    { name: 'system, light preferred', mode: 'system', dark: false, resolved: 'light', palette: LIGHT_DEFAULT_PALETTE },
    { name: 'system, dark preferred', mode: 'system', dark: true, resolved: 'dark', palette: DARK_PALETTE },
    { name: 'light while the system is dark', mode: 'light', dark: true, resolved: 'light', palette: LIGHT_GREEN_PALETTE },
    { name: 'dark with the green scheme chosen', mode: 'dark', dark: false, resolved: 'dark', palette: DARK_PALETTE },
  ] as const)('$name', ({ mode, dark, resolved, palette }) => {
    const { applier } = setup(dark);
    applier.apply({ ...SETTINGS, themeMode: mode, lightThemeId: mode === 'system' ? 'default' : 'green' });
    expect(root().dataset['uiThemeMode']).toBe(mode);
    expect(root().dataset['uiThemeResolved']).toBe(resolved);
    for (const name of THEME_PROPERTY_NAMES) expect(rootProperty(name)).toBe(palette[name]);
    expect(rootProperty('--left-bg-color')).toBe(palette['--theme-sidebar-bg']);
    expect(rootProperty('--app-scrollbar-thumb-hover')).toBe(palette['--theme-scrollbar-thumb-hover']);
  });

  it('keeps the light scheme on the root while dark is in force, and shows it when switched back', () => {
    const { applier } = setup();
    applier.apply({ ...SETTINGS, themeMode: 'dark', lightThemeId: 'green' });
    expect(root().dataset['uiLightThemeId']).toBe('green');
    applier.apply({ ...SETTINGS, themeMode: 'light', lightThemeId: 'green' });
    expect(rootProperty('--theme-sidebar-bg')).toBe('#13987f');
  });

  it('writes the root attributes and font variables, with blur and shadow forced on', () => {
    const { applier } = setup();
    applier.apply({ ...SETTINGS, blurEnabled: false, shadowEnabled: false, menuTextEnabled: false, fontFamily: 'PingFang', fontScale: 1.1 });
    expect({ ...root().dataset }).toEqual({
      uiBlur: '1',
      uiShadow: '1',
      uiMenuText: '0',
      uiFontFamily: 'PingFang',
      uiFontScale: '1.10',
      uiThemeMode: 'system',
      uiThemeResolved: 'light',
      uiLightThemeId: 'default',
    });
    expect(rootProperty('--ui-font-family')).toBe("'PingFang', 'PingFang SC', 'Hiragino Sans GB', 'Microsoft YaHei', sans-serif");
    expect(rootProperty('--ui-font-scale')).toBe('1.10');
    expect(applier.lastApplied()?.blurEnabled).toBe(true);
  });

  it('follows the system only while the mode is system, with one listener per page', () => {
    const { applier, query } = setup(false);
    applier.apply(SETTINGS);
    query.setDark(true);
    expect(root().dataset['uiThemeResolved']).toBe('dark');
    expect(rootProperty('--theme-surface-bg')).toBe(DARK_PALETTE['--theme-surface-bg']);
    applier.apply({ ...SETTINGS, themeMode: 'light' });
    query.setDark(false);
    query.setDark(true);
    expect(root().dataset['uiThemeResolved']).toBe('light');
    expect(query.listenerCount()).toBe(1);
  });

  it('resolves system to light where media queries cannot be evaluated', () => {
    const applier = createUiThemeApplier({ document, readSizes: cascadeSizes });
    applier.apply(SETTINGS);
    expect(root().dataset['uiThemeResolved']).toBe('light');
  });
});

describe('font scale', () => {
  it('scales from recorded bases, so scales never compound', () => {
    document.body.innerHTML = '<p id="p" data-size="14px" data-line="20px">文字</p>';
    const { applier } = setup();
    applier.apply({ ...SETTINGS, fontScale: 1.1 });
    expect(px(byId('p').style.fontSize)).toBe(15.4);
    expect(px(byId('p').style.lineHeight)).toBe(22);
    applier.apply({ ...SETTINGS, fontScale: 1.2 });
    applier.apply({ ...SETTINGS, fontScale: 1.1 });
    expect(px(byId('p').style.fontSize)).toBe(15.4);
    expect(byId('p').dataset['uiFontSizeBase']).toBe('14');
  });

  it('scales nested inherited and relative sizes once when first met at a scale', () => {
    document.body.innerHTML = '<div id="outer" data-size="20px"><span id="inherits"><b id="relative" data-size="0.5em">x</b></span></div>';
    const { applier } = setup();
    applier.apply({ ...SETTINGS, fontScale: 1.3 });
    expect(px(byId('outer').style.fontSize)).toBe(26);
    expect(byId('inherits').dataset['uiFontSizeBase']).toBe('20');
    expect(px(byId('inherits').style.fontSize)).toBe(26);
    expect(byId('relative').dataset['uiFontSizeBase']).toBe('10');
    expect(px(byId('relative').style.fontSize)).toBe(13);
  });

  it('keeps a "normal" line height and never scales checkboxes, radios, ranges or style elements', () => {
    document.body.innerHTML =
      '<p id="p" data-size="14px">a</p><input id="c" type="CheckBox" data-size="13px"><input id="r" type="radio"><input id="g" type="range"><input id="t" type="text" data-size="13px"><style id="s"></style>';
    const { applier } = setup();
    applier.apply({ ...SETTINGS, fontScale: 1.2 });
    expect(byId('p').style.lineHeight).toBe('');
    expect(px(byId('p').style.fontSize)).toBe(16.8);
    for (const id of ['c', 'r', 'g', 's']) expect(byId(id).style.fontSize).toBe('');
    expect(px(byId('t').style.fontSize)).toBe(15.6);
  });

  it('scales inserted content with the current scale, from unscaled bases under scaled parents', async () => {
    document.body.innerHTML = '<section id="host" data-size="20px"></section>';
    const { applier } = setup();
    applier.apply({ ...SETTINGS, fontScale: 1 });
    applier.apply({ ...SETTINGS, fontScale: 1.2 });
    byId('host').insertAdjacentHTML('beforeend', '<div id="added"><i id="deep" data-size="0.5em">x</i></div>');
    await flushObserver();
    expect(byId('added').dataset['uiFontSizeBase']).toBe('20');
    expect(px(byId('added').style.fontSize)).toBe(24);
    expect(px(byId('deep').style.fontSize)).toBe(12);
    expect(px(byId('host').style.fontSize)).toBe(24);
  });

  it('leaves content inserted at the scale of 1 as its styles size it, and scales it from those sizes later', async () => {
    document.body.innerHTML = '<section id="host" data-size="20px"></section>';
    const { applier } = setup();
    applier.apply({ ...SETTINGS, fontScale: 1.2 });
    applier.apply({ ...SETTINGS, fontScale: 1 });
    byId('host').insertAdjacentHTML('beforeend', '<div id="added" data-line="30px"><i id="deep" data-size="0.5em">x</i></div>');
    await flushObserver();
    expect(['added', 'deep'].map((id) => [byId(id).style.fontSize, byId(id).style.lineHeight, byId(id).dataset['uiFontSizeBase']])).toEqual([
      ['', '', undefined],
      ['', '', undefined],
    ]);
    expect(px(byId('host').style.fontSize)).toBe(20);
    applier.apply({ ...SETTINGS, fontScale: 1.2 });
    expect(['added', 'deep', 'host'].map((id) => px(byId(id).style.fontSize))).toEqual([24, 12, 24]);
    expect(px(byId('added').style.lineHeight)).toBe(36);
  });

  it('scales content inserted in several places at once, each element once from its unscaled base', async () => {
    document.body.innerHTML = '<section id="host" data-size="20px"></section><aside id="side" data-size="10px"></aside>';
    const { applier } = setup();
    applier.apply({ ...SETTINGS, fontScale: 1.2 });
    byId('host').insertAdjacentHTML('beforeend', '<div id="first"><i id="inner" data-size="0.5em">x</i></div>');
    byId('first').insertAdjacentHTML('beforeend', '<b id="nested" data-size="2em">y</b>');
    byId('side').insertAdjacentHTML('beforeend', '<p id="aside">z</p><p id="gone">w</p>');
    byId('gone').remove();
    await flushObserver();
    expect(['first', 'inner', 'nested', 'aside'].map((id) => byId(id).dataset['uiFontSizeBase'])).toEqual(['20', '10', '40', '10']);
    expect(['first', 'inner', 'nested', 'aside', 'host', 'side'].map((id) => px(byId(id).style.fontSize))).toEqual([24, 12, 48, 12, 24, 12]);
  });
});

describe('font scale of rows inserted one by one', () => {
  // A page of its own, which the observers of the other cases' appliers do not watch.
  function countingSetup(body: string) {
    const frame = document.createElement('iframe');
    document.body.append(frame);
    const page = frame.contentDocument!;
    page.body.innerHTML = body;
    const read: string[] = [];
    const applier = createUiThemeApplier({
      document: page,
      readSizes: (element) => {
        read.push(element.id);
        return cascadeSizes(element);
      },
    });
    const byId = (id: string) => page.getElementById(id) as HTMLElement;
    return { applier, read, page, byId };
  }
  type Setup = ReturnType<typeof countingSetup>;
  const row = (id: string, look = 'class="row" data-size="14px"', inner = 'data-size="0.5em"') =>
    `<div id="${id}" ${look} data-line="20px"><span id="${id}-text" ${inner}>${id}</span></div>`;

  it('measures the first row and the first after a row, and scales the rows alike after them from what it measured', async () => {
    const { applier, read, byId } = countingSetup('<section id="list" data-size="20px"></section>');
    applier.apply({ ...SETTINGS, fontScale: 1.2 });
    read.length = 0;
    for (const id of ['r1', 'r2', 'r3', 'r4']) {
      byId('list').insertAdjacentHTML('beforeend', row(id));
      await flushObserver();
    }
    expect(read).toEqual(['r1', 'r1-text', 'r2', 'r2-text']);
    for (const id of ['r3', 'r4']) {
      expect([byId(id).dataset['uiFontSizeBase'], byId(id).dataset['uiLineHeightBase'], byId(`${id}-text`).dataset['uiFontSizeBase']]).toEqual(['14', '20', '7']);
      expect([px(byId(id).style.fontSize), px(byId(`${id}-text`).style.fontSize)]).toEqual([16.8, 8.4]);
    }
  });

  it.each([
    ['another class', 'class="row wide" data-size="18px"', 'data-size="0.5em"', ['18', '9']],
    ['another value of a styled attribute', 'class="row" data-size="12px"', 'data-size="0.5em"', ['12', '6']],
    ['an inline size of its own', 'class="row" data-size="14px" style="font-size: 30px"', 'data-size="0.5em"', ['30', '15']],
    ['a child styled otherwise', 'class="row" data-size="14px"', 'data-size="2em"', ['14', '28']],
  ])('measures a row again that differs by %s', async (_name, look, inner, bases) => {
    const { applier, read, byId } = countingSetup('<section id="list" data-size="20px"></section>');
    applier.apply({ ...SETTINGS, fontScale: 1.2 });
    byId('list').insertAdjacentHTML('beforeend', row('r1'));
    await flushObserver();
    read.length = 0;
    byId('list').insertAdjacentHTML('beforeend', row('r2', look, inner));
    await flushObserver();
    expect(read.length).toBeGreaterThan(0);
    expect([byId('r2').dataset['uiFontSizeBase'], byId('r2-text').dataset['uiFontSizeBase']]).toEqual(bases);
  });

  it('measures a row like another again under a parent of another size', async () => {
    const { applier, byId } = countingSetup('<section id="a" class="list" data-size="20px"></section><section id="b" class="list" data-size="30px"></section>');
    applier.apply({ ...SETTINGS, fontScale: 1.2 });
    byId('a').insertAdjacentHTML('beforeend', row('r1', 'class="row"'));
    await flushObserver();
    byId('b').insertAdjacentHTML('beforeend', row('r2', 'class="row"'));
    await flushObserver();
    expect([byId('r1').dataset['uiFontSizeBase'], byId('r2').dataset['uiFontSizeBase'], byId('r2-text').dataset['uiFontSizeBase']]).toEqual(['20', '30', '15']);
  });

  it.each([
    ['a style sheet added', async ({ page }: Setup) => void page.head.append(Object.assign(page.createElement('style'), { textContent: '.row {}' }))],
    ['a style sheet loaded', async ({ page }: Setup) => {
      const link = page.createElement('link');
      page.head.append(link);
      await flushObserver();
      link.dispatchEvent(new Event('load'));
    }],
    ['the window resized', async ({ page }: Setup) => void page.defaultView!.dispatchEvent(new Event('resize'))],
    ['the settings applied again', async ({ applier }: Setup) => void applier.apply({ ...SETTINGS, fontScale: 1.2 })],
  ])('measures rows again after %s', async (_name, change) => {
    const setup = countingSetup('<section id="list" data-size="20px"></section>');
    const { applier, read, byId } = setup;
    applier.apply({ ...SETTINGS, fontScale: 1.2 });
    byId('list').insertAdjacentHTML('beforeend', row('r1'));
    await flushObserver();
    await change(setup);
    await flushObserver();
    read.length = 0;
    byId('list').insertAdjacentHTML('beforeend', row('r2'));
    await flushObserver();
    expect(read).toEqual(['r2', 'r2-text']);
  });
});

describe("the next start's first splash", () => {
  it('finds the appearance last applied in local storage, as the page draws it', () => {
    localStorage.clear();
    applyUiSettings({ ...SETTINGS, themeMode: 'dark', lightThemeId: 'green', fontFamily: 'PingFang', fontScale: 1.149 });
    expect(JSON.parse(localStorage.getItem(BOOT_APPEARANCE_KEY) ?? 'null')).toEqual({
      themeMode: 'dark',
      lightThemeId: 'green',
      fontFamily: "'PingFang', 'PingFang SC', 'Hiragino Sans GB', 'Microsoft YaHei', sans-serif",
      fontScale: '1.15',
    });
    expect(document.documentElement.style.getPropertyValue('--ui-font-scale')).toBe('1.15');
  });
});
