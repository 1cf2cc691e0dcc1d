import { computed, ref, type Ref } from 'vue';
import { StorageKeys } from '../storage/storageKeys';
import type { LoginMode } from './loginFlows';
import type { LoginServices } from './loginServices';
import { autoLoginTickedFor, chosenAccount, withoutAccount, type RememberedAccount, type RememberedAccountStore } from './rememberedAccounts';

export const LOGIN_LOGO = '/favicon.png';

export interface RememberedAccountFieldsInputs {
  services: LoginServices;
  accountStore: Pick<RememberedAccountStore, 'load' | 'remove'>;
  desktop: boolean;
  mode: Readonly<Ref<LoginMode>>;
}

/** The account and password fields over the remembered accounts, with the remember and automatic sign-in ticks. */
export function useRememberedAccountFields({ services, accountStore, desktop, mode }: RememberedAccountFieldsInputs) {
  const account = ref('');
  const password = ref('');
  const remember = ref(true);
  const autoLogin = ref(false);
  const accounts = ref<RememberedAccount[]>([]);
  const accountMenuOpen = ref(false);

  const shownAvatar = computed(() => {
    if (mode.value !== 'password') return LOGIN_LOGO;
    const record = accounts.value.find((item) => item.u === account.value.trim());
    return record?.a || LOGIN_LOGO;
  });

  function fillFrom(record: RememberedAccount | null): void {
    account.value = record?.u ?? '';
    password.value = record?.p ?? '';
  }

  async function loadAccounts(): Promise<void> {
    accounts.value = await accountStore.load();
    const chosen = chosenAccount(accounts.value, services.storage.get(StorageKeys.selectedUsername));
    if (chosen) fillFrom(chosen);
    services.storage.remove(StorageKeys.rememberedEmail);
    autoLogin.value = autoLoginTickedFor(services, chosen);
  }

  function selectAccount(record: RememberedAccount): void {
    fillFrom(record);
    services.storage.set(StorageKeys.selectedUsername, record.u);
    autoLogin.value = autoLoginTickedFor(services, record);
    accountMenuOpen.value = false;
  }

  // The menu and the fields move on at once; the store's write follows in its own time.
  async function deleteAccount(record: RememberedAccount): Promise<void> {
    accounts.value = withoutAccount(accounts.value, record.u);
    if (account.value.trim() === record.u) {
      const next = accounts.value[0] ?? null;
      fillFrom(next);
      if (next) services.storage.set(StorageKeys.selectedUsername, next.u);
      else services.storage.remove(StorageKeys.selectedUsername);
    }
    if (accounts.value.length === 0) accountMenuOpen.value = false;
    try {
      await accountStore.remove(accounts.value, record.u);
    } catch (error) {
      services.log('forget-account-failed', { error: String(error) });
    }
  }

  function clearAccount(): void {
    account.value = '';
    accountMenuOpen.value = false;
  }

  function setRemember(value: boolean): void {
    remember.value = value;
    if (!value && desktop) autoLogin.value = false;
  }

  function setAutoLogin(value: boolean): void {
    autoLogin.value = value;
    if (value) remember.value = true;
  }

  return { account, password, remember, autoLogin, accounts, accountMenuOpen, shownAvatar, loadAccounts, selectAccount, deleteAccount, clearAccount, setRemember, setAutoLogin };
}
