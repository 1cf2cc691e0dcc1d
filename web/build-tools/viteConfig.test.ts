// @vitest-environment node
import { loadConfigFromFile } from 'vite';
import { join } from 'node:path';
import { expect, it, vi } from 'vitest';

it('the build configuration loads without warnings about its imports', async () => {
  const warned = vi.spyOn(console, 'warn');
  const logged = vi.spyOn(console, 'log');
  try {
    const root = join(import.meta.dirname, '..');
    const loaded = await loadConfigFromFile({ command: 'build', mode: 'production' }, join(root, 'vite.config.ts'), root, 'warn');
    expect(loaded?.config.plugins?.length).toBeGreaterThan(0);
    const lines = [...warned.mock.calls, ...logged.mock.calls].map((call) => call.join(' '));
    expect(lines.filter((line) => /without (a file extension|import attributes)/.test(line))).toEqual([]);
  } finally {
    warned.mockRestore();
    logged.mockRestore();
  }
});
