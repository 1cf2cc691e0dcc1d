/// <reference types="vitest/config" />
import { createRequire } from 'node:module';
import { availableParallelism } from 'node:os';
import { dirname, join } from 'node:path';
import { defineConfig } from 'vite';
import vue from '@vitejs/plugin-vue';
import { bootSplashPlugin } from './build-tools/bootSplashPlugin.ts';
import { runtimePayloadPlugin } from './build-tools/runtimePayloadPlugin.ts';

// Output names follow the embedded asset table's convention: one entry script "app-…",
// shared chunks "chunk-…", and every other emitted file "asset-…".
// The video player's icon sprite is bundled with the page, but its package does not export it.
const plyrIcons = join(dirname(createRequire(import.meta.url).resolve('plyr')), 'plyr.svg');
const buildConfigTest = 'build-tools/viteConfig.test.ts';
// The call engine imports the full chat SDK, about half a megabyte it never uses on the instance
// we pass it: it gets the lite SDK's module instead.
const callEngineChatModule = join(import.meta.dirname, 'build-tools/callEngineChatModule.ts');

export default defineConfig({
  root: import.meta.dirname,
  base: '/',
  plugins: [vue(), runtimePayloadPlugin(), ...bootSplashPlugin()],
  resolve: {
    alias: [
      { find: /^plyr\/dist\/plyr\.svg/, replacement: plyrIcons },
      { find: /^@tencentcloud\/chat$/, replacement: callEngineChatModule },
    ],
  },
  server: { port: 5173, strictPort: true, host: '127.0.0.1' },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    target: 'es2022',
    rollupOptions: {
      output: {
        entryFileNames: 'assets/app-[hash].js',
        chunkFileNames: 'assets/chunk-[hash].js',
        assetFileNames: 'assets/asset-[hash][extname]',
      },
    },
  },
  test: {
    environment: 'jsdom',
    include: ['**/*.test.ts'],
    // The limits catch a test that hangs, not a slow one: the first mount of a large view on two
    // cores shared with a busy machine's work takes over fifteen seconds.
    testTimeout: 60_000,
    hookTimeout: 120_000,
    exclude: ['node_modules/**', 'dist/**', 'e2e/**'],
    // The default leaves a core to the main process, which mostly waits: on two cores the suite
    // ran in one worker with half the machine idle.
    maxWorkers: Math.max(2, availableParallelism() - 1),
    projects: [
      {
        // Each file in a fresh VM context of a long-lived worker: a file no longer pays for
        // starting a process and loading the simulated browser.
        extends: true,
        test: {
          name: 'unit',
          pool: 'vmForks',
          exclude: [buildConfigTest],
          setupFiles: ['test-support/browserGlobals.ts', 'test-support/waitBudget.ts'],
          // Packages under axios hand require() an ES module, which the VM context's CommonJS
          // loader cannot run on this Node: axios comes bundled with them as one ES module.
          deps: { optimizer: { client: { enabled: true, include: ['axios'] }, ssr: { enabled: true, include: ['axios'] } } },
        },
      },
      // Loading this configuration needs the bundler's native binding, which takes no objects
      // from a VM context: this file runs in a process of its own.
      { test: { name: 'build config', include: [buildConfigTest], testTimeout: 60_000, hookTimeout: 120_000 } },
    ],
  },
});
