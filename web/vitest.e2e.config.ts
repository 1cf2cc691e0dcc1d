import { defineConfig } from 'vitest/config';

// Browser tests: headless Chromium through playwright-core against the built page (or a page of
// views) and the stand-in server.
export default defineConfig({
  test: {
    environment: 'node',
    include: ['e2e/**/*.e2e.ts', 'e2e/**/*.spec.ts'],
    testTimeout: 60_000,
    hookTimeout: 120_000,
    fileParallelism: false,
  },
});
