import { reactive } from 'vue';

export type ToastKind = 'success' | 'error' | 'warning' | 'info';
export type ToastPlacement = 'top-center' | 'top-right' | 'bottom-center';

export interface ToastItem {
  id: number;
  message: string;
  kind: ToastKind;
  durationMs: number;
}

export interface ToastOptions {
  placement?: ToastPlacement;
  durationMs?: number;
}

export interface ToastState {
  items: ToastItem[];
  placement: ToastPlacement;
}

export const TOAST_DEFAULT_DURATION_MS = 2000;
export const TOAST_MIN_DURATION_MS = 600;
export const TOAST_MAX_VISIBLE = 3;

export interface ToastQueue {
  readonly state: ToastState;
  setPlacement(placement: ToastPlacement): void;
  success(message: string, options?: ToastOptions): void;
  error(message: string, options?: ToastOptions): void;
  warning(message: string, options?: ToastOptions): void;
  info(message: string, options?: ToastOptions): void;
  remove(id: number): void;
}

/** One queue per page; the page's ToastHost renders its state. */
export function createToastQueue(): ToastQueue {
  const state = reactive<ToastState>({ items: [], placement: 'bottom-center' });
  const timers = new Map<number, ReturnType<typeof setTimeout>>();
  let nextId = 1;

  function remove(id: number): void {
    const timer = timers.get(id);
    if (timer !== undefined) {
      clearTimeout(timer);
      timers.delete(id);
    }
    const index = state.items.findIndex((item) => item.id === id);
    if (index >= 0) state.items.splice(index, 1);
  }

  function show(kind: ToastKind, message: string, options?: ToastOptions): void {
    const text = String(message ?? '').trim();
    if (text === '') return;
    if (options?.placement !== undefined) state.placement = options.placement;
    const given = options?.durationMs;
    const durationMs = typeof given === 'number' && Number.isFinite(given) ? Math.max(TOAST_MIN_DURATION_MS, given) : TOAST_DEFAULT_DURATION_MS;
    const item: ToastItem = { id: nextId, message: text, kind, durationMs };
    nextId += 1;
    state.items.push(item);
    while (state.items.length > TOAST_MAX_VISIBLE) {
      const oldest = state.items[0];
      if (oldest) remove(oldest.id);
    }
    timers.set(item.id, setTimeout(() => remove(item.id), durationMs));
  }

  return {
    state,
    setPlacement(placement) {
      state.placement = placement;
    },
    success: (message, options) => show('success', message, options),
    error: (message, options) => show('error', message, options),
    warning: (message, options) => show('warning', message, options),
    info: (message, options) => show('info', message, options),
    remove,
  };
}

export const toast: ToastQueue = createToastQueue();
