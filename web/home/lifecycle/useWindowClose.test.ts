import { afterEach, describe, expect, it, vi } from 'vitest';
import { trackNativeDialog } from '../../shell/native/nativeDialogs';
import { homeKit } from '../../test-support/homeKit';

let kit: ReturnType<typeof homeKit> | null = null;
let removeEscape: (() => void) | null = null;

afterEach(() => {
  removeEscape?.();
  removeEscape = null;
  kit?.dispose();
  kit = null;
  document.body.innerHTML = '';
});

function windowsKit(storage: Record<string, string> = {}) {
  kit = homeKit({ platform: 'windows', storage });
  removeEscape = kit.windowClose.installEscapeClose();
  return kit;
}

const behaviours = () => kit!.shell.invokes.filter(([command]) => command === 'apply_main_window_close_behavior').map(([, args]) => args?.['behavior']);

function pressEscape(init: KeyboardEventInit = {}, target: EventTarget = document.body): KeyboardEvent {
  const event = new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true, ...init });
  target.dispatchEvent(event);
  return event;
}

describe('closing the main window on Windows', () => {
  it('with nothing stored asks first, with minimize preselected and the box unticked', async () => {
    const current = windowsKit();
    current.state.closePromptRemember = true;
    await current.windowClose.handleWindowCloseButton();
    expect(current.state).toMatchObject({ closePromptOpen: true, closePromptChoice: 'minimize', closePromptRemember: false });
    expect(behaviours()).toEqual([]);
  });

  it('confirming exit without the box stores it, exits, and preselects exit next time', async () => {
    const current = windowsKit();
    await current.windowClose.handleCloseRequest();
    current.state.closePromptChoice = 'exit';
    await current.windowClose.confirmClosePrompt();
    expect(behaviours()).toEqual(['exit']);
    expect(current.storage.get('window_close_action')).toBe('exit');
    expect(current.storage.get('window_close_no_prompt')).toBe('0');
    await current.windowClose.handleCloseRequest();
    expect(current.state).toMatchObject({ closePromptOpen: true, closePromptChoice: 'exit' });
  });

  it('a kept choice applies at once: minimize marks the window hidden before hiding it', async () => {
    const current = windowsKit({ window_close_action: 'minimize', window_close_no_prompt: '1' });
    await current.windowClose.handleWindowCloseButton();
    pressEscape();
    await Promise.resolve();
    expect(current.state.closePromptOpen).toBe(false);
    expect(behaviours()).toEqual(['hide', 'hide']);
    expect(current.neighbours.attention.markMainWindowHidden).toHaveBeenCalled();
  });

  it.each([
    [false, false],
    [true, true],
  ])('asks the shell whether the tray icon shows each time the prompt opens (answer %s)', async (answer, shown) => {
    const current = windowsKit();
    (current.shell.shell.invoke as unknown as { mockImplementation(body: (command: string) => Promise<unknown>): void }).mockImplementation(async (command) =>
      command === 'is_main_tray_icon_shown' ? answer : null,
    );
    current.state.trayIconShown = !shown;
    await current.windowClose.handleWindowCloseButton();
    await vi.waitFor(() => expect(current.state.trayIconShown).toBe(shown));
  });

  it('a failing close command leaves the window as it was', async () => {
    const current = windowsKit({ window_close_action: 'exit', window_close_no_prompt: '1' });
    (current.shell.shell.invoke as unknown as { mockRejectedValueOnce(error: unknown): void }).mockRejectedValueOnce('refused');
    await expect(current.windowClose.handleCloseRequest()).resolves.toBeUndefined();
  });
});

describe('Escape on Windows', () => {
  it.each([
    ['a repeated key', { repeat: true }],
    ['a key another layer handled', { handled: true }],
    ['a key during a composition', { isComposing: true }],
  ])('ignores %s', (_name, options: { repeat?: boolean; handled?: boolean; isComposing?: boolean }) => {
    const current = windowsKit();
    const event = new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true, repeat: options.repeat ?? false, isComposing: options.isComposing ?? false });
    if (options.handled) event.preventDefault();
    document.body.dispatchEvent(event);
    expect(current.state.closePromptOpen).toBe(false);
  });

  it('ignores Escape in the composer, while a dialog is open and when switched off', () => {
    const current = windowsKit();
    const composer = document.createElement('textarea');
    document.body.append(composer);
    pressEscape({}, composer);
    const dialog = document.createElement('div');
    dialog.setAttribute('aria-modal', 'true');
    document.body.append(dialog);
    pressEscape();
    expect(current.state.closePromptOpen).toBe(false);
    dialog.remove();
    current.state.escCloseEnabled = false;
    pressEscape();
    expect(current.state.closePromptOpen).toBe(false);
  });

  it.each([
    ['a preview that its own handler closes first', () => {
      const preview = document.createElement('div');
      preview.className = 'media-preview-overlay';
      document.body.append(preview);
      // As a real key press runs it: the layer's handler, then the page's update, before this view's.
      const closePreview = () => preview.remove();
      document.addEventListener('keydown', closePreview, { once: true });
      return () => document.removeEventListener('keydown', closePreview);
    }],
    ['a file chooser of the shell', () => {
      let answer: (value: null) => void = () => undefined;
      void trackNativeDialog(new Promise<null>((done) => (answer = done)));
      return () => answer(null);
    }],
  ])('leaves the window alone when the Escape came over %s', async (_layer, showLayer) => {
    const current = windowsKit();
    const hideLayer = showLayer();
    pressEscape({}, document.body);
    hideLayer();
    await Promise.resolve();
    expect(current.state.closePromptOpen).toBe(false);
    expect(behaviours()).toEqual([]);
  });

  it('closes only the prompt while it is open, then opens it again', () => {
    const current = windowsKit();
    expect(pressEscape().defaultPrevented).toBe(true);
    expect(current.state.closePromptOpen).toBe(true);
    pressEscape();
    expect(current.state.closePromptOpen).toBe(false);
    expect(behaviours()).toEqual([]);
  });

  it('reads the stored switch at mount', () => {
    const current = windowsKit({ esc_close_enabled: '0' });
    pressEscape();
    expect(current.state.closePromptOpen).toBe(false);
  });
});

describe('other platforms', () => {
  it('macOS hides the window on every close request, whatever is stored, and never asks', async () => {
    kit = homeKit({ platform: 'macos', storage: { window_close_action: 'exit', window_close_no_prompt: '0' } });
    await kit.windowClose.handleCloseRequest();
    expect(kit.state.closePromptOpen).toBe(false);
    expect(behaviours()).toEqual(['hide']);
  });

  it('the browser build has no close handling', async () => {
    kit = homeKit({ platform: 'web' });
    await kit.windowClose.handleCloseRequest();
    await kit.windowClose.handleWindowCloseButton();
    expect(kit.state.closePromptOpen).toBe(false);
    expect(kit.shell.invokes).toEqual([]);
  });
});
