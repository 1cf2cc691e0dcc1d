import { afterEach, describe, expect, it } from 'vitest';
import { BLOCKING_OVERLAY_SELECTORS, hasBlockingOverlay, isBlockingOverlayOpen } from './blockingOverlay';
import { agreementUrl, childPageUrl } from './childWindows';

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

  it('keeps one list under both names', () => {
    expect(isBlockingOverlayOpen).toBe(hasBlockingOverlay);
    expect(BLOCKING_OVERLAY_SELECTORS).toHaveLength(23);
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
