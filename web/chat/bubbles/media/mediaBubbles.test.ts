import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils';
import { chatMessage, ownMessage } from '../../testing/chatMessageFixture';
import { useFileDownload } from '../../media/useFileDownload';
import { useMediaPreview } from '../../media/useMediaPreview';
import AudioMessageBubble from './AudioMessageBubble.vue';
import FileMessageBubble from './FileMessageBubble.vue';
import ImageMessageBubble from './ImageMessageBubble.vue';
import VideoMessageBubble from './VideoMessageBubble.vue';
import { fitBox, mediaBox, voiceBarCount, voiceContentWidth } from './mediaBox';
import { metaReserveWidth } from '../meta/bubbleTime';

class FakeAudio extends EventTarget {
  src = '';
  preload = '';
  currentTime = 0;
  play = vi.fn(async () => undefined);
  pause = vi.fn();
}

const mounted: VueWrapper[] = [];
beforeEach(() => vi.stubGlobal('Audio', FakeAudio));
afterEach(() => {
  for (const wrapper of mounted.splice(0)) wrapper.unmount();
  useMediaPreview().stopAudioPlayback();
  useMediaPreview().closeMediaPreview();
  useFileDownload().closeFileDownload();
  vi.unstubAllGlobals();
});

function mountIt<T>(component: T, props: Record<string, unknown>) {
  const wrapper = mount(component as never, { props: { conversationKind: 'c2c', showReadStatus: false, ...props } } as never);
  mounted.push(wrapper);
  return wrapper;
}

describe('box sizes', () => {
  it.each<[number, number, number, number, { width: number; height: number } | null]>([
    [1000, 500, 320, 320, { width: 320, height: 160 }],
    [100, 50, 320, 320, { width: 100, height: 50 }],
    [0, 50, 320, 320, null],
    [Number.NaN, 50, 320, 320, null],
    [400, 1000, 320, 260, { width: 104, height: 260 }],
  ])('%s × %s within %s × %s', (width, height, maxWidth, maxHeight, box) => {
    expect(fitBox(width, height, maxWidth, maxHeight)).toEqual(box);
  });

  it.each<[number, number, number, number, { width: number; height: number } | null]>([
    [64, 48, 320, 260, { width: 136, height: 100 }],
    [2, 2, 320, 320, { width: 136, height: 100 }],
    [600, 60, 320, 260, { width: 320, height: 100 }],
    [640, 360, 320, 260, { width: 320, height: 180 }],
    [0, 48, 320, 260, null],
  ])('a %s × %s picture gets a box that holds its labels', (width, height, maxWidth, maxHeight, box) => {
    expect(mediaBox(width, height, maxWidth, maxHeight)).toEqual(box);
  });

  it.each<[number, number]>([
    [0, 7],
    [9, 10],
    [60, 17],
  ])('a %s s clip has %s bars', (seconds, bars) => {
    expect(voiceBarCount(seconds)).toBe(bars);
  });

  it('keeps the voice content between 148 and 320 pixels and room for the time', () => {
    expect(voiceContentWidth(0, 34)).toBe(148);
    expect(voiceContentWidth(60, 60)).toBe(208);
    expect(voiceContentWidth(60, 200)).toBe(320);
    expect(metaReserveWidth('9:05', 'none')).toBe(34);
    expect(metaReserveWidth('14:30', 'read')).toBe(46);
  });
});

describe('image bubble', () => {
  it('opens the full-size image titled by the file name, else 图片', async () => {
    const wrapper = mountIt(ImageMessageBubble, {
      message: chatMessage({ type: 'TIMImageElem', imageUrl: 'data:image/png;base64,AAAA', imagePreviewUrl: ' https://x/full.png ', imageWidth: 1000, imageHeight: 500 }),
    });
    // The width is capped in the page (see the message bubbles in Chromium); the ratio stays the picture's.
    expect(wrapper.find('button').attributes('style')).toContain('aspect-ratio: 320 / 160');
    expect(wrapper.find('img').attributes('src')).toBe('data:image/png;base64,AAAA');
    expect(wrapper.text()).toContain('加载中...');
    await wrapper.find('button').trigger('click');
    expect(useMediaPreview().mediaPreview.value).toEqual({ kind: 'image', src: 'https://x/full.png', poster: 'https://x/full.png', title: '图片' });
  });

  it('shows 图片不可用 when loading fails and is disabled without an address', async () => {
    const failing = mountIt(ImageMessageBubble, { message: chatMessage({ type: 'TIMImageElem', imageUrl: 'blob:x' }) });
    await failing.find('img').trigger('error');
    expect(failing.text()).toContain('图片不可用');
    const empty = mountIt(ImageMessageBubble, { message: chatMessage({ type: 'TIMImageElem', imageUrl: '' }) });
    expect(empty.find('button').attributes('disabled')).toBeDefined();
    expect(empty.text()).toContain('图片不可用');
  });
});

describe('video bubble', () => {
  it.each<[string, Record<string, unknown>, string]>([
    ['a local video draws its own first frame', { videoUrl: 'blob:local' }, 'video'],
    ['a sending video draws its own first frame', { videoUrl: 'https://x/v.mp4', status: 'unSend', isSelf: true }, 'video'],
    ['a sent remote video without a cover shows the gradient', { videoUrl: 'https://x/v.mp4' }, 'gradient'],
  ])('%s', (_name, fields, cover) => {
    const wrapper = mountIt(VideoMessageBubble, { message: chatMessage({ type: 'TIMVideoFileElem', videoSecond: 65, ...fields }) });
    expect(wrapper.find('video').exists()).toBe(cover === 'video');
    expect(wrapper.find('.video-bubble-gradient').exists()).toBe(cover === 'gradient');
    expect(wrapper.find('.video-bubble-duration').text()).toBe('01:05');
    if (cover === 'gradient') expect(wrapper.find('.media-mask').text()).toBe('视频');
    // The play glyph never sits on the failure note.
    expect(wrapper.find('.video-bubble-play').exists()).toBe(!wrapper.find('.media-mask').exists());
  });

  it('opens the video with its cover as poster', async () => {
    const wrapper = mountIt(VideoMessageBubble, { message: chatMessage({ type: 'TIMVideoFileElem', videoUrl: 'https://x/v.mp4', videoSnapshotUrl: 'data:image/png;base64,AA', fileName: 'clip.mp4' }) });
    await wrapper.find('button').trigger('click');
    expect(useMediaPreview().mediaPreview.value).toEqual({ kind: 'video', src: 'https://x/v.mp4', poster: 'data:image/png;base64,AA', title: 'clip.mp4' });
  });
});

describe('voice bubble', () => {
  it('plays one clip at a time: a second click stops it, another bubble takes over', async () => {
    const first = mountIt(AudioMessageBubble, { message: chatMessage({ messageID: 'v1', type: 'TIMSoundElem', soundUrl: 'https://x/1.mp3', soundSecond: 9 }) });
    const second = mountIt(AudioMessageBubble, { message: chatMessage({ messageID: 'v2', type: 'TIMSoundElem', soundUrl: 'https://x/2.mp3', soundSecond: 0 }) });
    expect(first.findAll('.audio-wave i')).toHaveLength(10);
    expect(second.find('.audio-duration').text()).toBe('0"');
    await first.find('button').trigger('click');
    expect(first.classes()).toContain('playing');
    await second.find('button').trigger('click');
    expect(first.classes()).not.toContain('playing');
    expect(second.classes()).toContain('playing');
    await second.find('button').trigger('click');
    expect(second.classes()).not.toContain('playing');
    expect(useMediaPreview().activeAudioMessageId.value).toBe('');
  });
});

describe('file bubble', () => {
  it('shows the name, size and type colour, and opens the download popover on a click', async () => {
    const message = ownMessage({ type: 'TIMFileElem', fileName: 'Report.PDF', fileSize: 1536, fileUrl: 'https://files.example.com/r.pdf' });
    const wrapper = mountIt(FileMessageBubble, { message });
    expect(wrapper.find('.file-bubble-title').text()).toBe('Report.PDF');
    expect(wrapper.find('.file-bubble-subtitle').text()).toBe('1.5 KB');
    expect(wrapper.find('[data-icon]').attributes('data-icon')).toBe('file-image');
    await wrapper.find('button').trigger('click');
    await flushPromises();
    expect(useFileDownload().fileDownload.value).toMatchObject({ stage: 'confirm', url: 'https://files.example.com/r.pdf', fileName: 'Report.PDF', fileSize: 1536 });
  });

  it('opens the popover in its error stage when no address is known', async () => {
    const wrapper = mountIt(FileMessageBubble, { message: chatMessage({ type: 'TIMFileElem', fileName: 'x.txt', fileUrl: '' }) });
    await wrapper.find('button').trigger('click');
    await flushPromises();
    expect(useFileDownload().fileDownload.value).toMatchObject({ stage: 'error', errorMessage: '当前文件下载链接不可用' });
  });
});
