import { defineConfig } from 'vitest/config';

export default defineConfig({
  test: {
    include: ['**/*.test.ts'],
    exclude: ['node_modules/**'],
    environment: 'node',
    // The limits catch a test that hangs, not a slow one: starting and seeding a server on a
    // loaded two-core machine takes several seconds.
    testTimeout: 15_000,
    hookTimeout: 30_000,
  },
});
