import { ref, type Ref } from 'vue';
import type { CaptchaImage, RegisterConfig } from '../auth/authApi';
import type { ChildWindows } from '../child-windows/childWindows';
import type { LoginCaptcha } from './useLoginCaptcha';

export interface LoginMoreMenuInputs {
  desktop: boolean;
  childWindows: Pick<ChildWindows, 'openForgotPasswordWindow' | 'prefetchRegister' | 'openRegisterWindow'>;
  registerConfig: Readonly<Ref<RegisterConfig>>;
  captcha: Readonly<LoginCaptcha>;
  /** In a browser the root view shows these pages in place of the sign-in view. */
  openRegister: () => void;
  openForgotPassword: () => void;
}

/** The "更多选项" menu: registering and the forgotten password, as child windows on the desktop. */
export function useLoginMoreMenu({ desktop, childWindows, registerConfig, captcha, openRegister, openForgotPassword }: LoginMoreMenuInputs) {
  const moreOpen = ref(false);

  function openMore(item: 'register' | 'forgot'): void {
    moreOpen.value = false;
    if (item === 'forgot') {
      if (desktop) void childWindows.openForgotPasswordWindow();
      else openForgotPassword();
      return;
    }
    const config = { ...registerConfig.value };
    const image: CaptchaImage = { captchaEnabled: captcha.enabled, uuid: captcha.uuid, imgBase64: captcha.image };
    void childWindows.prefetchRegister(config, image).then(() => {
      if (desktop) return childWindows.openRegisterWindow(config, image.captchaEnabled);
      openRegister();
      return undefined;
    });
  }

  return { moreOpen, openMore };
}
