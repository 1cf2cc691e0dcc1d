import { opener } from '../../shell/bridge';
import { getShell } from '../../shell/bridge';

/** The schemes a link may leave the application with; the shell's opener admits the same. */
const EXTERNAL_SCHEMES: ReadonlySet<string> = new Set(['http:', 'https:', 'mailto:', 'tel:']);

export interface ExternalLinkDeps {
  hasShell: () => boolean;
  openWithShell: (url: string) => Promise<unknown>;
  /** Opens a new browsing context; only used outside the desktop shell. */
  openInBrowser: (url: string) => void;
}

/** True when the desktop shell's page interface is injected into this page. */
export function hasDesktopShellApi(): boolean {
  if (typeof window === 'undefined') return false;
  return getShell() !== null;
}

/**
 * The parsed address, serialised, when it has one of the external schemes, else null. The
 * serialised form carries no white space or control characters and a lower-case scheme, so the
 * system's opener never receives the text as written.
 */
export function externalAddress(url: unknown): string | null {
  const text = typeof url === 'string' ? url.trim() : '';
  if (text === '') return null;
  try {
    const parsed = new URL(text);
    return EXTERNAL_SCHEMES.has(parsed.protocol) ? parsed.href : null;
  } catch {
    return null;
  }
}

export function createExternalLinks(deps: ExternalLinkDeps) {
  /**
   * Opens a link outside the application: inside the desktop shell with the system's handler,
   * in the browser build in a new tab without opener and referrer. Never throws. Inside the
   * shell a refused open stays refused: a new window there would be one of the application's.
   */
  async function openExternalUrl(url: string): Promise<void> {
    const address = externalAddress(url);
    if (address === null) return;
    if (deps.hasShell()) {
      await deps.openWithShell(address).catch(() => undefined);
      return;
    }
    try {
      deps.openInBrowser(address);
    } catch {
      // A blocked pop-up leaves the page as it was.
    }
  }
  return { openExternalUrl };
}

const pageLinks = createExternalLinks({
  hasShell: hasDesktopShellApi,
  openWithShell: (url) => opener.openUrl(url),
  openInBrowser: (url) => void window.open(url, '_blank', 'noopener,noreferrer'),
});

export const openExternalUrl = pageLinks.openExternalUrl;
