import { afterEach, describe, expect, it } from 'vitest';
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils';
import { installFakeShell, type FakeHandler, type InstalledFakeShell } from '../../../shell/fakeShell';
import { chatMessage, ownMessage } from '../../testing/chatMessageFixture';
import TextMessageBubble from './TextMessageBubble.vue';
import { clearUrlPreviewMemoForTests } from './linkPreview';

let shell: InstalledFakeShell | null = null;
const mounted: VueWrapper[] = [];
afterEach(() => {
  for (const wrapper of mounted.splice(0)) wrapper.unmount();
  shell?.uninstall();
  shell = null;
  clearUrlPreviewMemoForTests();
});

const PREVIEW = { href: 'https://example.com/a', title: '示例页面', description: '页面描述', iconUrl: 'https://example.com/i.png' };

function desktop(answer: FakeHandler = () => PREVIEW) {
  shell = installFakeShell();
  shell.hub.handle('fetch_url_preview_meta', answer);
  shell.hub.handle('plugin:opener|open_url', () => null);
  return shell;
}

function mountBubble(message = chatMessage(), props: Record<string, unknown> = {}) {
  const wrapper = mount(TextMessageBubble, { props: { message, conversationKind: 'c2c', showReadStatus: true, ...props } });
  mounted.push(wrapper);
  return wrapper;
}

const opened = () => shell!.hub.callsOf('plugin:opener|open_url').map((call) => call.args['url']);

describe('TextMessageBubble', () => {
  it('draws default emoji as pictures and the rest as text', () => {
    const wrapper = mountBubble(chatMessage({ text: '早[e:001][e:0061]安 [e:x-y]' }));
    expect(wrapper.findAll('img.text-bubble-emoji').map((image) => image.attributes('src'))).toEqual([
      '/emoji_default/72-72/001.png',
      '/emoji_default/72-72/0061.png',
    ]);
    expect(wrapper.find('.text-bubble-text').text()).toBe('早安 [e:x-y]');
  });

  /** The drawn text, with pictures, links and hits named by their tags. */
  const drawnPieces = (wrapper: VueWrapper) =>
    [...wrapper.find('.text-bubble-text').element.childNodes]
      .map((node) => (node instanceof Element ? (node.tagName === 'IMG' ? '<img>' : `<${node.tagName.toLowerCase()}>${node.textContent}`) : node.textContent))
      .filter((piece) => piece !== '');

  it.each<[string, string, string, string[]]>([
    ['a plain text as it is', '第 2 条消息', '', ['第 2 条消息']],
    ['a hit in a text of one piece', '消息', '消息', ['<mark>消息']],
    ['a hit inside a text', '第 2 条消息', '消息', ['第 2 条', '<mark>消息']],
    ['emoji, links and hits in their order', '看[e:001]www.example.com 的消息', '消息', ['看', '<img>', '<a>www.example.com', ' 的', '<mark>消息']],
  ])('draws %s', (_case, text, searchKeyword, pieces) => {
    expect(drawnPieces(mountBubble(chatMessage({ text }), { searchKeyword }))).toEqual(pieces);
  });

  it('opens a clicked link and not the bubble, and a lone address from anywhere in the bubble', async () => {
    desktop();
    const mixed = mountBubble(chatMessage({ text: '看 https://example.com/a 吧' }));
    await mixed.find('.text-bubble').trigger('click');
    expect(opened()).toEqual([]);
    await mixed.find('a.text-bubble-link').trigger('click');
    expect(opened()).toEqual(['https://example.com/a']);

    const lone = mountBubble(chatMessage({ messageID: 'm2', text: ' https://example.com/a ' }));
    expect(lone.find('.text-bubble').classes()).toContain('lone-link');
    await lone.find('.text-bubble').trigger('click');
    expect(opened()).toEqual(['https://example.com/a', 'https://example.com/a']);
  });

  it('shows the seed card at once and then the fetched card, inside the desktop shell', async () => {
    desktop();
    const wrapper = mountBubble(chatMessage({ text: 'https://example.com/a, 和 https://two.example.org' }));
    expect(wrapper.find('.link-card-title').text()).toBe('example.com');
    await flushPromises();
    expect(wrapper.find('.link-card-title').text()).toBe('示例页面');
    expect(wrapper.find('.link-card-description').text()).toBe('页面描述');
    expect(shell!.hub.callsOf('fetch_url_preview_meta')).toHaveLength(1);
    await wrapper.find('.link-card').trigger('click');
    expect(opened()).toEqual(['https://example.com/a']);
  });

  it.each<[string, boolean, string, boolean]>([
    ['a text with a link, inside the desktop shell', true, '看 https://example.com/a', true],
    ['a text without a link, inside the desktop shell', true, '没有链接的消息', false],
    ['a text with a link, in the browser', false, '看 https://example.com/a', false],
  ])('makes room below the text for a card only where one is drawn: %s', async (_case, inShell, text, carded) => {
    if (inShell) desktop();
    const wrapper = mountBubble(chatMessage({ text }));
    await flushPromises();
    expect(wrapper.find('.link-card').exists()).toBe(carded);
    expect(wrapper.find('.text-bubble').classes('with-card')).toBe(carded);
  });

  it('draws a page title and description with markup as text', async () => {
    const markup = '<img src=x onerror="window.__pwned=1"><b>bold</b>';
    desktop(() => ({ href: 'https://example.com/a', title: markup, description: markup, iconUrl: 'javascript:alert(1)' }));
    const wrapper = mountBubble(chatMessage({ text: 'https://example.com/a' }));
    await flushPromises();
    expect(wrapper.find('.link-card-title').text()).toBe(markup);
    expect(wrapper.find('.link-card b').exists()).toBe(false);
    expect(wrapper.find('.link-card img[onerror]').exists()).toBe(false);
    expect(wrapper.find('.link-card-icon img').exists()).toBe(false);
  });

  it('keeps the seed card when the native fetch fails, and draws no card in the browser', async () => {
    desktop(() => {
      throw 'fetch failed';
    });
    const inShell = mountBubble(chatMessage({ text: 'https://example.com/a' }));
    await flushPromises();
    expect(inShell.find('.link-card-title').text()).toBe('example.com');
    shell!.uninstall();
    shell = null;
    const inBrowser = mountBubble(chatMessage({ messageID: 'm3', text: 'https://example.com/a' }));
    await flushPromises();
    expect(inBrowser.find('.link-card').exists()).toBe(false);
  });

  it.each<[string, Record<string, unknown>, string | null]>([
    ['own delivered', { isSelf: true }, '已送达'],
    ['own read', { isSelf: true, isPeerRead: true }, '已读'],
    ['own sending', { isSelf: true, status: 'unSend' }, '发送中'],
    ['own failed shows nothing here', { isSelf: true, status: 'fail' }, null],
    ['peer', {}, null],
  ])('time and state: %s', (_name, fields, label) => {
    const wrapper = mountBubble(ownMessage({ isSelf: false, ...fields, timestampMs: new Date(2026, 0, 5, 9, 5).getTime() }));
    expect(wrapper.find('.bubble-meta-time').text()).toBe('9:05');
    const icon = wrapper.find('.bubble-meta [aria-label]');
    expect(icon.exists() ? icon.attributes('aria-label') : null).toBe(label);
    expect(wrapper.find('.text-bubble').classes('with-status')).toBe(label !== null);
  });
});
