import { getShell, opener } from '../shell/bridge';

/** The narrow test for the desktop shell's page interface. */
export function hasDesktopShellApi(): boolean {
  return typeof getShell()?.invoke === 'function';
}

/** Opens a link outside the application: the system's handler on the desktop, else a new tab. Never throws. */
export async function openExternalUrl(address: string): Promise<void> {
  const url = address.trim();
  if (url === '') return;
  if (hasDesktopShellApi()) {
    try {
      await opener.openUrl(url);
      return;
    } catch {
      // Falls through to a new browsing context.
    }
  }
  try {
    window.open(url, '_blank', 'noopener,noreferrer');
  } catch {
    // Nothing more can be done from the page.
  }
}
