import { LineSelector } from '../api/lineSelector';
import { startup } from '../boot/startupView';
import { viewOfPath } from '../boot/viewTitle';
import { applyViewWindowFrame } from '../boot/windowFrame';
import { applyUiSettings } from '../theme/applyUiSettings';
import { readUiSettings } from '../theme/uiSettings';
import type { useLockScreen } from '../lock/useLockScreen';
import type { AppViews } from './useAppViews';
import type { useConfirmRequest } from './useConfirmRequest';
import type { SignInReturn } from './useSignInReturn';
import { MIN_SPLASH_MS, type Splash } from './useSplash';

export interface AppStartupInputs {
  isPopupWindow: boolean;
  views: Pick<AppViews, 'view' | 'isBrowserBuild' | 'applyViewTitle' | 'handlePopState'>;
  splash: Pick<Splash, 'hint' | 'visible' | 'finishSplash'>;
  lock: Pick<ReturnType<typeof useLockScreen>, 'loadLockState'>;
  confirmRequest: Pick<ReturnType<typeof useConfirmRequest>, 'askConfirm'>;
  signInReturn: Pick<SignInReturn, 'prefetchLoginConfig' | 'returnToLogin'>;
  listenForSessionEnd(): void;
  listenForRegisterHandoffs(): Promise<void>;
}

/** The window's first view: a popup's own at once; the main window's after the boot decides between sign-in and home. */
export async function startApp(inputs: AppStartupInputs): Promise<void> {
  const { isPopupWindow, splash, lock, confirmRequest, listenForSessionEnd, listenForRegisterHandoffs } = inputs;
  const { view, isBrowserBuild, applyViewTitle, handlePopState } = inputs.views;
  const { prefetchLoginConfig, returnToLogin } = inputs.signInReturn;
  applyUiSettings(readUiSettings());
  await lock.loadLockState();
  applyViewTitle();
  if (isPopupWindow) {
    await LineSelector.initForStartup().catch(() => undefined);
    applyViewTitle();
    return;
  }
  if (isBrowserBuild) {
    window.addEventListener('popstate', handlePopState);
    const pathView = viewOfPath(window.location.pathname);
    if (pathView !== 'login') {
      // The form shows once its configuration is in, so it never offers ways the server has off.
      await prefetchLoginConfig();
      view.value = pathView;
      splash.visible.value = false;
      applyViewTitle();
      listenForSessionEnd();
      return;
    }
  }
  if (!isBrowserBuild) void listenForRegisterHandoffs();
  const started = Date.now();
  const result = await startup.resolveStartupView(
    (text) => (splash.hint.value = text),
    () => confirmRequest.askConfirm({ title: '网络线路不可用', message: '当前网络线路不可用，是否重试？', confirmText: '重试' }),
  );
  if (result === 'login') {
    await returnToLogin(MIN_SPLASH_MS);
    // The boot left a window restored for an automatic sign-in at its home size; the sign-in
    // view that took its place needs the sign-in frame.
    await applyViewWindowFrame('login');
  } else await splash.finishSplash(() => (view.value = 'home'), started, MIN_SPLASH_MS);
  applyViewTitle();
  listenForSessionEnd();
}
