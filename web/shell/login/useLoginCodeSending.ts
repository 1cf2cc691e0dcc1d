import { reactive, type Ref } from 'vue';
import { thrownTextOr } from '../errorText';
import { toast } from '../widgets/toast';
import { sendLoginCode, type CodeMode } from './loginFlows';
import type { LoginServices } from './loginServices';
import { useCountdown } from './useCountdown';

export interface LoginCodeSendingInputs {
  services: LoginServices;
  isCodeMode: Readonly<Ref<boolean>>;
  codeMode: Readonly<Ref<CodeMode>>;
}

/** The address and code of a code sign-in, and the sending of the code with its countdown. */
export function useLoginCodeSending({ services, isCodeMode, codeMode }: LoginCodeSendingInputs) {
  const codeForm = reactive({ address: '', code: '', sending: false });
  const countdown = useCountdown();

  async function sendCode(): Promise<void> {
    if (!isCodeMode.value) return;
    const currentMode = codeMode.value;
    const address = codeForm.address.trim();
    if (address === '') {
      toast.warning(currentMode === 'email_code' ? '请先输入邮箱' : '请先输入手机号');
      return;
    }
    if (countdown.seconds.value > 0 || codeForm.sending) return;
    codeForm.sending = true;
    try {
      toast.success(await sendLoginCode(services, currentMode, address));
      countdown.start();
    } catch (error) {
      toast.error(thrownTextOr(error, '验证码发送失败'));
    } finally {
      codeForm.sending = false;
    }
  }

  return { codeForm, countdown, sendCode };
}
