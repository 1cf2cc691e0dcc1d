import { afterEach, describe, expect, it, vi } from 'vitest';
import { detectPlatform, isDesktopShell, isShellAssetHost } from './platform';

function environment(options: { userAgent?: string; platform?: string; shellFamily?: string | null }) {
  vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue(options.userAgent ?? 'Mozilla/5.0');
  vi.spyOn(navigator, 'platform', 'get').mockReturnValue(options.platform ?? '');
  if (options.shellFamily !== undefined && options.shellFamily !== null) {
    (window as unknown as { __VELM_SHELL__: unknown }).__VELM_SHELL__ = { platformFamily: options.shellFamily, invoke: async () => null };
  }
}

afterEach(() => {
  vi.restoreAllMocks();
  delete (window as unknown as { __VELM_SHELL__?: unknown }).__VELM_SHELL__;
});

describe('platform detection', () => {
  it.each([
    ['a browser on Windows', { userAgent: 'Mozilla/5.0 (Windows NT 10.0; Win64)', platform: 'Win32' }, false, 'web'],
    ['our shell on Linux, reporting windows', { userAgent: 'Mozilla/5.0 (X11; Linux x86_64)', platform: 'Linux x86_64', shellFamily: 'windows' }, true, 'windows'],
    ['a shell reporting macos', { platform: 'Linux', shellFamily: 'macos' }, true, 'macos'],
    ['a shell without a family on a text with win and mac', { userAgent: 'Macintosh; Darwin', platform: 'MacIntel', shellFamily: '' }, true, 'windows'],
    ['a shell without a family on macOS', { userAgent: 'Macintosh', platform: 'MacIntel', shellFamily: '' }, true, 'macos'],
    ['a shell without a family on Linux', { userAgent: 'X11; Linux', platform: 'Linux x86_64', shellFamily: '' }, true, 'web'],
    ['a user agent naming our shell', { userAgent: 'Mozilla/5.0 Velm/1.0', platform: 'Win32' }, true, 'windows'],
  ])('%s', (_name, options, desktop, platform) => {
    environment(options);
    expect(isDesktopShell()).toBe(desktop);
    expect(detectPlatform()).toBe(platform);
  });

  it('does not take a plain http page for a shell page', () => {
    expect(window.location.protocol).toBe('http:');
    expect(isShellAssetHost()).toBe(false);
  });
});
