import { StorageKeys } from '../../shell/storage/storageKeys';
import type { HomeContext } from '../state/homeContext';
import type { WindowCloseAction } from '../state/homeState';

export interface WindowCloseDeps {
  /** The shell's command bridge; absent in the browser build. */
  invoke: ((command: string, args?: Record<string, unknown>) => Promise<unknown>) | null;
  /** Any dialog, mask, preview, call overlay, menu or panel of the page is shown. */
  isBlockingOverlayOpen(): boolean;
  /** Where the Escape listener goes. */
  page: Pick<Window, 'addEventListener' | 'removeEventListener'>;
}

function isTextTarget(target: EventTarget | null): boolean {
  if (!target || typeof (target as Element).closest !== 'function') return false;
  const element = target as HTMLElement;
  return element.tagName === 'INPUT' || element.tagName === 'TEXTAREA' || element.isContentEditable;
}

/**
 * Closing the main window on the desktop: macOS always hides it to the tray; Windows hides it or
 * ends the program as the user chose, asking in the close prompt until the choice is kept.
 */
export function useWindowClose(ctx: HomeContext, deps: WindowCloseDeps) {
  const { state, platform, storage } = ctx;

  function loadWindowBehavior(): void {
    if (!platform.isWindows) return;
    state.escCloseEnabled = (storage.get(StorageKeys.escCloseEnabled) ?? '1') === '1';
    state.windowCloseAction = (storage.get(StorageKeys.windowCloseAction) ?? 'minimize').trim() === 'exit' ? 'exit' : 'minimize';
    state.windowCloseNoPrompt = (storage.get(StorageKeys.windowCloseNoPrompt) ?? '0') === '1';
  }

  function saveWindowCloseChoice(action: WindowCloseAction, noPrompt: boolean): void {
    if (!platform.isWindows) return;
    state.windowCloseAction = action;
    state.windowCloseNoPrompt = noPrompt;
    storage.set(StorageKeys.windowCloseAction, action);
    storage.set(StorageKeys.windowCloseNoPrompt, noPrompt ? '1' : '0');
  }

  /** Failures leave the window where it was. */
  async function applyCloseBehavior(action: WindowCloseAction): Promise<void> {
    if (!platform.isDesktop || !deps.invoke) return;
    try {
      if (action === 'minimize') {
        // Once it is away: until then the window is on screen and may be shown as it is.
        await deps.invoke('apply_main_window_close_behavior', { behavior: 'hide' });
        ctx.neighbours.attention.markMainWindowHidden();
      } else {
        await deps.invoke('apply_main_window_close_behavior', { behavior: 'exit' });
      }
    } catch {
      // The window stays open.
    }
  }

  function showClosePrompt(): void {
    state.closePromptChoice = state.windowCloseAction;
    state.closePromptRemember = false;
    state.closePromptOpen = true;
    void refreshTrayIconShown();
  }

  /** A tray host may come or go while the program runs: asked each time the prompt opens. */
  async function refreshTrayIconShown(): Promise<void> {
    if (!deps.invoke) return;
    try {
      state.trayIconShown = (await deps.invoke('is_main_tray_icon_shown')) !== false;
    } catch {
      // The prompt keeps what it last knew.
    }
  }

  function dismissClosePrompt(): void {
    state.closePromptOpen = false;
  }

  async function confirmClosePrompt(): Promise<void> {
    const choice = state.closePromptChoice;
    saveWindowCloseChoice(choice, state.closePromptRemember);
    state.closePromptOpen = false;
    await applyCloseBehavior(choice);
  }

  function closeAsStored(): Promise<void> {
    if (state.windowCloseNoPrompt) return applyCloseBehavior(state.windowCloseAction);
    showClosePrompt();
    return Promise.resolve();
  }

  /** The window asked to close; the shell has held the close back. */
  async function handleCloseRequest(): Promise<void> {
    if (platform.isMacOS) {
      await applyCloseBehavior('minimize');
      return;
    }
    if (!platform.isDesktop) return;
    await closeAsStored();
  }

  async function handleWindowCloseButton(): Promise<void> {
    if (!platform.isWindows) return;
    await closeAsStored();
  }

  // Keys that arrived while a layer was shown. A layer's own handler may take the layer away
  // before this view's handler runs (the page updates between the listeners of a real key
  // press), so what counts is what was shown when the key came.
  const arrivedOverLayer = new WeakSet<Event>();

  function noteLayerOnArrival(event: KeyboardEvent): void {
    if (event.key === 'Escape' && deps.isBlockingOverlayOpen()) arrivedOverLayer.add(event);
  }

  /** Escape that no layer wanted closes the window, as the close button would. */
  function handleEscClose(event: KeyboardEvent): void {
    if (event.key !== 'Escape' || event.defaultPrevented || event.repeat || event.isComposing || !state.escCloseEnabled) return;
    if (isTextTarget(event.target)) return;
    if (state.closePromptOpen) {
      event.preventDefault();
      dismissClosePrompt();
      return;
    }
    if (arrivedOverLayer.has(event) || deps.isBlockingOverlayOpen()) return;
    event.preventDefault();
    event.stopPropagation();
    void closeAsStored();
  }

  /** Windows, at mount: the stored behaviour and the Escape listener; answers its removal. */
  function installEscapeClose(): () => void {
    loadWindowBehavior();
    const onArrival = (event: Event) => noteLayerOnArrival(event as KeyboardEvent);
    const listener = (event: Event) => handleEscClose(event as KeyboardEvent);
    deps.page.addEventListener('keydown', onArrival, true);
    deps.page.addEventListener('keydown', listener);
    return () => {
      deps.page.removeEventListener('keydown', onArrival, true);
      deps.page.removeEventListener('keydown', listener);
    };
  }

  return {
    loadWindowBehavior,
    saveWindowCloseChoice,
    applyCloseBehavior,
    showClosePrompt,
    dismissClosePrompt,
    confirmClosePrompt,
    handleCloseRequest,
    handleWindowCloseButton,
    handleEscClose,
    installEscapeClose,
  };
}

export type WindowCloseApi = ReturnType<typeof useWindowClose>;
