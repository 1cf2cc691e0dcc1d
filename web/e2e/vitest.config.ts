import { defineConfig } from 'vitest/config';

// Browser tests: Playwright drives the system Chromium against the page served by Vite.
export default defineConfig({
  test: {
    root: import.meta.dirname,
    include: ['**/*.spec.ts'],
    environment: 'node',
    fileParallelism: false,
  },
});
