import { invoke } from '../bridge';

/** Calls one native command; rejects with the command's error text. */
export type NativeInvoke = (command: string, args?: Record<string, unknown>) => Promise<unknown>;

export const invokeNative: NativeInvoke = (command, args) => invoke(command, args ?? {});
