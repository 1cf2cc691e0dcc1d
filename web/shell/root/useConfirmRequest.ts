import { reactive } from 'vue';

export interface ConfirmRequest {
  title: string;
  message: string;
  confirmText: string;
}

/** One confirmation at a time: a new question answers the open one no. */
export function useConfirmRequest() {
  const state = reactive({ open: false, title: '', message: '', confirmText: '' });
  let pending: ((answer: boolean) => void) | null = null;

  function answer(yes: boolean): void {
    const resolve = pending;
    pending = null;
    state.open = false;
    resolve?.(yes);
  }

  function askConfirm(request: ConfirmRequest): Promise<boolean> {
    if (pending) answer(false);
    state.title = request.title.trim() || '请确认';
    state.message = request.message.trim();
    state.confirmText = request.confirmText.trim() || '确认';
    state.open = true;
    return new Promise((resolve) => {
      pending = resolve;
    });
  }

  return { state, askConfirm, answer };
}
