import { afterEach, describe, expect, it, vi } from 'vitest';
import { MAX_SENDABLE_FILE_BYTES } from '../../chat-service/sending/media-pickers';
import { captureVideoCover, COVER_STEP_TIMEOUT_MS, pickMomentImages, type MomentPickerEnvironment } from './momentMediaPickers';

function desktop(paths: string[], sizes: Record<string, number>) {
  const readFile = vi.fn(async (_path: string) => new Uint8Array(1));
  const fileSize = vi.fn(async (path: string) => sizes[path] ?? 1);
  const env: MomentPickerEnvironment = { platform: () => 'windows', invoke: vi.fn(async () => paths), files: { fileSize, readFile }, document: () => document, now: () => 1 };
  return { env, readFile, fileSize };
}

describe('desktop picking of moment pictures', () => {
  it('sizes every chosen picture before reading any, refusing one of 100 MB unread', async () => {
    const { env, readFile, fileSize } = desktop(['/p/a.png', '/p/huge.jpg'], { '/p/huge.jpg': MAX_SENDABLE_FILE_BYTES });
    await expect(pickMomentImages(env)).rejects.toThrow('文件大小超出限制（100MB）');
    expect(fileSize.mock.calls.map(([path]) => path)).toEqual(['/p/a.png', '/p/huge.jpg']);
    expect(readFile).not.toHaveBeenCalled();
  });

  it('reads pictures below the limit, typed by their names', async () => {
    const { env } = desktop(['/p/a.png', '/p/b.heic'], { '/p/a.png': MAX_SENDABLE_FILE_BYTES - 1 });
    const files = await pickMomentImages(env);
    expect(files?.map((file) => [file.name, file.type])).toEqual([
      ['a.png', 'image/png'],
      ['b.heic', 'image/heic'],
    ]);
  });
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('the poster of a moment video', () => {
  it('gives up on a video that never reports its first frame, so the publish goes on without a poster', async () => {
    vi.useFakeTimers();
    const revoked: string[] = [];
    vi.stubGlobal('URL', Object.assign(globalThis.URL, { createObjectURL: () => 'blob:clip', revokeObjectURL: (url: string) => void revoked.push(url) }));
    const video = new File(['not a video'], 'clip.mp4', { type: 'video/mp4' });
    let poster: File | null | undefined;
    void captureVideoCover(video).then((answer) => (poster = answer));
    await vi.advanceTimersByTimeAsync(COVER_STEP_TIMEOUT_MS);
    expect(poster).toBeNull();
    expect(revoked).toEqual(['blob:clip']);
  });
});
