import { afterEach, describe, expect, it } from 'vitest';
import { BLOCKING_OVERLAY_SELECTORS, hasBlockingOverlay, isBlockingOverlayOpen } from './blockingOverlay';
import { agreementUrl, childPageUrl } from './childWindows';
import { trackNativeDialog } from '../native/nativeDialogs';

afterEach(() => {
  document.body.innerHTML = '';
});

describe('blocking overlays', () => {
  it.each(['<div aria-modal="true"></div>', '<div class="protocol-confirm-modal"></div>', '<div class="im-kicked-mask"></div>', '<div class="mention-panel"></div>'])(
    '%s blocks',
    (html) => {
      document.body.innerHTML = html;
      expect(hasBlockingOverlay()).toBe(true);
    },
  );

  it('a page without overlays, or without a document, does not block', () => {
    document.body.innerHTML = '<div class="login-panel"></div>';
    expect(hasBlockingOverlay()).toBe(false);
    expect(hasBlockingOverlay(null)).toBe(false);
  });

  it("sees the page's overlays under both names, and a dialog of the shell only as the window's key test", async () => {
    expect(BLOCKING_OVERLAY_SELECTORS).toHaveLength(23);
    document.body.innerHTML = '<div class="media-preview-overlay"></div>';
    expect([hasBlockingOverlay(), isBlockingOverlayOpen()]).toEqual([true, true]);
    document.body.innerHTML = '';
    let answer: () => void = () => undefined;
    const chooser = trackNativeDialog(new Promise<void>((done) => (answer = done)));
    expect([hasBlockingOverlay(), isBlockingOverlayOpen()]).toEqual([false, true]);
    answer();
    await chooser;
    expect(isBlockingOverlayOpen()).toBe(false);
  });
});

describe('child window addresses', () => {
  it.each([
    ['/h5/page/privacy_policy', 'http://10.0.0.1:8787/', 'http://10.0.0.1:8787/h5/page/privacy_policy'],
    ['h5/page/user_agreement', 'http://10.0.0.1:8787', 'http://10.0.0.1:8787/h5/page/user_agreement'],
    ['/h5/page/user_agreement', '', 'velm://localhost/h5/page/user_agreement'],
  ])('agreement %s on %s', (path, base, expected) => {
    expect(agreementUrl(path, base, 'velm://localhost')).toBe(expected);
  });

  it('keeps the other query parameters of the sign-in page', () => {
    expect(childPageUrl('/register', 'registerPopup', { href: 'velm://localhost/index.html?theme=dark' })).toBe('velm://localhost/register?theme=dark&registerPopup=1');
  });
});
