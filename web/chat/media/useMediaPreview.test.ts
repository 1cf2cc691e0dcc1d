// @vitest-environment node
import { afterEach, describe, expect, it } from 'vitest';
import { useMediaPreview } from './useMediaPreview';

const { mediaPreview, openImagePreview, openVideoPreview, closeMediaPreview } = useMediaPreview();

afterEach(() => closeMediaPreview());

describe('the media preview', () => {
  it.each([
    ['https://media.example.com/v.mp4', true, true],
    [' HTTP://media.example.com/v.mp4 ', true, true],
    ['blob:velm://localhost/5f1c', true, true],
    ['data:image/png;base64,AAAA', true, false],
    ['file:///home/user/.ssh/id_rsa', false, false],
    ['javascript:alert(1)', false, false],
    ['velm://localhost/index.html', false, false],
    ['', false, false],
  ])('opens %j as a picture: %s, as a video: %s', (src, asImage, asVideo) => {
    openImagePreview({ src });
    expect(mediaPreview.value !== null).toBe(asImage);
    closeMediaPreview();
    openVideoPreview({ src, poster: 'https://media.example.com/p.png' });
    expect(mediaPreview.value !== null).toBe(asVideo);
  });

  it('drops a video poster of another scheme and keeps the video', () => {
    openVideoPreview({ src: 'https://media.example.com/v.mp4', poster: 'file:///etc/passwd', title: 'v' });
    expect(mediaPreview.value).toEqual({ kind: 'video', src: 'https://media.example.com/v.mp4', poster: '', title: 'v' });
  });
});
