import { afterEach, describe, expect, it, vi } from 'vitest';
import { captureVideoCover, COVER_STEP_TIMEOUT_MS } from './momentMediaPickers';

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
