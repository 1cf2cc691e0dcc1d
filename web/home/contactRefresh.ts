import { emit } from '../shell/bridge';
import { isDesktopShell } from '../shell/platform/platform';
import type { ContactRefreshRequest } from './homeContext';

export const CONTACT_REFRESH_EVENT = 'vk:contact-refresh-requested';

/** Asks the main window to reload contact data: a page event here and a shell event to every window. */
export function requestContactRefresh(request: ContactRefreshRequest = {}): void {
  window.dispatchEvent(new CustomEvent(CONTACT_REFRESH_EVENT, { detail: request }));
  if (isDesktopShell()) void emit(CONTACT_REFRESH_EVENT, request).catch(() => undefined);
}
