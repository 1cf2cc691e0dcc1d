import { afterEach, describe, expect, it, vi } from 'vitest';
import { mount, type VueWrapper } from '@vue/test-utils';
import * as linkify from 'linkifyjs';
import TextMessageBubble from '../bubbles/text/TextMessageBubble.vue';
import ReplyPreview from '../reply/ReplyPreview.vue';
import { chatMessage } from '../testing/chatMessageFixture';
import { TEXT_BOUND_CHARS, shownText } from './textBound';

vi.mock('linkifyjs', async (importOriginal) => {
  const real = await importOriginal<typeof import('linkifyjs')>();
  return { ...real, find: vi.fn(real.find) };
});

const mounted: VueWrapper[] = [];
afterEach(() => {
  for (const wrapper of mounted.splice(0)) wrapper.unmount();
  vi.mocked(linkify.find).mockClear();
});

// A megabyte of 10,000 group mentions, some with an emoji, and an address at the end.
function hugeText(): string {
  const mention = (index: number) => `@成员${index} 请看一下这条消息里的内容，谢谢大家的配合，这段话写得长一些。${index % 8 === 0 ? '[e:001]' : ''} `;
  const mentions = Array.from({ length: 10_000 }, (_, index) => mention(index)).join('');
  return `${mentions.padEnd(1_000_000, '。')}https://example.com/late 内容`;
}

const longestScanned = () => Math.max(0, ...vi.mocked(linkify.find).mock.calls.map(([text]) => text.length));

describe('the bound of a drawn text', () => {
  it.each<[string, string, string]>([
    ['a short text whole', 'hello', 'hello'],
    ['a text at the bound whole', 'x'.repeat(TEXT_BOUND_CHARS), 'x'.repeat(TEXT_BOUND_CHARS)],
    ['a longer text up to the bound', 'x'.repeat(TEXT_BOUND_CHARS + 5), `${'x'.repeat(TEXT_BOUND_CHARS)}…`],
    ['a pair that the bound would split before it', `${'x'.repeat(TEXT_BOUND_CHARS - 1)}😀x`, `${'x'.repeat(TEXT_BOUND_CHARS - 1)}…`],
    ['a pair that ends at the bound with it', `${'x'.repeat(TEXT_BOUND_CHARS - 2)}😀x`, `${'x'.repeat(TEXT_BOUND_CHARS - 2)}😀…`],
  ])('keeps %s', (_name, text, shown) => {
    expect(shownText(text)).toBe(shown);
  });

  it('draws and searches only the start of a huge text in its bubble', () => {
    const wrapper = mount(TextMessageBubble, {
      props: { message: chatMessage({ text: hugeText() }), conversationKind: 'group', showReadStatus: false, searchKeyword: '内容' },
    });
    mounted.push(wrapper);
    const drawn = wrapper.find('.text-bubble-text');
    expect(drawn.text().endsWith('…')).toBe(true);
    expect(drawn.text().length).toBeLessThanOrEqual(TEXT_BOUND_CHARS + 1);
    expect(drawn.findAll('img').length).toBeGreaterThan(0);
    expect(drawn.findAll('img').length).toBeLessThan(TEXT_BOUND_CHARS / 7);
    expect(drawn.findAll('mark').length).toBeLessThan(TEXT_BOUND_CHARS / 2);
    expect(drawn.findAll('a')).toHaveLength(0);
    expect(longestScanned()).toBeLessThanOrEqual(TEXT_BOUND_CHARS + 1);
  });

  it('draws only the start of a huge quoted text', () => {
    const target = chatMessage({ messageID: 't', text: hugeText() });
    const wrapper = mount(ReplyPreview, { props: { reply: { messageId: 't', sender: 'Bob', abstractText: 'x', kind: 'text' } as never, targetMessage: target } });
    mounted.push(wrapper);
    const body = wrapper.find('.reply-body');
    expect(body.text().endsWith('…')).toBe(true);
    expect(body.findAll('img').length).toBeLessThan(TEXT_BOUND_CHARS / 7);
  });
});
