import type { CloudMethod } from '../../cloud/methods.js';
import { USER_NOT_LOGGED_IN } from '../sdk-error.js';

/** What a family of calls that the cloud answers as it stands needs of the instance. */
export interface Relaying {
  relay(method: CloudMethod, options: unknown): Promise<unknown>;
}

export function ok(data: unknown): { code: 0; data: unknown } {
  return { code: 0, data };
}

export const NOT_LOGGED_IN = { code: USER_NOT_LOGGED_IN, message: '' };
