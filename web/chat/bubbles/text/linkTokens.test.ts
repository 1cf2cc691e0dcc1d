// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { classifyLinkCandidate, findMessageLinks, firstWebLink, highlightKeyword, loneWebLink, splitTextWithLinks } from './linkTokens';

const links = (text: string) => findMessageLinks(text).map(({ value, href, kind }) => ({ value, href, kind }));

describe('finding links in message text', () => {
  it.each<[string, string, { value: string; href: string; kind: string }[]]>([
    ['an address followed by a comma ends before it', 'see https://example.com/a, then more', [{ value: 'https://example.com/a', href: 'https://example.com/a', kind: 'url' }]],
    ['www. with three labels gets https', 'go www.example.com now', [{ value: 'www.example.com', href: 'https://www.example.com', kind: 'url' }]],
    ['www. with two labels is no link', 'go www.example now', []],
    ['a bare host name is no link', 'visit example.com today', []],
    ['an e-mail address in a sentence', 'mail bob@example.com please', [{ value: 'bob@example.com', href: 'mailto:bob@example.com', kind: 'email' }]],
    ['an address with an e-mail shape in its path', 'www.example.com/a@b.com', []],
    ['a phone number with plus, blanks and hyphens', 'call +86 138-0013-8000.', [{ value: '+86 138-0013-8000', href: 'tel:+8613800138000', kind: 'phone' }]],
    ['a date with a time', 'on 2024-01-02 10:30 we meet', []],
    ['a month-first date', 'due 12-31-2023', []],
    ['a run of seven characters', 'code 123-456', []],
    ['a run of eight characters', 'code 123-4567', [{ value: '123-4567', href: 'tel:1234567', kind: 'phone' }]],
    ['an address in capitals', 'SEE HTTPS://EXAMPLE.COM/A', [{ value: 'HTTPS://EXAMPLE.COM/A', href: 'HTTPS://EXAMPLE.COM/A', kind: 'url' }]],
    ['www. in capitals', 'go WWW.EXAMPLE.COM now', [{ value: 'WWW.EXAMPLE.COM', href: 'https://WWW.EXAMPLE.COM', kind: 'url' }]],
    ['an e-mail address in capitals', 'BOB@EXAMPLE.COM', [{ value: 'BOB@EXAMPLE.COM', href: 'mailto:BOB@EXAMPLE.COM', kind: 'email' }]],
    ['full-width punctuation ends an address', '看https://example.com/x，好', [{ value: 'https://example.com/x', href: 'https://example.com/x', kind: 'url' }]],
  ])('%s', (_name, text, expected) => {
    expect(links(text)).toEqual(expected);
  });

  it('places tokens at their positions in the text', () => {
    const text = 'a https://example.com/p b';
    const [token] = findMessageLinks(text);
    expect(text.slice(token!.start, token!.end)).toBe('https://example.com/p');
  });

  it.each<[string, ReturnType<typeof classifyLinkCandidate>]>([
    ['  https://Example.com/a?!  ', { href: 'https://Example.com/a', kind: 'url' }],
    ['http://localhost', null],
    ['https://example.c0m', null],
    ['https://xn--fiqs8s.xn--55qx5d', { href: 'https://xn--fiqs8s.xn--55qx5d', kind: 'url' }],
    ['2024年1月2日', null],
    [')', null],
  ])('classifies %j', (candidate, expected) => {
    expect(classifyLinkCandidate(candidate)).toEqual(expected);
  });
});

describe('first and lone web links', () => {
  it('takes the first web link only, never an e-mail or phone', () => {
    expect(firstWebLink('a@b.com then https://one.com and https://two.com')).toBe('https://one.com');
    expect(firstWebLink('mail a@b.com or call 13800138000')).toBeNull();
  });

  it.each<[string, string | null]>([
    ['  https://example.com/x  ', 'https://example.com/x'],
    ['https://example.com/x!', null],
    ['https://example.com/x y', null],
  ])('lone link of %j', (text, expected) => {
    expect(loneWebLink(text)).toBe(expected);
  });
});

describe('highlighting and splitting', () => {
  it('highlights every case-insensitive hit without overlaps', () => {
    expect(highlightKeyword('ab xAb', 'AB')).toEqual([
      { text: 'ab', highlighted: true },
      { text: ' x', highlighted: false },
      { text: 'Ab', highlighted: true },
    ]);
    expect(highlightKeyword('aaa', 'aa')).toEqual([
      { text: 'aa', highlighted: true },
      { text: 'a', highlighted: false },
    ]);
  });

  it('never highlights link text', () => {
    const segments = splitTextWithLinks('example https://example.com', 'example');
    expect(segments).toEqual([
      { type: 'text', text: 'example', highlighted: true },
      { type: 'text', text: ' ', highlighted: false },
      { type: 'link', text: 'https://example.com', highlighted: false, href: 'https://example.com', linkKind: 'url' },
    ]);
    expect(splitTextWithLinks('', 'x')).toEqual([]);
  });
});
