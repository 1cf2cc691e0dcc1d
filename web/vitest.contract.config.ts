import { defineConfig } from 'vitest/config';

// Contract tests: the real vendor packages, loaded offline in headless Chromium, against what the
// project reads and what our stand-ins offer.
export default defineConfig({
  test: {
    environment: 'node',
    include: ['contract/**/*.contract.ts'],
    testTimeout: 60_000,
    hookTimeout: 240_000,
  },
});
