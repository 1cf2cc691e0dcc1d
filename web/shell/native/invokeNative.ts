import { shellPageInterface } from './shellGlobal';

/** Calls one native command; rejects with the command's error text. */
export type NativeInvoke = (command: string, args?: Record<string, unknown>) => Promise<unknown>;

export const invokeNative: NativeInvoke = async (command, args) => {
  const shell = shellPageInterface();
  if (!shell) throw 'desktop shell is not available';
  return shell.invoke(command, args ?? {});
};
