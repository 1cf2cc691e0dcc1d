/** The text a call failure carries (the call service's errors come with ready texts), else empty. */
export function messageOf(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === 'string') return error;
  return '';
}
