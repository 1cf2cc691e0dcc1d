import { mount } from '@vue/test-utils';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import AnimatedStickerImage from './AnimatedStickerImage.vue';
import { releaseAllStickerStills } from './stickerStill';

const gifResponse = () => ({ ok: true, blob: async () => new Blob(['gif']) }) as Response;
let made = 0;
let revoked: string[] = [];
let answerFetch: ((response: Response) => void) | null = null;
let holdFetch = false;

beforeEach(() => {
  made = 0;
  revoked = [];
  holdFetch = false;
  vi.stubGlobal(
    'fetch',
    vi.fn(() => (holdFetch ? new Promise<Response>((resolve) => (answerFetch = resolve)) : Promise.resolve(gifResponse()))),
  );
  vi.stubGlobal('createImageBitmap', vi.fn(async () => ({ width: 2, height: 2, close: () => undefined })));
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue({ drawImage: () => undefined } as unknown as CanvasRenderingContext2D);
  vi.spyOn(HTMLCanvasElement.prototype, 'toBlob').mockImplementation((done) => done(new Blob(['webp'])));
  URL.createObjectURL = vi.fn(() => `blob:still/${(made += 1)}`);
  URL.revokeObjectURL = vi.fn((url: string) => void revoked.push(url));
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const cell = (src = 'https://stickers.example/cat.gif') => mount(AnimatedStickerImage, { props: { src, generatePreview: true } });
const shown = (wrapper: ReturnType<typeof cell>) => wrapper.find('img').attributes('src');

describe('stills made in the page', () => {
  it('each cell owns its still of a shared address and gives it back when it goes', async () => {
    const first = cell();
    const second = cell();
    await vi.waitFor(() => expect([shown(first), shown(second)]).toEqual(['blob:still/1', 'blob:still/2']));
    first.unmount();
    expect(revoked).toEqual(['blob:still/1']);
    expect(shown(second)).toBe('blob:still/2');
    second.unmount();
    expect(revoked).toEqual(['blob:still/1', 'blob:still/2']);
  });

  it('a still that arrives after its cell went is given back at once', async () => {
    holdFetch = true;
    const gone = cell();
    await vi.waitFor(() => expect(answerFetch).not.toBeNull());
    gone.unmount();
    answerFetch!(gifResponse());
    await vi.waitFor(() => expect(revoked).toEqual(['blob:still/1']));
  });

  it('a cleared cache takes every still, and a cell still shown makes a new one', async () => {
    const shownCell = cell();
    await vi.waitFor(() => expect(shown(shownCell)).toBe('blob:still/1'));
    releaseAllStickerStills();
    expect(revoked).toEqual(['blob:still/1']);
    await vi.waitFor(() => expect(shown(shownCell)).toBe('blob:still/2'));
    shownCell.unmount();
    expect(revoked).toEqual(['blob:still/1', 'blob:still/2']);
  });
});
