import type { NativeInvoke } from './shell-port';

/** One diagnostic line in the native log; never fails, and does nothing in the browser. */
export async function sendDebugLine(invoke: NativeInvoke, scope: string, fields: Record<string, unknown>): Promise<void> {
  try {
    await invoke('frontend_debug_log', { message: JSON.stringify({ scope, ...fields }) });
  } catch {
    // Diagnostics are best effort.
  }
}
