import type { Ref } from 'vue';
import { isActionableEscape, type ChildWindows } from '../child-windows/childWindows';
import type { PlatformKind } from '../platform/platform';
import type { LoginMode } from './loginFlows';

export interface LoginPageKeysInputs {
  platform: PlatformKind;
  desktop: boolean;
  mode: Readonly<Ref<LoginMode>>;
  submitDisabled: Readonly<Ref<boolean>>;
  submit: () => Promise<void>;
  /** The agreement question over the card. */
  confirm: { open: Ref<boolean>; isJustOpened: () => boolean; accept: () => void };
  /** The two dropdowns, each closed by a press outside its own element. */
  accountMenuOpen: Ref<boolean>;
  accountField: Readonly<Ref<HTMLElement | null>>;
  moreOpen: Ref<boolean>;
  moreMenu: Readonly<Ref<HTMLElement | null>>;
  agreementDialog: Readonly<{ open: boolean }>;
  closeAgreementDialog: () => void;
  childWindows: Pick<ChildWindows, 'closeChildOrReportNone'>;
  closeLoginWindow: () => Promise<void>;
}

/** Enter, Escape and outside presses on the sign-in page, each taken by the topmost layer it belongs to. */
export function useLoginPageKeys(inputs: LoginPageKeysInputs) {
  const { platform, desktop, mode, submitDisabled, submit, accountMenuOpen, accountField, moreOpen, moreMenu, agreementDialog, closeAgreementDialog, childWindows, closeLoginWindow } = inputs;
  const { open: confirmOpen, isJustOpened: isConfirmJustOpened, accept: acceptAgreement } = inputs.confirm;

  function onPanelEnter(event: KeyboardEvent): void {
    if (event.isComposing || mode.value === 'scan' || submitDisabled.value || confirmOpen.value) return;
    if (!(event.target instanceof HTMLInputElement)) return;
    event.preventDefault();
    void submit();
  }

  function onPagePointerDown(event: PointerEvent): void {
    const target = event.target as Node | null;
    if (moreOpen.value && !moreMenu.value?.contains(target)) moreOpen.value = false;
    if (accountMenuOpen.value && !accountField.value?.contains(target)) accountMenuOpen.value = false;
  }

  function onPageKeyDown(event: KeyboardEvent): void {
    if (confirmOpen.value) {
      if (event.isComposing) return;
      if (event.key === 'Escape') {
        if (!desktop) confirmOpen.value = false;
        return;
      }
      if (isConfirmJustOpened()) return;
      event.preventDefault();
      acceptAgreement();
      return;
    }
    if (event.key !== 'Escape') return;
    // An open dropdown is a layer of its own: Escape closes it and nothing else.
    if ((accountMenuOpen.value || moreOpen.value) && !event.isComposing && !event.defaultPrevented) {
      event.preventDefault();
      accountMenuOpen.value = false;
      moreOpen.value = false;
      return;
    }
    if (!desktop) {
      if (!event.isComposing && agreementDialog.open) closeAgreementDialog();
      return;
    }
    if (platform !== 'windows' || !isActionableEscape(event)) return;
    void childWindows.closeChildOrReportNone().then((none) => {
      if (none) void closeLoginWindow();
    });
  }

  function listenOnPage(): void {
    window.addEventListener('pointerdown', onPagePointerDown, true);
    window.addEventListener('keydown', onPageKeyDown);
  }

  function stopListeningOnPage(): void {
    window.removeEventListener('pointerdown', onPagePointerDown, true);
    window.removeEventListener('keydown', onPageKeyDown);
  }

  return { onPanelEnter, listenOnPage, stopListeningOnPage };
}
