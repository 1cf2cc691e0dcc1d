/// <reference types="vitest/config" />
import { defineConfig } from 'vite';
import vue from '@vitejs/plugin-vue';
import { runtimePayloadPlugin } from './build-tools/runtimePayloadPlugin.ts';

// Output names follow the embedded asset table's convention: one entry script "app-…",
// shared chunks "chunk-…", and every other emitted file "asset-…".
export default defineConfig({
  root: import.meta.dirname,
  base: '/',
  plugins: [vue(), runtimePayloadPlugin()],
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
    exclude: ['node_modules/**', 'dist/**', 'e2e/**'],
  },
});
