import { cpSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { inject } from 'vitest';
import { build, preview, type PreviewServer } from 'vite';
import { encodeRuntimePayload } from '../shell/config/runtimePayloadCodec';

// The browser tests' pages are built once per run and shared by every test file. The runtime
// configuration is compiled in; a file whose pages must reach its own stand-in server takes a
// copy of the build with the configuration's text swapped in.
const WEB_ROOT = resolve(import.meta.dirname, '..');
const BUILT_CONFIG = resolve(WEB_ROOT, '../config/runtime-config/demo.json');
// The benchmarks serve their own fixture pages.
const FIXTURE_PAGES = readdirSync(join(WEB_ROOT, 'e2e')).filter((name) => name.endsWith('-fixture.html') && !name.startsWith('bench-'));

export type PageBuild = 'app' | 'vendor-app' | 'fixtures' | 'contract';

/** What each build holds and which chat SDK its pages talk to. */
const BUILDS: Record<PageBuild, { inputs: string[]; chatSdk?: string }> = {
  // The main page and the workspace fixture, whose chat service talks to the stand-in cloud.
  app: { inputs: ['index.html', 'e2e/composer-fixture.html'], chatSdk: 'stand-in' },
  // The main page as a deployment builds it, with the vendor chat SDK.
  'vendor-app': { inputs: ['index.html'], chatSdk: 'vendor' },
  // The pages of views, as the development server would give them.
  fixtures: { inputs: FIXTURE_PAGES.filter((name) => name !== 'composer-fixture.html').map((name) => `e2e/${name}`) },
  // The vendor packages beside our stand-ins, for the contract tests.
  contract: { inputs: ['contract/contract-fixture.html'], chatSdk: 'vendor' },
};

/** The folder the run's global setup made for the builds; a file run on its own builds into one of its own. */
function cacheFolder(): string {
  let folder = '';
  try {
    folder = inject('velmPageBuilds');
  } catch {
    // Not under the browser tests' configuration.
  }
  return folder || mkdtempSync(join(tmpdir(), 'velm-e2e-builds-'));
}

async function runBuild(which: PageBuild, outDir: string): Promise<void> {
  const { inputs, chatSdk } = BUILDS[which];
  const previous = { VELM_RUNTIME_CONFIG: process.env.VELM_RUNTIME_CONFIG, VITE_VELM_CHAT_SDK: process.env.VITE_VELM_CHAT_SDK };
  process.env.VELM_RUNTIME_CONFIG = BUILT_CONFIG;
  if (chatSdk) process.env.VITE_VELM_CHAT_SDK = chatSdk;
  try {
    await build({
      root: WEB_ROOT,
      configFile: join(WEB_ROOT, 'vite.config.ts'),
      logLevel: 'error',
      build: { outDir, emptyOutDir: true, rollupOptions: { input: inputs.map((input) => join(WEB_ROOT, input)) } },
    });
  } finally {
    for (const [name, value] of Object.entries(previous)) {
      if (value === undefined) delete process.env[name];
      else process.env[name] = value;
    }
  }
}

const LOCK_POLL_MS = 200;

/** Takes the lock file, or answers false when another worker holds it. */
function takeLock(lock: string): boolean {
  try {
    writeFileSync(lock, String(process.pid), { flag: 'wx' });
    return true;
  } catch (error) {
    if ((error as NodeJS.ErrnoException).code === 'EEXIST') return false;
    throw error;
  }
}

/**
 * The shared build's folder, built by the first file that asks for it. Files run side by side in
 * several workers: the one holding the build's lock builds, the others wait until it is done (or
 * take the lock over when that build failed and let it go).
 */
export async function sharedBuild(which: PageBuild): Promise<string> {
  const folder = join(cacheFolder(), which);
  const done = join(folder, '.built');
  const lock = `${folder}.lock`;
  while (!existsSync(done)) {
    if (!takeLock(lock)) {
      await new Promise((next) => setTimeout(next, LOCK_POLL_MS));
      continue;
    }
    try {
      if (existsSync(done)) break;
      rmSync(folder, { recursive: true, force: true });
      mkdirSync(folder, { recursive: true });
      await runBuild(which, join(folder, 'dist'));
      writeFileSync(done, '');
    } finally {
      rmSync(lock, { force: true });
    }
  }
  return join(folder, 'dist');
}

/**
 * A copy of the shared build whose pages carry the configuration text instead of the built one,
 * in a folder of its own (the caller removes it, with its parent).
 */
export async function buildWithConfig(which: PageBuild, configText: string): Promise<string> {
  const shared = await sharedBuild(which);
  const workDir = mkdtempSync(join(tmpdir(), 'velm-web-e2e-'));
  const distDir = join(workDir, 'dist');
  cpSync(shared, distDir, { recursive: true });
  const built = encodeRuntimePayload(readFileSync(BUILT_CONFIG, 'utf8'));
  const wanted = encodeRuntimePayload(configText);
  let swapped = 0;
  const assets = join(distDir, 'assets');
  for (const name of readdirSync(assets).filter((file) => file.endsWith('.js'))) {
    const text = readFileSync(join(assets, name), 'utf8');
    if (!text.includes(built)) continue;
    writeFileSync(join(assets, name), text.split(built).join(wanted));
    swapped += 1;
  }
  if (swapped === 0) throw new Error(`the ${which} build carries no runtime configuration to swap`);
  return distDir;
}

/** Vite's preview server over a built folder, on a free loopback port. */
export function servePreview(outDir: string): Promise<PreviewServer> {
  return preview({
    root: WEB_ROOT,
    configFile: join(WEB_ROOT, 'vite.config.ts'),
    logLevel: 'error',
    build: { outDir },
    preview: { host: '127.0.0.1', port: 0, strictPort: false },
  });
}
