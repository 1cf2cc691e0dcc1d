// Runs a benchmark written against the page's modules in Node through Vite's module runner, so
// that the modules see `import.meta.env` as they do in the page build.
// Usage: node bench/run-in-vite.mjs <benchmark file> (from any directory).
import { resolve } from 'node:path';
import { runnerImport } from 'vite';

const [file] = process.argv.slice(2);
if (!file) {
  console.error('usage: run-in-vite.mjs <benchmark file>');
  process.exit(2);
}
await runnerImport(resolve(file), {
  root: resolve(import.meta.dirname, '../web'),
  configFile: false,
  mode: 'bench',
  logLevel: 'error',
});
