import { describe, expect, it, vi } from 'vitest';
import {
  assertSendableFile,
  MAX_SENDABLE_FILE_BYTES,
  MEDIA_WAIT_MS,
  pickFile,
  pickImage,
  pickVideo,
  prepareFileAsset,
  prepareImageAsset,
  prepareVideoAsset,
  type PickerEnvironment,
} from './media-pickers';

/** The desktop way: the dialog answers `answer`; the file module reads bytes for any path asked. */
function desktop(answer: unknown, bytes = new TextEncoder().encode('data'), statSize = bytes.length) {
  const readFile = vi.fn(async (_path: string) => bytes);
  const fileSize = vi.fn(async (_path: string) => statSize);
  const openFile = vi.fn(async () => answer);
  const env: PickerEnvironment = { platform: () => 'windows', native: { openFile, fileSize, readFile }, document: () => document, now: () => 1700000000000 };
  return { env, readFile, fileSize, openFile };
}

describe('desktop pickers', () => {
  it('reads the file only at the exact path the dialog answered', async () => {
    const path = 'C:\\Users\\ann\\My Files\\ report.pdf ';
    const { env, readFile, openFile } = desktop([path, 'C:\\other.pdf']);
    const picked = await pickFile(env);
    expect(openFile).toHaveBeenCalledWith([]);
    expect(readFile.mock.calls).toEqual([[path]]);
    expect(picked).toMatchObject({ sourcePath: path, inputElement: null });
    expect(picked!.file.name).toBe('report.pdf');
    expect(picked!.file.type).toBe('application/pdf');
  });

  it.each([
    ['a file without extension', () => pickFile, 'C:\\docs\\report', '无法发送：文件缺少扩展名'],
    ['a name whose only dot is first', () => pickFile, '/home/ann/.env', '无法发送：文件缺少扩展名'],
    ['a HEIC picture', () => pickImage, '/home/ann/photo.heic', '请选择图片文件'],
    ['a picture as video', () => pickVideo, '/home/ann/photo.png', '请选择视频文件'],
  ])('refuses %s before reading anything', async (_case, picker, path, text) => {
    const { env, readFile } = desktop(path);
    await expect(picker()(env)).rejects.toThrow(text);
    expect(readFile).not.toHaveBeenCalled();
  });

  it.each([
    ['file', () => pickFile, '/home/ann/disk.iso'],
    ['picture', () => pickImage, '/home/ann/scan.png'],
    ['video', () => pickVideo, '/home/ann/film.mkv'],
  ])('sizes a picked %s before reading it, refusing 100 MB and reading one byte less', async (_kind, picker, path) => {
    for (const [size, reads] of [
      [MAX_SENDABLE_FILE_BYTES, 0],
      [MAX_SENDABLE_FILE_BYTES - 1, 1],
    ] as const) {
      const { env, readFile, fileSize } = desktop(path, new Uint8Array(1), size);
      const picking = picker()(env);
      if (reads === 0) await expect(picking).rejects.toThrow('文件大小超出限制（100MB）');
      else await expect(picking).resolves.not.toBeNull();
      expect(fileSize.mock.calls).toEqual([[path]]);
      expect(readFile).toHaveBeenCalledTimes(reads);
    }
  });

  it('answers null when the dialog is cancelled', async () => {
    const { env, readFile } = desktop(null);
    expect(await pickFile(env)).toBeNull();
    expect(await pickImage(desktop('').env)).toBeNull();
    expect(readFile).not.toHaveBeenCalled();
  });

  it('asks the dialog for pictures with the image filter', async () => {
    const { env, openFile } = desktop('/pics/a.jpeg');
    const picked = await pickImage(env);
    expect(openFile).toHaveBeenCalledWith([{ name: 'Image', extensions: ['png', 'jpg', 'jpeg', 'webp', 'gif', 'bmp'] }]);
    expect(picked!.file.type).toBe('image/jpeg');
  });
});

describe('sendable files and file assets', () => {
  it.each([
    [MAX_SENDABLE_FILE_BYTES - 1, null],
    [MAX_SENDABLE_FILE_BYTES, '文件大小超出限制（100MB）'],
  ])('a file of %d bytes', (size, text) => {
    const file = { name: 'big.bin', size } as File;
    if (text === null) expect(() => assertSendableFile(file)).not.toThrow();
    else expect(() => assertSendableFile(file)).toThrow(text);
  });

  it('sanitises the name and types a file that carries no type', () => {
    const asset = prepareFileAsset({ file: new File(['x'], 'a:b*c?.txt'), sourcePath: '/p' }, desktop(null).env);
    expect(asset).toMatchObject({ fileName: 'a_b_c_.txt', mimeType: 'text/plain', extension: 'txt', fileSize: 1, sourcePath: '/p' });
    expect(asset.file.type).toBe('text/plain');
  });

  it('keeps the same file object when its type already fits', () => {
    const file = new File(['x'], 'doc.pdf', { type: 'application/pdf' });
    expect(prepareFileAsset({ file, sourcePath: '' }, desktop(null).env).file).toBe(file);
  });
});

describe('asset preparation that fails', () => {
  it.each([
    ['an image that never loads', () => prepareImageAsset({ file: new File(['x'], 'a.png'), sourcePath: '' }, desktop(null).env), 'wait load timeout'],
    ['a video whose metadata never loads', () => prepareVideoAsset({ file: new File(['x'], 'a.mp4'), sourcePath: '' }, desktop(null).env), 'wait loadedmetadata timeout'],
  ])('gives back its object address: %s', async (_case, prepare, text) => {
    vi.useFakeTimers();
    const created = vi.fn(() => 'blob:velm/1');
    const revoked = vi.fn();
    vi.stubGlobal('URL', Object.assign(class extends URL {}, { createObjectURL: created, revokeObjectURL: revoked }));
    try {
      const preparing = prepare();
      const failed = expect(preparing).rejects.toThrow(text);
      await vi.advanceTimersByTimeAsync(MEDIA_WAIT_MS);
      await failed;
      expect(revoked.mock.calls).toEqual([['blob:velm/1']]);
    } finally {
      vi.unstubAllGlobals();
      vi.useRealTimers();
    }
  });
});
