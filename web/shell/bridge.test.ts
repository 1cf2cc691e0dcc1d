import { afterEach, describe, expect, it } from 'vitest';

import {
  app,
  base64ToBytes,
  bytesToBase64,
  emit,
  emitTo,
  fs,
  invoke,
  listen,
  windowOps,
  writeFileInChunks,
} from './bridge';
import { FakeShellHub, installFakeShell } from './fakeShell';
import { isNativeDialogOpen } from './native/nativeDialogs';

let uninstall: (() => void) | null = null;
afterEach(() => {
  uninstall?.();
  uninstall = null;
});

describe('bridge over the fake shell', () => {
  it('rejects with plain strings', async () => {
    const installed = installFakeShell();
    uninstall = installed.uninstall;
    installed.hub.handle('plugin:app|version', () => '1.0.0');
    await expect(app.getVersion()).resolves.toBe('1.0.0');
    await expect(invoke('nope')).rejects.toBe('Command nope not found');
    installed.hub.handle('fails', () => {
      throw new Error('boom');
    });
    await expect(invoke('fails')).rejects.toBe('boom');
  });

  it("counts a dialog of the shell as open until its answer has come, cancelled or failed", async () => {
    const installed = installFakeShell();
    uninstall = installed.uninstall;
    let answer: (path: string | null) => void = () => undefined;
    const cancelled = new Promise<string | null>((done) => (answer = done));
    installed.hub.handle('plugin:dialog|open', () => cancelled);
    installed.hub.handle('plugin:dialog|save', () => {
      throw new Error('no display');
    });
    const chosen = invoke('plugin:dialog|open', {});
    expect(isNativeDialogOpen()).toBe(true);
    answer(null);
    await expect(chosen).resolves.toBeNull();
    expect(isNativeDialogOpen()).toBe(false);
    await expect(invoke('plugin:dialog|save', {})).rejects.toBe('no display');
    expect(isNativeDialogOpen()).toBe(false);
  });

  it('sends window operations with the label and camelCase arguments', async () => {
    const installed = installFakeShell();
    uninstall = installed.uninstall;
    installed.hub.handle('plugin:window|set_size', () => null);
    await windowOps.setSize({ width: 980, height: 680 }, 'main');
    expect(installed.hub.callsOf('plugin:window|set_size')[0]?.args).toEqual({
      width: 980,
      height: 680,
      label: 'main',
    });
  });

  it('fans events out to every window, the sender included, and emitTo to one', async () => {
    const hub = new FakeShellHub();
    const main = installFakeShell({ hub, windowLabel: 'main' });
    uninstall = main.uninstall;
    const popup = hub.shellFor('message-attention-popup');
    const seen: string[] = [];
    await listen<{ n: number }>('vk:ping', (e) => seen.push(`main:${e.payload.n}:${e.source}`));
    await popup.listen<{ n: number }>('vk:ping', (e) => seen.push(`popup:${e.payload.n}`));
    await emit('vk:ping', { n: 1 });
    await emitTo('message-attention-popup', 'vk:ping', { n: 2 });
    expect(seen).toEqual(['main:1:main', 'popup:1', 'popup:2']);
  });

  it('carries file bytes as base64', async () => {
    const installed = installFakeShell();
    uninstall = installed.uninstall;
    const files = new Map<string, string>();
    installed.hub.handle('plugin:fs|write_file', (args) => {
      files.set(String(args.path), String(args.data));
      return null;
    });
    installed.hub.handle('plugin:fs|read_file', (args) => files.get(String(args.path)) ?? '');
    const bytes = new Uint8Array(256).map((_, i) => i);
    await fs.writeFile('/cache/a.bin', bytes);
    expect(Array.from(await fs.readFile('/cache/a.bin'))).toEqual(Array.from(bytes));
    expect(base64ToBytes(bytesToBase64(new Uint8Array()))).toEqual(new Uint8Array());
  });

  it('writes a large file in parts that each fit one message, the first replacing the file', async () => {
    const installed = installFakeShell();
    uninstall = installed.uninstall;
    const writes: { data: string; append: unknown }[] = [];
    installed.hub.handle('plugin:fs|write_file', (args) => {
      writes.push({ data: String(args.data), append: args.append });
      return null;
    });
    const bytes = new Uint8Array(2 * 1024 + 5).map((_, i) => i * 7);
    await writeFileInChunks('/cache/big.bin', bytes, {}, 1024);
    expect(writes.map((write) => write.append)).toEqual([false, true, true]);
    const parts = writes.map((write) => Array.from(base64ToBytes(write.data)));
    expect(parts.map((part) => part.length)).toEqual([1024, 1024, 5]);
    expect(parts.flat()).toEqual(Array.from(bytes));

    writes.length = 0;
    await fs.writeFile('/cache/empty.bin', new Uint8Array());
    expect(writes).toEqual([{ data: '', append: false }]);
  });

  it('rejects every call outside the shell', async () => {
    await expect(invoke('anything')).rejects.toBe('desktop shell not available');
  });
});
