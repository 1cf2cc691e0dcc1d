/**
 * The text a failure shows a user. Callers differ in what they take from what was thrown: some
 * only an Error's message, some a thrown string too; some show it as thrown, some trimmed. Each
 * falls back on its own text when there is nothing to show.
 */

function shown(text: string, fallback: string, trim: boolean): string {
  if (text.trim() === '') return fallback;
  return trim ? text.trim() : text;
}

/** An Error's message as it was thrown; anything else, or a blank message, shows the fallback. */
export function errorMessageOr(error: unknown, fallback: string): string {
  return shown(error instanceof Error ? error.message : '', fallback, false);
}

/** An Error's message or a thrown string, as it was thrown; the fallback when it is blank or neither. */
export function thrownTextOr(error: unknown, fallback: string): string {
  return shown(thrownText(error), fallback, false);
}

/** An Error's message or a thrown string, trimmed; the fallback when it is blank or neither. */
export function trimmedThrownTextOr(error: unknown, fallback: string): string {
  return shown(thrownText(error), fallback, true);
}

function thrownText(error: unknown): string {
  if (error instanceof Error) return error.message;
  return typeof error === 'string' ? error : '';
}
