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
  },
});
