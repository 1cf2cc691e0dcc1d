export function engineError(code: number, message: string): Error {
  return Object.assign(new Error(message), { code });
}

export const INVALID_PARAMETER = -1001;
