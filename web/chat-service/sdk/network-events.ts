/**
 * Tells the chat SDK of the network again through the browser's own events, the ones its network
 * monitor listens to: an `online` restarts its redialling at its shortest wait, however long the
 * wait had grown. When the browser is in fact offline, an `offline` after it puts the SDK's record
 * of the network back, which changes nothing for a link already down.
 */
export function retellNetwork(): void {
  if (typeof window === 'undefined') return;
  window.dispatchEvent(new Event('online'));
  if (!navigator.onLine) window.dispatchEvent(new Event('offline'));
}
