import { computed, ref, type Ref } from 'vue';
import { thrownTextOr } from '../errorText';
import { toast } from '../widgets/toast';
import { signInWithCode, signInWithPassword, type LoginMode } from './loginFlows';
import type { LoginServices } from './loginServices';
import { rememberAfterPasswordSignIn, type RememberedAccount, type RememberedAccountStore } from './rememberedAccounts';
import type { LoginCaptcha } from './useLoginCaptcha';

/** Keys pressed this soon after the agreement question opened still belong to what came before it. */
const CONFIRM_KEY_GRACE_MS = 120;

export interface LoginSubmitInputs {
  services: LoginServices;
  accountStore: RememberedAccountStore;
  mode: Readonly<Ref<LoginMode>>;
  isCodeMode: Readonly<Ref<boolean>>;
  fields: {
    account: Readonly<Ref<string>>;
    password: Readonly<Ref<string>>;
    remember: Readonly<Ref<boolean>>;
    autoLogin: Readonly<Ref<boolean>>;
    accounts: Ref<RememberedAccount[]>;
  };
  captcha: Readonly<LoginCaptcha>;
  loadCaptcha: () => Promise<void>;
  codeForm: Readonly<{ address: string; code: string }>;
  agreed: Readonly<Ref<boolean>>;
  setAgreed: (value: boolean) => void;
  /** The sign-in has gone to the server. */
  onSigningIn: () => void;
  onSignedIn: () => void;
}

/** "立即登录": the agreement question first, then the password or code sign-in of the shown way. */
export function useLoginSubmit({ services, accountStore, mode, isCodeMode, fields, captcha, loadCaptcha, codeForm, agreed, setAgreed, onSigningIn, onSignedIn }: LoginSubmitInputs) {
  const { account, password, remember, autoLogin, accounts } = fields;
  const submitting = ref(false);
  const confirmOpen = ref(false);
  let confirmOpenedAt = 0;

  const submitDisabled = computed(() => {
    if (submitting.value) return true;
    if (mode.value === 'password') {
      if (account.value.trim() === '' || password.value === '') return true;
      return captcha.enabled && (captcha.code.trim() === '' || captcha.uuid.trim() === '');
    }
    if (isCodeMode.value) return codeForm.address.trim() === '' || codeForm.code.trim() === '';
    return false;
  });

  const isConfirmJustOpened = () => performance.now() - confirmOpenedAt < CONFIRM_KEY_GRACE_MS;

  async function submit(): Promise<void> {
    submitting.value = true;
    if (!agreed.value) {
      confirmOpenedAt = performance.now();
      confirmOpen.value = true;
      submitting.value = false;
      return;
    }
    const submittedMode = mode.value;
    try {
      // Remembering the account is a native store write that never fails the sign-in: the home
      // view need not wait for it.
      let remembering: Promise<RememberedAccount[]> | null = null;
      if (submittedMode === 'password') {
        onSigningIn();
        const identity = await signInWithPassword(services, {
          account: account.value,
          password: password.value,
          captchaEnabled: captcha.enabled,
          captchaCode: captcha.code,
          uuid: captcha.uuid,
          autoLogin: autoLogin.value,
        });
        remembering = rememberAfterPasswordSignIn(services, accountStore, accounts.value, {
          account: account.value,
          password: password.value,
          remember: remember.value,
          identity,
        });
      } else if (submittedMode === 'email_code' || submittedMode === 'sms_code') {
        onSigningIn();
        await signInWithCode(services, { mode: submittedMode, address: codeForm.address, code: codeForm.code });
      } else {
        throw new Error('当前登录方式暂不支持');
      }
      toast.success('登录成功');
      onSignedIn();
      if (remembering) accounts.value = await remembering;
    } catch (error) {
      toast.error(thrownTextOr(error, '登录失败'));
      if (submittedMode === 'password') await loadCaptcha();
    } finally {
      submitting.value = false;
    }
  }

  function acceptAgreement(): void {
    setAgreed(true);
    confirmOpen.value = false;
    void submit();
  }

  return { submitting, confirmOpen, submitDisabled, isConfirmJustOpened, submit, acceptAgreement };
}
