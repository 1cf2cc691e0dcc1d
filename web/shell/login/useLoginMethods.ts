import { computed, ref, type Ref } from 'vue';
import { Lock, Mail, QrCode, Smartphone } from 'lucide-vue-next';
import type { AuthApiService, RegisterConfig } from '../auth/authApi';
import type { CodeMode, LoginMode } from './loginFlows';
import type { useScanLogin } from './useScanLogin';

export interface LoginMethodsInputs {
  mode: Ref<LoginMode>;
  auth: Pick<AuthApiService, 'getRegisterConfig'>;
  scan: Pick<ReturnType<typeof useScanLogin>, 'isCompleting' | 'clear' | 'start'>;
}

/** Which ways of signing in the server offers, and the switch between them. */
export function useLoginMethods({ mode, auth, scan }: LoginMethodsInputs) {
  const registerConfig = ref<RegisterConfig>({ registerUser: true, registerEmail: false, registerSms: false, registerInviteCode: false, inviteRequired: false });
  const configLoaded = ref(false);

  const isCodeMode = computed(() => mode.value === 'email_code' || mode.value === 'sms_code');
  const codeMode = computed<CodeMode>(() => (mode.value === 'sms_code' ? 'sms_code' : 'email_code'));
  const methods = computed(() => {
    const list: { mode: LoginMode; tip: string; icon: typeof Lock }[] = [{ mode: 'password', tip: '账号密码登录', icon: Lock }];
    if (registerConfig.value.registerEmail) list.push({ mode: 'email_code', tip: '邮箱验证码登录', icon: Mail });
    if (registerConfig.value.registerSms) list.push({ mode: 'sms_code', tip: '手机验证码登录', icon: Smartphone });
    list.push({ mode: 'scan', tip: '扫码登录', icon: QrCode });
    return list;
  });

  function applyModeFallback(): void {
    if ((mode.value === 'email_code' && !registerConfig.value.registerEmail) || (mode.value === 'sms_code' && !registerConfig.value.registerSms)) {
      mode.value = 'password';
    }
  }

  /** The configuration the root view already fetched, else the server's; the defaults stay when neither is had. */
  async function loadRegisterConfig(initial: RegisterConfig | null): Promise<void> {
    if (initial) registerConfig.value = { ...initial };
    else {
      try {
        registerConfig.value = await auth.getRegisterConfig();
      } catch {
        // The defaults stay: password sign-in and "注册账号".
      }
    }
    applyModeFallback();
    configLoaded.value = true;
  }

  function switchMode(next: LoginMode): void {
    if (mode.value === next || scan.isCompleting()) return;
    if (mode.value === 'scan') scan.clear();
    mode.value = next;
    if (next === 'scan') void scan.start();
  }

  return { registerConfig, configLoaded, isCodeMode, codeMode, methods, loadRegisterConfig, switchMode };
}
