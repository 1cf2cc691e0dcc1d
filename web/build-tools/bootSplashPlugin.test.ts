// @vitest-environment node
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Rollup } from 'vite';
import { describe, expect, it } from 'vitest';
import { bootPreloads, bootSplashPlugin, deferEntry } from './bootSplashPlugin.ts';

function chunk(fileName: string, facadeModuleId: string | null, imports: string[], flags: { isEntry?: boolean; isDynamicEntry?: boolean } = {}) {
  return { type: 'chunk', fileName, facadeModuleId, imports, isEntry: flags.isEntry ?? false, isDynamicEntry: flags.isDynamicEntry ?? false } as unknown as Rollup.OutputChunk;
}

describe('the boot preloads', () => {
  const bundle = Object.fromEntries(
    [
      chunk('assets/app-1.js', '/web/index.html', [], { isEntry: true }),
      chunk('assets/chunk-login.js', '/web/shell/login/LoginView.vue', ['assets/app-1.js', 'assets/chunk-forms.js'], { isDynamicEntry: true }),
      chunk('assets/chunk-forms.js', null, ['assets/chunk-shared.js']),
      chunk('assets/chunk-shared.js', null, []),
      chunk('assets/chunk-lottie.js', '/node_modules/lottie-web/build/player/lottie_light.js', [], { isDynamicEntry: true }),
      chunk('assets/chunk-home.js', '/web/home/HomeView.vue', ['assets/chunk-shared.js', 'assets/chunk-big.js'], { isDynamicEntry: true }),
      chunk('assets/chunk-big.js', null, []),
    ].map((output) => [output.fileName, output]),
  ) as Rollup.OutputBundle;

  it('are the splash-time modules with what they import, without the entry or the views signed-in users need', () => {
    expect(bootPreloads(bundle, '/')).toEqual(['/assets/chunk-forms.js', '/assets/chunk-login.js', '/assets/chunk-lottie.js', '/assets/chunk-shared.js']);
  });
});

describe('the page', () => {
  const html = readFileSync(join(import.meta.dirname, '..', 'index.html'), 'utf8');

  it('has every placeholder filled once the build has named its chunks', () => {
    const [early, late] = bootSplashPlugin();
    const run = (plugin: typeof early, text: string) => {
      const hook = plugin!.transformIndexHtml as { handler: (html: string, context: object) => string };
      return hook.handler(text, { bundle: {} });
    };
    const built = run(
      late,
      // As the build writes the page: the entry's and its stylesheet's tags in the head.
      run(early, html)
        .replace(/\s*<script type="module" src="\/main.ts"><\/script>/, '')
        .replace(
          '</head>',
          '<script type="module" crossorigin src="/assets/app-1.js"></script>\n<link rel="modulepreload" crossorigin href="/assets/chunk-1.js">\n<link rel="stylesheet" crossorigin href="/assets/asset-1.css">\n</head>',
        ),
    );
    expect(built).not.toMatch(/"__[A-Z_]+__"|boot-splash-palettes/);
    expect(built).toContain('[data-splash-mode="dark"]');
    // Asked for by the boot script, not by tags that would hold back the first paint.
    expect(built).not.toMatch(/<script type="module"|<link rel="stylesheet"|<link rel="modulepreload"/);
    expect(built).toContain(JSON.stringify({ script: '/assets/app-1.js', stylesheets: ['/assets/asset-1.css'], preloads: ['/assets/chunk-1.js'] }));
  });

  it("leaves the dev server's page, whose entry is not built, its entry tag", () => {
    const page = '<head><script type="module" src="/main.ts"></script></head><body><script>var entry = "__BOOT_ENTRY__";</script></body>';
    expect(deferEntry(page)).toBe(page.replace('"__BOOT_ENTRY__"', JSON.stringify({ script: null, stylesheets: [], preloads: [] })));
  });

  it('keeps a built page without the boot script, as a test fixture is, as it is', () => {
    const page = '<head><script type="module" crossorigin src="/assets/fixture-1.js"></script><link rel="stylesheet" crossorigin href="/assets/fixture-1.css"></head><body></body>';
    expect(deferEntry(page)).toBe(page);
  });
});
