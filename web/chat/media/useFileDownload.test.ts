import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell, type InstalledFakeShell } from '../../shell/fakeShell';
import { base64ToBytes } from '../../shell/bridge';
import { previewFileName, safeFileName } from './safeFileName';
import { useFileDownload } from './useFileDownload';

const { fileDownload, requestFileDownload, chooseSavePathAndDownload, closeFileDownload } = useFileDownload();
let shell: InstalledFakeShell | null = null;
let writes: { path: string; bytes: number[] }[] = [];

function desktop(pick: () => string | null) {
  shell = installFakeShell();
  writes = [];
  shell.hub.handle('plugin:dialog|save', () => pick());
  shell.hub.handle('plugin:fs|write_file', (args) => {
    writes.push({ path: String(args['path']), bytes: [...base64ToBytes(String(args['data']))] });
    return null;
  });
}

/** A response whose body arrives in the given chunks, with an optional length header. */
function streamed(chunks: number[][], length?: number) {
  let release: () => void = () => undefined;
  const gate = new Promise<void>((resolve) => (release = resolve));
  const body = new ReadableStream<Uint8Array>({
    async start(controller) {
      controller.enqueue(new Uint8Array(chunks[0]!));
      await gate;
      for (const chunk of chunks.slice(1)) controller.enqueue(new Uint8Array(chunk));
      controller.close();
    },
  });
  const headers: Record<string, string> = length === undefined ? {} : { 'content-length': String(length) };
  return { response: new Response(body, { status: 200, headers }), release };
}

beforeEach(() => vi.useRealTimers());
afterEach(() => {
  closeFileDownload();
  shell?.uninstall();
  shell = null;
  vi.unstubAllGlobals();
});

describe('safe names', () => {
  it.each<[string, string]>([
    ['a/b:c?.txt', 'a_b_c_.txt'],
    ['  ', 'file'],
    ['x<y>|"z*\\', 'x_y___z__'],
    ['.bashrc', 'bashrc'],
    ['..profile.txt', 'profile.txt'],
    [' . .ssh', 'ssh'],
    ['...', 'file'],
    ['a\u202Efdp.exe', 'afdp.exe'],
    ['\u2067report\u2069.pdf', 'report.pdf'],
    ['in\u200Fvoice\u200E.pdf', 'invoice.pdf'],
    ['line\nbreak\t.txt', 'linebreak.txt'],
    ['bell\u0007\u009b.txt', 'bell.txt'],
    ['\uFEFFnotes.md', 'notes.md'],
    ['v1.2.tar.gz', 'v1.2.tar.gz'],
    ['CON', '_CON'],
    ['nul.txt', '_nul.txt'],
    ['Com7.tar.gz', '_Com7.tar.gz'],
    ['lpt9', '_lpt9'],
    ['aux.', '_aux.'],
    ['com0.txt', 'com0.txt'],
    ['console.log', 'console.log'],
    ['nully.txt', 'nully.txt'],
    ['lpt10', 'lpt10'],
  ])('%j is saved as %j', (name, safe) => {
    expect(safeFileName(name)).toBe(safe);
  });

  const utf8Bytes = (text: string) => new TextEncoder().encode(text).length;

  it.each<[string, string, string]>([
    ['ASCII', 'a'.repeat(300) + '.pdf', 'a'.repeat(251) + '.pdf'],
    ['three-byte characters', '文'.repeat(100) + '.docx', '文'.repeat(83) + '.docx'],
    ['a four-byte character at the cut', 'a'.repeat(248) + '😀😀' + '.txt', 'a'.repeat(248) + '.txt'],
    ['no extension', 'b'.repeat(256), 'b'.repeat(255)],
    ['a start like a device name', 'nul' + 'x'.repeat(300) + '.txt', 'nul' + 'x'.repeat(248) + '.txt'],
    ['a device name with its prefix', 'nul.' + 'x'.repeat(300), '_nul.' + 'x'.repeat(250)],
  ])('a long name with %s is cut to 255 bytes keeping what it can', (_case, name, safe) => {
    const saved = safeFileName(name);
    expect(saved).toBe(safe);
    expect(utf8Bytes(saved)).toBeLessThanOrEqual(255);
  });

  it('leaves a name of exactly 255 bytes as it is', () => {
    const name = '文'.repeat(83) + '.pdf' + 'z'.repeat(2);
    expect(utf8Bytes(name)).toBe(255);
    expect(safeFileName(name)).toBe(name);
  });

  it.each<['image' | 'video', string, string, string]>([
    ['image', 'https://x/a/b.PNG?x=1', 'photo', 'photo.png'],
    ['image', 'https://x/a/b.PNG?x=1', '', 'image.png'],
    ['video', 'https://x/stream', '', 'video.mp4'],
    ['image', 'blob:abc', '图片', '图片.jpg'],
    ['image', 'https://x/a.webp', 'shot.jpeg', 'shot.jpeg'],
  ])('a %s preview of %s titled %j is saved as %s', (kind, address, title, name) => {
    expect(previewFileName(kind, address, title)).toBe(name);
  });
});

describe('file download', () => {
  it('opens in its error stage without an address and stays there on retry', async () => {
    desktop(() => '/tmp/x');
    requestFileDownload({ url: ' ', fileName: 'x.txt' });
    await chooseSavePathAndDownload();
    expect(fileDownload.value).toMatchObject({ stage: 'error', errorMessage: '当前文件下载链接不可用' });
    expect(shell!.hub.callsOf('plugin:dialog|save')).toHaveLength(0);
  });

  it('leaves the popover as it was when the save dialog is cancelled', async () => {
    desktop(() => null);
    const fetchSpy = vi.fn();
    vi.stubGlobal('fetch', fetchSpy);
    requestFileDownload({ url: 'https://x/a.txt', fileName: 'a.txt', fileSize: 3 });
    await chooseSavePathAndDownload();
    expect(fileDownload.value).toMatchObject({ stage: 'confirm', savePath: '' });
    expect(fetchSpy).not.toHaveBeenCalled();
  });

  it('shows progress within 1..99 % while a length-less body arrives, then writes to the picked path', async () => {
    desktop(() => '/home/u/Downloads/a.txt');
    const { response, release } = streamed([[1, 2], [3, 4, 5, 6]]);
    vi.stubGlobal('fetch', vi.fn(async () => response));
    requestFileDownload({ url: 'https://x/a.txt', fileName: 'a.txt', fileSize: 4 });
    const running = chooseSavePathAndDownload();
    await vi.waitFor(() => expect(fileDownload.value?.loadedBytes).toBe(2));
    expect(fileDownload.value).toMatchObject({ stage: 'downloading', progress: 50, totalBytes: 4, savePath: '/home/u/Downloads/a.txt' });
    release();
    await running;
    expect(fileDownload.value).toMatchObject({ stage: 'success', progress: 100, loadedBytes: 6, totalBytes: 4 });
    expect(writes).toEqual([{ path: '/home/u/Downloads/a.txt', bytes: [1, 2, 3, 4, 5, 6] }]);
  });

  it('writes only to the path picked for this download, even when another request replaces the popover', async () => {
    desktop(() => '/picked/first.bin');
    const { response, release } = streamed([[9], [8]], 2);
    vi.stubGlobal('fetch', vi.fn(async () => response));
    requestFileDownload({ url: 'https://x/first.bin', fileName: 'first.bin' });
    const running = chooseSavePathAndDownload();
    await vi.waitFor(() => expect(fileDownload.value?.stage).toBe('downloading'));
    requestFileDownload({ url: 'https://x/second.bin', fileName: 'second.bin' });
    release();
    await running;
    expect(writes.map((write) => write.path)).toEqual(['/picked/first.bin']);
    expect(fileDownload.value).toMatchObject({ stage: 'confirm', fileName: 'second.bin', savePath: '' });
  });

  it('still writes the file after the popover was closed', async () => {
    desktop(() => '/picked/c.bin');
    const { response, release } = streamed([[1], [2]], 2);
    vi.stubGlobal('fetch', vi.fn(async () => response));
    requestFileDownload({ url: 'https://x/c.bin', fileName: 'c.bin' });
    const running = chooseSavePathAndDownload();
    await vi.waitFor(() => expect(fileDownload.value?.stage).toBe('downloading'));
    closeFileDownload();
    release();
    await running;
    expect(fileDownload.value).toBeNull();
    expect(writes.map((write) => write.path)).toEqual(['/picked/c.bin']);
  });

  it.each<[string, () => void, string]>([
    ['an HTTP failure', () => vi.stubGlobal('fetch', vi.fn(async () => new Response('', { status: 404 }))), '下载失败 (404)'],
    [
      'a refused write',
      () => {
        vi.stubGlobal('fetch', vi.fn(async () => new Response(new Uint8Array([1]))));
        shell!.hub.handle('plugin:fs|write_file', () => {
          throw 'forbidden path: /picked/x';
        });
      },
      '保存失败：forbidden path: /picked/x',
    ],
    [
      'a network failure that repeats the address',
      () =>
        vi.stubGlobal(
          'fetch',
          vi.fn(async () => {
            throw new TypeError('could not reach https://files.test/x?sign=s3cret');
          }),
        ),
      'could not reach https://files.test/x?sign=s3cret',
    ],
  ])('reports %s to the user, and to the console without the address or the picked path', async (_name, arrange, message) => {
    desktop(() => '/picked/x');
    arrange();
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    requestFileDownload({ url: 'https://files.test/x?sign=s3cret', fileName: 'x' });
    await chooseSavePathAndDownload();
    expect(fileDownload.value).toMatchObject({ stage: 'error', errorMessage: message });
    expect(warn).toHaveBeenCalledWith('[file-download] failed', expect.objectContaining({ runtime: 'desktop', urlLength: 32, savePathLength: 9 }));
    const logged = JSON.stringify(warn.mock.calls);
    expect(logged).not.toContain('s3cret');
    expect(logged).not.toContain('/picked/x');
  });

  it('saves through a download link in the browser', async () => {
    vi.stubGlobal('fetch', vi.fn(async () => new Response(new Uint8Array([1, 2]))));
    const clicked: string[] = [];
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      clicked.push(this.download);
    });
    vi.stubGlobal('URL', Object.assign(URL, { createObjectURL: () => 'blob:x', revokeObjectURL: () => undefined }));
    requestFileDownload({ url: 'https://x/y', fileName: 'a/b.txt' });
    expect(fileDownload.value?.runtime).toBe('web');
    await chooseSavePathAndDownload();
    expect(clicked).toEqual(['a_b.txt']);
    expect(fileDownload.value).toMatchObject({ stage: 'success', savePath: 'a_b.txt' });
  });
});
