type HomeViewModule = typeof import('../../home/HomeView.vue');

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
