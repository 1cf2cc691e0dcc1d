import { defineConfig } from 'vitest/config';

export default defineConfig({
  test: {
    include: ['**/*.test.ts'],
    exclude: ['node_modules/**'],
    environment: 'node',
    // The limits catch a test that hangs, not a slow one: starting and seeding a server takes about
    // a second on a quiet core and over fifteen on two cores shared with a busy machine's work.
    testTimeout: 60_000,
    hookTimeout: 120_000,
    // Waits for state get the front end's common budget, not vitest's one second.
    expect: { poll: { timeout: 20_000 } },
    setupFiles: ['../web/test-support/waitBudget.ts'],
  },
});
