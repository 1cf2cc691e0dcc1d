import { afterNextPaint } from '../widgets/afterNextPaint';

type HomeViewModule = typeof import('../../home/HomeView.vue');

/** How long a busy sign-in view may hold the home view's load back. */
const IDLE_TIMEOUT_MS = 3000;

let loading: Promise<HomeViewModule> | null = null;

/**
 * The home view's module, asked for once: the root view's async component and the sign-in's
 * early fetch share it. A load that failed is asked for again next time.
 */
export function loadHomeView(): Promise<HomeViewModule> {
  loading ??= import('../../home/HomeView.vue').catch((error: unknown) => {
    loading = null;
    throw error;
  });
  return loading;
}

/**
 * Starts loading the home view while a sign-in waits for its answers, so that parsing and
 * running its code is not left for after the sign-in view has gone.
 */
export function prepareHomeView(): void {
  void loadHomeView().catch(() => undefined);
}

function whenIdle(): Promise<void> {
  return new Promise((done) => {
    if (typeof requestIdleCallback === 'function') requestIdleCallback(() => done(), { timeout: IDLE_TIMEOUT_MS });
    else setTimeout(done, 0);
  });
}

/**
 * Loads the home view once the shown sign-in form has painted and the page idles. Parsing its
 * code at the sign-in press put a long task in the middle of every sign-in; while the form waits
 * for its user, the page has the time.
 */
export function prepareHomeViewWhenIdle(): Promise<void> {
  return afterNextPaint()
    .then(whenIdle)
    .then(prepareHomeView);
}
