import { defineConfig } from 'vitest/config';

// Flow tests in the desktop program: the driver build of the native program under Xvfb, with
// the front end embedded in it, against the stand-in server on the compiled port.
export default defineConfig({
  test: {
    environment: 'node',
    include: ['e2e-desktop/**/*.desktop.ts'],
    testTimeout: 120_000,
    hookTimeout: 660_000,
    fileParallelism: false,
    // A poll of the stand-in's state waits as long as a page's wait: on a loaded machine the
    // second that suits a unit test is too short.
    expect: { poll: { timeout: 20_000 } },
  },
});
