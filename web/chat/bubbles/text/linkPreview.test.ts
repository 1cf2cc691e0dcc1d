import { afterEach, describe, expect, it } from 'vitest';
import { installFakeShell, type InstalledFakeShell } from '../../../shell/fakeShell';
import { buildSeedLinkCard, clearUrlPreviewMemoForTests, fetchUrlPreview, mergeUrlPreviewMeta, shortenCardText } from './linkPreview';

let shell: InstalledFakeShell | null = null;
afterEach(() => {
  shell?.uninstall();
  shell = null;
  clearUrlPreviewMemoForTests();
});

describe('seed cards', () => {
  it('draws the host, the decoded path and a favicon request from the address alone', () => {
    const card = buildSeedLinkCard(' https://WWW.Example.com/%E6%96%87%E6%A1%A3?q=1 ')!;
    expect(card).toMatchObject({ href: 'https://www.example.com/%E6%96%87%E6%A1%A3?q=1', host: 'example.com', title: 'example.com', description: '/文档?q=1' });
    expect(new URL(card.favicon).pathname).toBe('/s2/favicons');
    expect(new URL(card.favicon).searchParams.get('domain')).toBe('example.com');
    expect(new URL(card.favicon).searchParams.get('sz')).toBe('64');
  });

  it.each(['', 'not a url', 'https://example.com/%E0%A4%A', 'javascript:alert(1)'])('makes no card for %j', (address) => {
    expect(buildSeedLinkCard(address)).toBeNull();
  });

  it('describes a bare host by itself', () => {
    expect(buildSeedLinkCard('https://example.com/')!.description).toBe('example.com');
  });
});

describe('merging the native answer', () => {
  const seed = buildSeedLinkCard('https://example.com/page')!;

  it.each<[string, object, Partial<typeof seed>]>([
    ['empty title falls back to the host', { title: '', description: 'd', iconUrl: '' }, { title: 'example.com', description: 'd', favicon: '' }],
    ['missing fields keep the seed', {}, { title: seed.title, description: seed.description, favicon: seed.favicon }],
    ['an icon of another scheme is dropped', { title: 't', iconUrl: 'javascript:alert(1)' }, { title: 't', favicon: '' }],
    ['a redirected address is taken', { href: 'https://www.other.org/x' }, { href: 'https://www.other.org/x', host: 'other.org' }],
    ['an unparsable address keeps the seed', { href: 'nonsense', title: 't' }, { title: seed.title }],
  ])('%s', (_name, answer, expected) => {
    expect(mergeUrlPreviewMeta(answer, seed)).toMatchObject(expected);
  });

  it('shortens long titles to the limit with an ellipsis', () => {
    expect(shortenCardText('a'.repeat(80), 72)).toBe(`${'a'.repeat(71)}…`);
    expect(shortenCardText('  a \n  b  ', 72)).toBe('a b');
    expect(Array.from(shortenCardText('😀'.repeat(80), 72))).toHaveLength(72);
  });
});

describe('fetching cards', () => {
  it('asks the native side once per address, also after a failure', async () => {
    shell = installFakeShell();
    let calls = 0;
    shell.hub.handle('fetch_url_preview_meta', () => {
      calls += 1;
      throw 'fetch failed: timeout';
    });
    const seed = buildSeedLinkCard('https://example.com/a')!;
    const [first, second] = await Promise.all([fetchUrlPreview('https://example.com/a', seed), fetchUrlPreview(' https://example.com/a ', seed)]);
    expect(first).toEqual(seed);
    expect(second).toEqual(seed);
    await fetchUrlPreview('https://example.com/a', seed);
    expect(calls).toBe(1);
    expect(shell.hub.callsOf('fetch_url_preview_meta')[0]!.args).toEqual({ url: 'https://example.com/a' });
  });

  it('answers the seed without asking outside the desktop shell', async () => {
    const seed = buildSeedLinkCard('https://example.com/b')!;
    expect(await fetchUrlPreview('https://example.com/b', seed)).toEqual(seed);
  });
});
