import type { CloudMethod } from '../../cloud/methods.js';

/** What a family of calls that the cloud answers as it stands needs of the instance. */
export interface Relaying {
  relay(method: CloudMethod, options: unknown): Promise<unknown>;
}

/** A family's calls as the instance offers them: bound to the instance, so without their `this`. */
export type Offered<Calls> = { [Name in keyof Calls]: OmitThisParameter<Calls[Name]> };

export function ok(data: unknown): { code: 0; data: unknown } {
  return { code: 0, data };
}
