/** The page-side object that the desktop shell injects into its local pages. */
export interface ShellPageInterface {
  platformFamily?: string;
  windowLabel?: string;
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
}

export function shellPageInterface(): ShellPageInterface | null {
  if (typeof window === 'undefined') return null;
  const candidate = (window as unknown as { __VELM_SHELL__?: unknown }).__VELM_SHELL__;
  if (typeof candidate !== 'object' || candidate === null) return null;
  return typeof (candidate as ShellPageInterface).invoke === 'function' ? (candidate as ShellPageInterface) : null;
}
