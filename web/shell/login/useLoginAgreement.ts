import { reactive, ref } from 'vue';
import { agreementTitle, agreementUrl, type AgreementPath, type ChildWindows } from '../child-windows/childWindows';
import { StorageKeys } from '../storage/storageKeys';
import type { LoginServices } from './loginServices';

export interface LoginAgreementInputs {
  services: Pick<LoginServices, 'storage'>;
  desktop: boolean;
  childWindows: Pick<ChildWindows, 'openAgreementWindow'>;
}

/** The remembered agreement tick, and the agreement pages: child windows on the desktop, a dialog in a browser. */
export function useLoginAgreement({ services, desktop, childWindows }: LoginAgreementInputs) {
  const agreed = ref(false);
  const agreementDialog = reactive({ open: false, title: '', url: '' });

  function loadAgreed(): void {
    agreed.value = services.storage.get(StorageKeys.protocolAgreed) === '1';
  }

  function setAgreed(value: boolean): void {
    agreed.value = value;
    if (value) services.storage.set(StorageKeys.protocolAgreed, '1');
    else services.storage.remove(StorageKeys.protocolAgreed);
  }

  function openAgreement(path: AgreementPath): void {
    if (desktop) {
      void childWindows.openAgreementWindow(path);
      return;
    }
    agreementDialog.title = agreementTitle(path);
    agreementDialog.url = agreementUrl(path);
    agreementDialog.open = true;
  }

  function closeAgreementDialog(): void {
    agreementDialog.open = false;
    agreementDialog.title = '';
    agreementDialog.url = '';
  }

  return { agreed, agreementDialog, loadAgreed, setAgreed, openAgreement, closeAgreementDialog };
}
