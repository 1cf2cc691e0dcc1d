// What the page benchmarks share: a free loopback port, the stand-in server in its own process
// group, and the front end built against it.
import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { extname, join, resolve } from 'node:path';
import { chromium } from 'playwright-core';
import { build, preview } from 'vite';

const ROOT = resolve(import.meta.dirname, '..');

export function freePort() {
  return new Promise((done, fail) => {
    const probe = createServer().listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => done(port));
    });
    probe.on('error', fail);
  });
}

export function portIsFree(port) {
  return new Promise((done) => {
    const probe = createServer()
      .once('error', () => done(false))
      .listen(port, '127.0.0.1', () => probe.close(() => done(true)));
  });
}

/** `seedScale` (e.g. "conversations=200,messages=40") gives the demo users that many more rows. */
export function startStandIn(port, dataDir, seedScale) {
  const args = ['run', '-s', '-w', 'stand-ins', 'server', '--', '--port', String(port), '--data', dataDir];
  if (seedScale) args.push('--seed-scale', seedScale);
  const child = spawn('npm', args, {
    cwd: ROOT,
    stdio: ['ignore', 'pipe', 'inherit'],
    detached: true,
  });
  return new Promise((done, fail) => {
    let seen = '';
    child.stdout.on('data', (chunk) => {
      seen += chunk;
      if (seen.includes(`stand-in server listening on http://127.0.0.1:${port}`)) done(child);
    });
    child.once('exit', (code) => fail(new Error(`stand-in server ended with ${code}`)));
  });
}

/** The front end built against the stand-in server at `baseUrl`, with the in-page chat SDK stand-in. */
export function buildPage(workDir, baseUrl, { minify = true } = {}) {
  const demo = JSON.parse(readFileSync(join(ROOT, 'config/runtime-config/demo.json'), 'utf8'));
  const configFile = join(workDir, 'runtime-config.json');
  writeFileSync(configFile, JSON.stringify({ ...demo, baseUrls: [baseUrl] }));
  const outDir = join(workDir, 'dist');
  const result = spawnSync(join(ROOT, 'node_modules/.bin/vite'), ['build', '--logLevel', 'error', '--outDir', outDir, ...(minify ? [] : ['--minify', 'false'])], {
    cwd: join(ROOT, 'web'),
    env: { ...process.env, VELM_RUNTIME_CONFIG: configFile, VITE_CONFIG_NATIVE_IGNORE_WARNING: 'true', VITE_VELM_CHAT_SDK: 'stand-in' },
    stdio: 'inherit',
  });
  if (result.status !== 0) throw new Error('web build failed');
  return outDir;
}

function processGroupAlive(groupId) {
  try {
    process.kill(-groupId, 0);
    return true;
  } catch (error) {
    return error.code === 'EPERM';
  }
}

/** Ends the stand-in and every process it started: npm can end before the server has written its last state. */
export async function stopStandIn(server) {
  const ended = new Promise((done) => server.once('exit', done));
  process.kill(-server.pid, 'SIGTERM');
  await ended;
  const giveUp = Date.now() + 10_000;
  while (processGroupAlive(server.pid)) {
    if (Date.now() > giveUp) process.kill(-server.pid, 'SIGKILL');
    await new Promise((done) => setTimeout(done, 20));
  }
}

/** Turns the stand-in's sign-in captcha off, so that scripted sign-ins need no slider. */
export async function disableCaptcha(baseUrl) {
  await fetch(`${baseUrl}/__stand-in/captcha`, { method: 'POST', headers: { 'x-stand-in-control': '1' }, body: JSON.stringify({ enabled: false }) });
}

const WEB = join(ROOT, 'web');

/**
 * A fixture page of web/e2e built on its own and served by Vite's preview server on a free
 * port: answers its address and a close function that also removes the build.
 */
export async function serveFixturePage(fixture, name) {
  const outDir = mkdtempSync(join(tmpdir(), `velm-bench-${name}-`));
  const configFile = join(WEB, 'vite.config.ts');
  await build({ root: WEB, configFile, logLevel: 'error', build: { outDir, emptyOutDir: true, rollupOptions: { input: join(WEB, 'e2e', fixture) } } });
  const server = await preview({ root: WEB, configFile, logLevel: 'error', build: { outDir }, preview: { port: 0, strictPort: false } });
  return {
    address: server.resolvedUrls.local[0],
    async close() {
      await server.close();
      rmSync(outDir, { recursive: true, force: true });
    },
  };
}

/** Debian's Chromium, headless, as the page benchmarks run it. */
export function launchHeadlessChromium(extraArgs = []) {
  return chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--headless', '--no-sandbox', '--disable-gpu', ...extraArgs] });
}

/** Where the browser benchmarks serve the built front end from. */
export const PAGE_ORIGIN = 'http://127.0.0.1:5173';
const TYPES = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css', '.json': 'application/json', '.png': 'image/png' };

/** Chromium for the built front end: its page at PAGE_ORIGIN may reach the stand-in server on loopback. */
export function launchChromiumForBuiltPage() {
  return launchHeadlessChromium(['--disable-background-networking', '--disable-features=LocalNetworkAccessChecks,BlockInsecurePrivateNetworkRequests']);
}

/** Answers the page's requests to PAGE_ORIGIN from `distDir`; an address that is no file gets index.html. */
export function serveBuiltPage(page, distDir) {
  return page.route(`${PAGE_ORIGIN}/**`, async (route) => {
    const path = new URL(route.request().url()).pathname;
    let file = join(distDir, path);
    try {
      if (!statSync(file).isFile()) throw new Error('not a file');
    } catch {
      file = join(distDir, 'index.html');
    }
    await route.fulfill({ status: 200, body: readFileSync(file), headers: { 'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream' } });
  });
}
