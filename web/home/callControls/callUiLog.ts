export type LogCallUiStep = (step: string, fields?: Record<string, unknown>) => void;

export interface CallUiLogInputs {
  platform: string;
  /** A diagnostic line in the native log; never fails. */
  debugLog(message: string): void;
}

/** The diagnostics trail of the call buttons: a console warning and a line in the native log. */
export function createCallUiLog({ platform, debugLog }: CallUiLogInputs): LogCallUiStep {
  return (step, fields = {}) => {
    const record = { scope: 'call-ui', step, platform, ...fields };
    console.warn('[vekta-k][call-ui]', record);
    try {
      debugLog(JSON.stringify(record));
    } catch {
      // Diagnostics are best effort.
    }
  };
}
