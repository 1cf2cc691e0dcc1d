import { shallowRef } from 'vue';
import type { CaptchaImage, RegisterConfig } from '../auth/authApi';
import type { SessionAuth } from '../boot/sessionServices';
import type { AppViews } from './useAppViews';
import { MIN_SPLASH_MS, type Splash } from './useSplash';

export interface SignInReturnInputs {
  view: AppViews['view'];
  splash: Pick<Splash, 'hint' | 'showAgain' | 'finishSplash'>;
  auth: Pick<SessionAuth, 'prefetchLoginConfig'>;
}

/** The way back to the sign-in view, behind the splash, with the form's configuration fetched first. */
export function useSignInReturn({ view, splash, auth }: SignInReturnInputs) {
  const initialRegisterConfig = shallowRef<RegisterConfig | null>(null);
  const initialCaptcha = shallowRef<CaptchaImage | null>(null);

  async function prefetchLoginConfig(): Promise<void> {
    splash.hint.value = '正在加载登录配置...';
    const prefetched = await auth.prefetchLoginConfig().catch(() => null);
    initialRegisterConfig.value = prefetched?.registerConfig ?? null;
    initialCaptcha.value = prefetched?.captcha ?? null;
  }

  async function returnToLogin(minimumMs = MIN_SPLASH_MS): Promise<void> {
    const started = Date.now();
    splash.showAgain('正在加载登录配置...');
    await prefetchLoginConfig();
    await splash.finishSplash(() => (view.value = 'login'), started, minimumMs);
  }

  return { initialRegisterConfig, initialCaptcha, prefetchLoginConfig, returnToLogin };
}

export type SignInReturn = ReturnType<typeof useSignInReturn>;
