import { shellPageInterface } from '../native/shellGlobal';

export type PlatformKind = 'windows' | 'macos' | 'web';

/** Our shell serves its local pages from this scheme (velm://localhost/). */
const SHELL_PAGE_PROTOCOL = 'velm:';
const SHELL_USER_AGENT_NAME = 'velm';

export function isShellAssetHost(): boolean {
  if (typeof window === 'undefined') return false;
  const protocol = window.location.protocol.toLowerCase();
  return protocol === SHELL_PAGE_PROTOCOL || protocol === 'asset:';
}

export function isDesktopShell(): boolean {
  if (typeof window === 'undefined') return false;
  if (shellPageInterface()) return true;
  if (navigator.userAgent.toLowerCase().includes(SHELL_USER_AGENT_NAME)) return true;
  return isShellAssetHost();
}

function environmentText(): string {
  const hints = (navigator as Navigator & { userAgentData?: { platform?: string } }).userAgentData;
  return [hints?.platform ?? '', navigator.platform ?? '', navigator.userAgent].join(' ').toLowerCase();
}

export function detectPlatform(): PlatformKind {
  if (!isDesktopShell()) return 'web';
  // Inside our shell the platform family it reports wins, so the Windows paths run on Linux too.
  const family = shellPageInterface()?.platformFamily;
  if (family === 'windows' || family === 'macos') return family;
  const text = environmentText();
  if (text.includes('win')) return 'windows';
  if (text.includes('mac')) return 'macos';
  return 'web';
}
