import { isNativeDialogOpen } from '../native/nativeDialogs';

/** Every overlay of the application that blocks the window's own keys while it is shown. */
export const BLOCKING_OVERLAY_SELECTORS: readonly string[] = [
  '[aria-modal="true"]',
  '.policy-modal',
  '.protocol-confirm-modal',
  '.global-search-mask',
  '.location-preview-overlay',
  '.media-preview-overlay',
  '.group-call-overlay',
  '.call-session-overlay',
  '.web-profile-modal-mask',
  '.close-prompt-mask',
  '.im-kicked-mask',
  '.lock-modal-mask',
  '.update-modal-mask',
  '.confirm-mask',
  '.crop-mask',
  '.group-manage-dialog-mask',
  '.group-manage-overlay',
  '.group-profile-modal-mask',
  '.conversation-context-menu',
  '.message-context-menu-mask',
  '.composer-emoji-popover',
  '.mention-panel',
  '.voice-composer-panel',
];

const BLOCKING_OVERLAY_QUERY = BLOCKING_OVERLAY_SELECTORS.join(', ');

export function hasBlockingOverlay(root: Pick<Document, 'querySelector'> | null = typeof document === 'undefined' ? null : document): boolean {
  if (!root) return false;
  return root.querySelector(BLOCKING_OVERLAY_QUERY) !== null;
}

/** An overlay of the page or a dialog of the shell is shown: the window's own keys wait. */
export function isBlockingOverlayOpen(root: Pick<Document, 'querySelector'> | null = typeof document === 'undefined' ? null : document): boolean {
  return isNativeDialogOpen() || hasBlockingOverlay(root);
}
