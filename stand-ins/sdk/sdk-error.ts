/**
 * How the vendor SDK rejects: an `Error` whose message wraps the method, code and message,
 * `getMessageList failed. error: {"message": …, "code": 2024} `, with the code and message also
 * as fields. Its checks of parameters carry no code.
 */
export class ChatSdkError extends Error {
  readonly code: number | string | undefined;
  readonly errorCode: number | string | undefined;
  readonly errorMessage: string;
  readonly data: unknown;

  constructor(functionName: string, options: { code?: number | string | undefined; message?: string; data?: unknown }) {
    const { code, message = '', data = '' } = options;
    const codePart = code === undefined ? '' : `, "code": ${code}`;
    super(`${functionName} failed. error: {"message": ${message}${codePart}} `);
    this.code = code;
    this.errorCode = code;
    this.errorMessage = message;
    this.data = data;
  }
}

/** The SDK signs nobody in for this call. */
export const USER_NOT_LOGGED_IN = 2024;
/** The stand-in cloud's code for a refused parameter; the vendor SDK refuses those itself, without a code. */
const CLOUD_INVALID_PARAMETER = 2000;

/** A refusal of the stand-in (a plain {code, message} record) as the vendor SDK's error; errors stay as they are. */
export function asSdkError(functionName: string, refusal: unknown): unknown {
  if (refusal instanceof Error || typeof refusal !== 'object' || refusal === null) return refusal;
  const record = refusal as { code?: unknown; message?: unknown; data?: unknown };
  const code = typeof record.code === 'number' || typeof record.code === 'string' ? record.code : undefined;
  return new ChatSdkError(functionName, {
    ...(code === CLOUD_INVALID_PARAMETER || code === undefined ? {} : { code }),
    message: typeof record.message === 'string' ? record.message : '',
    ...(record.data === undefined ? {} : { data: record.data }),
  });
}

/** The method with its throws and rejections in the vendor's shape. */
export function rejectingAsVendor<A extends unknown[], R>(functionName: string, method: (...args: A) => R): (...args: A) => R {
  return (...args: A): R => {
    let answer: R;
    try {
      answer = method(...args);
    } catch (error) {
      throw asSdkError(functionName, error);
    }
    if (answer instanceof Promise) return answer.catch((error: unknown) => Promise.reject(asSdkError(functionName, error))) as R;
    return answer;
  };
}
