// @vitest-environment node
import { describe, expect, it, vi } from 'vitest';
import { createExternalLinks, externalAddress } from './externalLinks';

function setup(hasShell: boolean, shellFails = false) {
  const openWithShell = vi.fn(async () => (shellFails ? Promise.reject('Not allowed to open url') : null));
  const openInBrowser = vi.fn();
  return { links: createExternalLinks({ hasShell: () => hasShell, openWithShell, openInBrowser }), openWithShell, openInBrowser };
}

describe('external links', () => {
  it.each([
    ['https://velm.test/help', 'https://velm.test/help'],
    [' http://velm.test ', 'http://velm.test/'],
    ['HTTPS://Velm.Test/A', 'https://velm.test/A'],
    ['https://a.example/ --new-window', 'https://a.example/%20--new-window'],
    ['https://a.example/\n--new-window\t', 'https://a.example/--new-window'],
    ['https://a.example/a b?q=c d', 'https://a.example/a%20b?q=c%20d'],
    ['mailto:support@velm.test', 'mailto:support@velm.test'],
    ['tel:400-000-0000', 'tel:400-000-0000'],
    ['   ', null],
    ['javascript:alert(1)', null],
    ['file:///etc/passwd', null],
    ['velm://localhost/index.html', null],
    ['data:text/html,<script>1</script>', null],
    ['/relative/path', null],
  ])('%s leaves as %s', (url, expected) => {
    expect(externalAddress(url)).toBe(expected);
  });

  it('inside the shell the system opener gets the trimmed address', async () => {
    const { links, openWithShell, openInBrowser } = setup(true);
    await links.openExternalUrl('  https://velm.test/a  ');
    expect(openWithShell).toHaveBeenCalledWith('https://velm.test/a');
    expect(openInBrowser).not.toHaveBeenCalled();
  });

  it('a refused open inside the shell opens no window of the application and does not throw', async () => {
    const { links, openInBrowser } = setup(true, true);
    await expect(links.openExternalUrl('https://velm.test/a')).resolves.toBeUndefined();
    expect(openInBrowser).not.toHaveBeenCalled();
  });

  it('the browser build opens a new tab; blank and refused schemes open nothing', async () => {
    const { links, openWithShell, openInBrowser } = setup(false);
    await links.openExternalUrl('tel:10086');
    await links.openExternalUrl('  ');
    await links.openExternalUrl('javascript:alert(1)');
    expect(openInBrowser.mock.calls).toEqual([['tel:10086']]);
    expect(openWithShell).not.toHaveBeenCalled();
  });
});
