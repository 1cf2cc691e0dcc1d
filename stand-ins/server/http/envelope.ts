/** The body of every business answer. */
export interface Envelope<T = unknown> {
  code: number;
  msg: string;
  data?: T;
}

export const SUCCESS_CODE = 200;
export const UNAUTHORIZED_CODE = 401;
export const NOT_AVAILABLE_CODE = 501;

export function ok<T>(data?: T, msg = '操作成功'): Envelope<T> {
  return data === undefined ? { code: SUCCESS_CODE, msg } : { code: SUCCESS_CODE, msg, data };
}

export function refuse(msg: string, code = 500): Envelope<never> {
  return { code, msg };
}
