import { defineConfig } from 'vitest/config';

// Browser tests: headless Chromium through playwright-core against the built page (or a page of
// views) and the stand-in server.
export default defineConfig({
  test: {
    environment: 'node',
    include: ['e2e/**/*.e2e.ts', 'e2e/**/*.spec.ts', 'contract/**/*.contract.ts'],
    // The pages are built once for the run and shared by the files.
    globalSetup: ['e2e/pageBuilds.setup.ts'],
    testTimeout: 60_000,
    hookTimeout: 120_000,
    // Two files at a time, each with its own browser and stand-in server: much of a flow is
    // waiting on the page, which the other file's work fills.
    fileParallelism: true,
    maxWorkers: 2,
    // A poll of the stand-in's state waits as long as a page's wait: on a loaded machine the
    // second that suits a unit test is too short.
    expect: { poll: { timeout: 20_000 } },
    setupFiles: ['test-support/waitBudget.ts'],
  },
});
