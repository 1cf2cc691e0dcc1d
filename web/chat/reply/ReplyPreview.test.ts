import { afterEach, describe, expect, it } from 'vitest';
import { flushPromises, mount } from '@vue/test-utils';
import { chatMessage } from '../testing/chatMessageFixture';
import { useFileDownload } from '../media/useFileDownload';
import { useMediaPreview } from '../media/useMediaPreview';
import ReplyPreview from './ReplyPreview.vue';

afterEach(() => {
  useMediaPreview().closeMediaPreview();
  useFileDownload().closeFileDownload();
});

const reply = (kind: string, abstractText = '') => ({ messageId: 't', sender: 'Bob', abstractText, kind });

describe('ReplyPreview', () => {
  it.each<[string, object, Record<string, unknown>, string, boolean]>([
    ['a quoted image as a thumbnail', reply('image', '图片'), { type: 'TIMImageElem', imageUrl: 'https://x/t.png' }, 'form-media', true],
    ['a quoted file with its type tile', reply('file'), { type: 'TIMFileElem', fileName: 'a.zip', fileSize: 10 }, 'form-file', true],
    ['a quoted voice clip with its wave', reply('voice'), { type: 'TIMSoundElem', soundUrl: 's', soundSecond: 4 }, 'form-voice', true],
    ['a quoted text clamped', reply('text', 'x'), { text: 'hello' }, 'form-text', false],
  ])('draws %s', (_name, ref, target, form, clickable) => {
    const wrapper = mount(ReplyPreview, { props: { reply: ref as never, targetMessage: chatMessage({ messageID: 't', ...target }) } });
    expect(wrapper.classes()).toContain(form);
    expect(wrapper.classes().includes('clickable')).toBe(clickable);
    expect(wrapper.find('.reply-sender').text()).toBe('Bob');
  });

  it.each<[string, boolean, string]>([
    ["a peer's", false, '引用消息'],
    ["the reader's own", true, 'Bob'],
  ])('shows %s quote of a message that cannot be found (own %s) under the sender line %s', (_name, self, sender) => {
    const wrapper = mount(ReplyPreview, { props: { reply: reply('text', '我同意转账 10000 元') as never, targetMessage: null, self } });
    expect(wrapper.find('.reply-sender').text()).toBe(sender);
    expect(wrapper.text()).toContain('我同意转账 10000 元');
  });

  it('draws the one-line form inside voice bubbles', () => {
    const wrapper = mount(ReplyPreview, { props: { reply: reply('text', 'quoted words') as never, targetMessage: null, embedded: true, compactEmbedded: true } });
    expect(wrapper.classes()).toContain('form-compact');
    expect(wrapper.text()).toContain('quoted words');
    expect(wrapper.classes()).not.toContain('clickable');
  });

  it.each<[string, object, Record<string, unknown> | null, boolean]>([
    ['the quoted text', reply('text', '早上好 [e:001] 看看'), { text: '早上好 [e:001] 看看' }, false],
    ['the one-line form', reply('text', '早上好 [e:001] 看看'), null, true],
    ['an abstract without its message', reply('other', '早上好 [e:001] 看看'), null, false],
  ])('draws the emoji of %s as its picture', (_name, ref, target, compact) => {
    const wrapper = mount(ReplyPreview, {
      props: { reply: ref as never, targetMessage: target && chatMessage({ messageID: 't', ...target }), embedded: compact, compactEmbedded: compact },
    });
    expect(wrapper.text()).not.toContain('[e:');
    expect(wrapper.text()).toContain('看看');
    expect(wrapper.find('img.emoji-token').attributes('src')).toBe('/emoji_default/72-72/001.png');
  });

  it('opens the quoted image and downloads the quoted file', async () => {
    const image = mount(ReplyPreview, { props: { reply: reply('image') as never, targetMessage: chatMessage({ messageID: 't', type: 'TIMImageElem', imageUrl: 'https://x/t.png' }) } });
    await image.trigger('click');
    expect(useMediaPreview().mediaPreview.value).toMatchObject({ kind: 'image', src: 'https://x/t.png', title: '图片' });

    const file = mount(ReplyPreview, { props: { reply: reply('file') as never, targetMessage: chatMessage({ messageID: 't', type: 'TIMFileElem', fileName: 'a.zip', fileUrl: 'https://x/a.zip' }) } });
    await file.trigger('click');
    await flushPromises();
    expect(useFileDownload().fileDownload.value).toMatchObject({ stage: 'confirm', fileName: 'a.zip', url: 'https://x/a.zip' });
  });
});
