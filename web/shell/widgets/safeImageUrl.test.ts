// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { avatarInitial, cssUrl, isSafeImageUrl } from './safeImageUrl';

describe('isSafeImageUrl', () => {
  it.each(['https://cdn.test/a.png', ' HTTP://cdn.test/a.png ', 'data:image/png;base64,AAAA', 'DATA:IMAGE/jpeg;base64,x'])('shows %j', (address) => {
    expect(isSafeImageUrl(address)).toBe(true);
  });

  it.each(['javascript:alert(1)', '/avatars/1.png', 'file:///etc/passwd', 'data:text/html,<b>x</b>', 'blob:https://x/1', '', null, 42])('refuses %j', (address) => {
    expect(isSafeImageUrl(address)).toBe(false);
  });
});

describe('avatarInitial', () => {
  it.each([
    ['alice', 'A'],
    ['  bob', 'B'],
    ['张三', '张'],
    ['😀 smile', '😀'],
    ['', '#'],
    [' \t ', '#'],
  ])('%j gives %j', (name, letter) => {
    expect(avatarInitial(name, '#')).toBe(letter);
  });
});

describe('cssUrl', () => {
  it.each([
    ['https://cdn.test/a.png', 'url("https://cdn.test/a.png")'],
    ['https://x/a"), url("https://tracker.test/t', 'url("https://x/a\\22 ), url(\\22 https://tracker.test/t")'],
    ['https://x/a\\"b\nc', 'url("https://x/a\\5c \\22 b\\a c")'],
  ])('keeps %j one quoted string', (address, css) => {
    expect(cssUrl(address)).toBe(css);
  });
});

