import type { Plugin, Rollup } from 'vite';
import { POPUP_FLAGS } from '../shell/boot/popupFlags.ts';
import { BOOT_APPEARANCE_KEY } from '../shell/splash/bootAppearance.ts';
import { UI_FONT_STACKS } from '../shell/theme/fontStacks.ts';
import { DARK_PALETTE, LIGHT_DEFAULT_PALETTE, LIGHT_GREEN_PALETTE, LIGHT_YELLOW_PALETTE, type ThemePalette } from '../shell/theme/themePalettes.ts';

/** The palette properties the page's first splash is drawn with. */
export const SPLASH_PROPERTIES = ['--theme-body-bg-color', '--theme-body-bg-image', '--theme-text-primary', '--theme-text-muted', '--theme-border-strong', '--theme-primary'] as const;

/**
 * Modules the main window loads while its splash is up: the splash animation, the sign-in view
 * and the chat SDK stand-in of a stand-in build. Fetched at once, they do not wait for the entry
 * script to ask for them one after another.
 */
const BOOT_MODULES = [/\/lottie-web\/build\/player\/lottie_light\.js$/, /\/shell\/login\/LoginView\.vue$/, /\/stand-ins\/sdk\/index\.ts$/];

function declarations(palette: ThemePalette): string {
  return SPLASH_PROPERTIES.map((name) => `${name}:${palette[name]}`).join(';');
}

/** The splash palette of each appearance the page's first script may mark on the root. */
export function splashPaletteCss(): string {
  return [
    `:root{${declarations(LIGHT_DEFAULT_PALETTE)}}`,
    `:root[data-splash-light="green"]{${declarations(LIGHT_GREEN_PALETTE)}}`,
    `:root[data-splash-light="yellow"]{${declarations(LIGHT_YELLOW_PALETTE)}}`,
    `@media (prefers-color-scheme: dark){:root:not([data-splash-mode="light"]){${declarations(DARK_PALETTE)}}}`,
    `:root[data-splash-mode="dark"]{${declarations(DARK_PALETTE)}}`,
  ].join('\n');
}

/** The entry's boot modules and every chunk they import, as page addresses; the entry itself is loaded already. */
export function bootPreloads(bundle: Rollup.OutputBundle, base: string): string[] {
  const chunks = Object.values(bundle).filter((output): output is Rollup.OutputChunk => output.type === 'chunk');
  const byFile = new Map(chunks.map((chunk) => [chunk.fileName, chunk]));
  const found = new Set<string>();
  const visit = (chunk: Rollup.OutputChunk): void => {
    if (chunk.isEntry || found.has(chunk.fileName)) return;
    found.add(chunk.fileName);
    for (const file of chunk.imports) {
      const imported = byFile.get(file);
      if (imported) visit(imported);
    }
  };
  for (const chunk of chunks) {
    const id = chunk.facadeModuleId ?? '';
    if (chunk.isDynamicEntry && BOOT_MODULES.some((pattern) => pattern.test(id))) visit(chunk);
  }
  return [...found].sort().map((file) => `${base}${file}`);
}

const STYLESHEET_LINK = /[ \t]*<link rel="stylesheet" crossorigin href="([^"]+)">\n?/g;
const MODULE_PRELOAD_LINK = /[ \t]*<link rel="modulepreload" crossorigin href="([^"]+)">\n?/g;
const ENTRY_SCRIPT = /[ \t]*<script type="module" crossorigin src="([^"]+)"><\/script>\n?/g;
const ENTRY_PLACE = '"__BOOT_ENTRY__"';

/** What the page's boot script asks for in place of the built page's own tags. */
export interface BootEntry {
  script: string | null;
  stylesheets: string[];
  /** The modules the entry imports, fetched beside it. */
  preloads: string[];
}

/**
 * Takes the entry script, its stylesheets and the preloads of its imports out of the built page
 * and hands them to the boot script, which asks for them once the splash has been drawn: in the
 * head they would hold back the page's first paint. A page without the boot script (a test
 * fixture) or without a built entry (the dev server's) keeps its tags.
 */
export function deferEntry(html: string): string {
  if (!html.includes(ENTRY_PLACE)) return html;
  const scripts = [...html.matchAll(ENTRY_SCRIPT)].map((found) => found[1]!);
  if (scripts.length !== 1) return html.replace(ENTRY_PLACE, JSON.stringify({ script: null, stylesheets: [], preloads: [] } satisfies BootEntry));
  const addresses = (tags: RegExp) => [...html.matchAll(tags)].map((found) => found[1]!);
  const entry: BootEntry = { script: scripts[0]!, stylesheets: addresses(STYLESHEET_LINK), preloads: addresses(MODULE_PRELOAD_LINK) };
  return html.replace(ENTRY_SCRIPT, '').replace(STYLESHEET_LINK, '').replace(MODULE_PRELOAD_LINK, '').replace(ENTRY_PLACE, JSON.stringify(entry));
}

/**
 * Fills the placeholders of index.html's first splash: its palettes and its script's data before
 * the build reads the page, the boot modules' addresses once the chunks are named.
 */
export function bootSplashPlugin(): Plugin[] {
  let base = '/';
  return [
    {
      name: 'velm-boot-splash',
      transformIndexHtml: {
        order: 'pre',
        handler: (html) =>
          html
            .replace('/* boot-splash-palettes */', splashPaletteCss())
            .replace('"__POPUP_FLAGS__"', JSON.stringify(POPUP_FLAGS.map(([flag]) => flag)))
            .replace('"__BOOT_APPEARANCE_KEY__"', JSON.stringify(BOOT_APPEARANCE_KEY))
            .replace('"__DEFAULT_FONT_STACK__"', JSON.stringify(UI_FONT_STACKS.Default)),
      },
    },
    {
      name: 'velm-boot-preloads',
      configResolved(config) {
        base = config.base;
      },
      transformIndexHtml: {
        order: 'post',
        handler: (html, context) =>
          deferEntry(html).replace('"__BOOT_PRELOADS__"', JSON.stringify(context.bundle ? bootPreloads(context.bundle, base) : [])),
      },
    },
  ];
}
