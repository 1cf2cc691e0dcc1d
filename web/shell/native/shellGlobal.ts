import { getShell } from '../bridge';

/** The page-side object that the desktop shell injects into its local pages. */
export interface ShellPageInterface {
  platformFamily?: string;
  windowLabel?: string;
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
}

export function shellPageInterface(): ShellPageInterface | null {
  return getShell();
}
