import { afterEach, describe, expect, it, vi } from 'vitest';
import { reactive, ref } from 'vue';
import type { PlatformKind } from '../platform/platform';
import type { LoginMode } from './loginFlows';
import { useLoginPageKeys } from './useLoginPageKeys';

function page(platform: PlatformKind, layers: { confirm?: boolean; justOpened?: boolean; accountMenu?: boolean; agreementPage?: boolean } = {}) {
  const agreementDialog = reactive({ open: layers.agreementPage ?? false });
  const inputs = {
    platform,
    desktop: platform === 'windows' || platform === 'macos',
    mode: ref<LoginMode>('password'),
    submitDisabled: ref(false),
    submit: vi.fn(async () => undefined),
    confirm: { open: ref(layers.confirm ?? false), isJustOpened: () => layers.justOpened ?? false, accept: vi.fn() },
    accountMenuOpen: ref(layers.accountMenu ?? false),
    accountField: ref<HTMLElement | null>(null),
    moreOpen: ref(false),
    moreMenu: ref<HTMLElement | null>(null),
    agreementDialog,
    closeAgreementDialog: vi.fn(() => void (agreementDialog.open = false)),
    childWindows: { closeChildOrReportNone: vi.fn(async () => true) },
    closeLoginWindow: vi.fn(async () => undefined),
  };
  const keys = useLoginPageKeys(inputs);
  keys.listenOnPage();
  return { inputs, keys };
}

let listening: ReturnType<typeof page>[] = [];
afterEach(() => {
  for (const { keys } of listening.splice(0)) keys.stopListeningOnPage();
});

const press = (key: string) => window.dispatchEvent(new KeyboardEvent('keydown', { key, cancelable: true }));

describe('keys on the sign-in page', () => {
  it.each([
    { name: 'Enter answers the agreement question', platform: 'web' as const, layers: { confirm: true }, key: 'Enter', accepted: true, confirmOpen: true },
    { name: 'a key pressed as the question opens is not its answer', platform: 'windows' as const, layers: { confirm: true, justOpened: true }, key: 'Enter', accepted: false, confirmOpen: true },
    { name: 'Escape closes the question in a browser', platform: 'web' as const, layers: { confirm: true }, key: 'Escape', accepted: false, confirmOpen: false },
    { name: 'Escape leaves the question open on the desktop', platform: 'windows' as const, layers: { confirm: true }, key: 'Escape', accepted: false, confirmOpen: true },
  ])('$name', ({ platform, layers, key, accepted, confirmOpen }) => {
    const shown = page(platform, layers);
    listening.push(shown);
    press(key);
    expect(shown.inputs.confirm.accept).toHaveBeenCalledTimes(accepted ? 1 : 0);
    expect(shown.inputs.confirm.open.value).toBe(confirmOpen);
  });

  it('Escape closes an open dropdown and nothing under it', async () => {
    const shown = page('windows', { accountMenu: true });
    listening.push(shown);
    press('Escape');
    await Promise.resolve();
    expect(shown.inputs.accountMenuOpen.value).toBe(false);
    expect(shown.inputs.childWindows.closeChildOrReportNone).not.toHaveBeenCalled();
    press('Escape');
    await vi.waitFor(() => expect(shown.inputs.closeLoginWindow).toHaveBeenCalledTimes(1));
  });

  it('Escape in a browser closes the agreement page, and Enter in a field submits', () => {
    const shown = page('web', { agreementPage: true });
    listening.push(shown);
    press('Escape');
    expect(shown.inputs.closeAgreementDialog).toHaveBeenCalledTimes(1);
    const field = document.createElement('input');
    const enter = new KeyboardEvent('keydown', { key: 'Enter', cancelable: true });
    // Dispatched on the field, so the event names it as its target.
    field.dispatchEvent(enter);
    shown.keys.onPanelEnter(enter);
    expect(shown.inputs.submit).toHaveBeenCalledTimes(1);
  });
});
