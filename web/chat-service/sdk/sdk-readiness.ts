/** The waiters of the next SDK_READY; the SDK announces it once per sign-in. */
export interface SdkReadyWaiters {
  promise: Promise<void> | null;
  resolvers: (() => void)[];
}

/** What the readiness wait reads and changes: the service's flag and its waiters. */
export interface SdkReadinessContext {
  readonly service: { sdkReady: boolean };
  readonly waiters: SdkReadyWaiters;
}

export function noSdkReadyWaiters(): SdkReadyWaiters {
  return { promise: null, resolvers: [] };
}

/** Settles at the next SDK_READY, or after `timeoutMs` whether or not it came. */
export function waitForSdkReady({ service, waiters }: SdkReadinessContext, timeoutMs: number): Promise<void> {
  if (service.sdkReady) return Promise.resolve();
  waiters.promise ??= new Promise<void>((resolve) => waiters.resolvers.push(resolve));
  const ready = waiters.promise;
  return new Promise<void>((resolve) => {
    const timer = setTimeout(resolve, Math.max(0, timeoutMs));
    void ready.then(() => {
      clearTimeout(timer);
      resolve();
    });
  });
}

export function noteSdkReady({ service, waiters }: SdkReadinessContext): void {
  service.sdkReady = true;
  const resolvers = waiters.resolvers.splice(0);
  for (const resolve of resolvers) resolve();
}

/**
 * A new session must see its own SDK_READY: the ready state is dropped on sign-out and when
 * the SDK reports not ready, so the next sign-in waits again (still at most the cap).
 */
export function forgetSdkReady({ service, waiters }: SdkReadinessContext): void {
  service.sdkReady = false;
  waiters.promise = null;
}
