// @vitest-environment node
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { configureImService, imService, pickFile } from './index';
import { NO_SHELL, type ShellPort } from './sdk/shell-port';

function recordingShell(platform: ReturnType<ShellPort['platform']>) {
  const calls: [string, Record<string, unknown> | undefined][] = [];
  const shell: ShellPort = {
    invoke: async (command, args) => {
      calls.push([command, args]);
      return null;
    },
    platform: () => platform,
  };
  return { shell, calls };
}

describe('the page chat service and the shell it is handed', () => {
  afterEach(() => configureImService({ readAppId: () => 0, shell: NO_SHELL }));

  it('writes the sign-in phases to the native log, without the signature', async () => {
    const { shell, calls } = recordingShell('windows');
    configureImService({ readAppId: () => 0, shell });
    expect(await imService.login(' alice ', 'sig-secret')).toBe(false);
    await vi.waitFor(() => expect(calls).toHaveLength(2));
    expect(calls.map(([command]) => command)).toEqual(['frontend_debug_log', 'frontend_debug_log']);
    const lines = calls.map(([, args]) => JSON.parse(String(args?.['message'])));
    expect(lines).toMatchObject([
      { scope: 'im-service-login', phase: 'start', userId: 'alice', hasUserSig: true },
      { scope: 'im-service-login', phase: 'init-result', ok: false },
    ]);
    expect(JSON.stringify(calls)).not.toContain('sig-secret');
  });

  it('picks through the dialog of the shell it was handed', async () => {
    const { shell, calls } = recordingShell('windows');
    configureImService({ readAppId: () => 0, shell });
    expect(await pickFile()).toBeNull();
    expect(calls).toEqual([['plugin:dialog|open', { directory: false, multiple: false, filters: [] }]]);
  });

  it('imports nothing from the shell folder', () => {
    const folder = import.meta.dirname;
    const importers = readdirSync(folder, { recursive: true, encoding: 'utf8' })
      .filter((name) => name.endsWith('.ts'))
      .filter((name) => /from '(?:\.\.\/)+shell\//.test(readFileSync(join(folder, name), 'utf8')));
    expect(importers).toEqual([]);
  });
});
