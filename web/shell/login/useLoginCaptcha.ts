import { reactive } from 'vue';
import type { AuthApiService, CaptchaImage } from '../auth/authApi';

export interface LoginCaptchaInputs {
  auth: Pick<AuthApiService, 'getCodeImg'>;
}

export interface LoginCaptcha {
  enabled: boolean;
  uuid: string;
  image: string;
  code: string;
}

/** The picture code of the password sign-in: what the server last drew, and what the user typed. */
export function useLoginCaptcha({ auth }: LoginCaptchaInputs) {
  const captcha = reactive<LoginCaptcha>({ enabled: true, uuid: '', image: '', code: '' });

  function applyCaptcha(image: CaptchaImage): void {
    captcha.enabled = image.captchaEnabled;
    captcha.uuid = image.uuid;
    captcha.image = image.imgBase64;
  }

  async function loadCaptcha(): Promise<void> {
    try {
      applyCaptcha(await auth.getCodeImg());
    } catch {
      // The previous picture stays.
    }
  }

  return { captcha, applyCaptcha, loadCaptcha };
}
