import { describe, expect, it } from 'vitest';
import { linkOfClick, sanitizeServerHtml } from './serverHtml';

describe('server HTML', () => {
  it.each([
    ['<p>新版本</p><script>alert(1)</script>', '<p>新版本</p>'],
    ['<img src="https://cdn.velm.test/a.png" onerror="alert(1)">', '<img src="https://cdn.velm.test/a.png">'],
    ['<a href="javascript:alert(1)">x</a>', '<a>x</a>'],
    ['<a href="data:text/html,hi">x</a>', '<a>x</a>'],
    ['<iframe src="https://evil.test"></iframe><form><input></form><style>p{}</style>', ''],
    ['<p style="color:red" class="x" data-x="1">t</p>', '<p>t</p>'],
  ])('%s keeps %s', (html, expected) => {
    expect(sanitizeServerHtml(html)).toBe(expected);
  });

  it('keeps links of the four schemes and tables', () => {
    const html = '<table><tbody><tr><td><a href="https://velm.test">a</a><a href="mailto:a@velm.test">b</a><a href="tel:10086">c</a></td></tr></tbody></table>';
    expect(sanitizeServerHtml(html)).toBe(html);
  });

  it('a click on a link inside stays in the page and names the address', () => {
    const block = document.createElement('div');
    block.innerHTML = sanitizeServerHtml('<p>见 <a href="https://velm.test/help"><strong>帮助</strong></a></p>');
    let opened: string | null = null;
    let defaultPrevented = false;
    block.addEventListener('click', (event) => {
      opened = linkOfClick(event);
      defaultPrevented = event.defaultPrevented;
    });
    block.querySelector('strong')!.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true }));
    expect(opened).toBe('https://velm.test/help');
    expect(defaultPrevented).toBe(true);
    block.querySelector('p')!.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true }));
    expect(opened).toBeNull();
  });
});
