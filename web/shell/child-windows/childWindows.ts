import { LineSelector } from '../api/lineSelector';
import { ApiPaths } from '../api/apiPaths';
import type { CaptchaImage, RegisterConfig } from '../auth/authApi';
import { registerWindowHeight } from '../boot/popupKind';
import { AppConfig } from '../config/appConfig';
import type { PlatformKind } from '../platform/platform';
import { StorageKeys } from '../storage/storageKeys';
import type { LoginServices } from '../login/loginServices';
import { isBlockingOverlayOpen } from './blockingOverlay';
import { WEBVIEW_ERROR_EVENT, WINDOW_DESTROYED_EVENT, type ChildWindowShell, type Unlisten } from './childWindowShell';

export type AgreementPath = typeof ApiPaths.h5UserAgreement | typeof ApiPaths.h5PrivacyPolicy;

export const REGISTER_WINDOW_LABEL = 'modal-register';
export const FORGOT_WINDOW_LABEL = 'modal-forgot-password';
export const PRIVACY_WINDOW_LABEL = 'modal-privacyAgreement';
export const SERVICE_WINDOW_LABEL = 'modal-serviceAgreement';
/** Escape closes the first of these that is open. */
export const CHILD_WINDOW_LABELS = [REGISTER_WINDOW_LABEL, FORGOT_WINDOW_LABEL, PRIVACY_WINDOW_LABEL, SERVICE_WINDOW_LABEL] as const;

export const CHILD_WIDTH = 380;
export const FORGOT_WINDOW_HEIGHT = 620;
export const AGREEMENT_SIZE = { width: 960, height: 720 } as const;
export const REGISTER_SHOW_CHECK_MS = 1200;

/** What all four child windows have in common. */
const CHILD_WINDOW_OPTIONS = { resizable: false, minimizable: false, maximizable: false, closable: true, center: true, visible: true, focus: true } as const;

export const WINDOWS_LAYER_ID = 'vk-windows-login-child-overlay';
export const MACOS_LAYER_ID = 'vk-policy-modal-overlay';

export function agreementTitle(path: AgreementPath): string {
  return path === ApiPaths.h5PrivacyPolicy ? '隐私政策' : '用户协议';
}

/** The agreement page on the server line in use, else on the page's own origin. */
export function agreementUrl(path: string, baseUrl: string = LineSelector.baseUrl, origin: string = window.location.origin): string {
  const suffix = path.startsWith('/') ? path : `/${path}`;
  const base = (baseUrl.trim() === '' ? origin : baseUrl.trim()).replace(/\/+$/, '');
  return `${base}${suffix}`;
}

/** The sign-in page's address at `path` with the popup flag set, other query parameters kept. */
export function childPageUrl(path: string, flag: string, location: Pick<Location, 'href'> = window.location): string {
  const url = new URL(location.href);
  url.pathname = path;
  url.searchParams.set(flag, '1');
  return url.toString();
}

function addLayer(platform: PlatformKind): void {
  const id = platform === 'macos' ? MACOS_LAYER_ID : WINDOWS_LAYER_ID;
  if (document.getElementById(id)) return;
  const layer = document.createElement('div');
  layer.id = id;
  Object.assign(layer.style, {
    position: 'fixed',
    inset: '0',
    zIndex: platform === 'macos' ? '9999' : '9998',
    background: platform === 'macos' ? 'transparent' : 'rgba(15, 23, 42, 0.08)',
    pointerEvents: 'auto',
    cursor: 'not-allowed',
    userSelect: 'none',
  });
  document.body.appendChild(layer);
}

export function removeLayers(): void {
  for (const id of [WINDOWS_LAYER_ID, MACOS_LAYER_ID]) document.getElementById(id)?.remove();
}

async function ignored(step: () => Promise<unknown>): Promise<void> {
  try {
    await step();
  } catch {
    // Window operations are best effort.
  }
}

export interface ChildWindowsDeps {
  shell: ChildWindowShell;
  services: Pick<LoginServices, 'storage' | 'invoke' | 'platform'>;
}

export function createChildWindows(deps: ChildWindowsDeps) {
  const { shell } = deps;
  const platform = () => deps.services.platform();
  const subscriptions = new Map<string, Unlisten[]>();
  const opening = new Map<string, Promise<void>>();

  /**
   * Opens of one window run one after another: a second click while the first is still creating
   * the window then finds it and brings it forward, instead of a refused second create that takes
   * the layer off the sign-in window while the first child window is up.
   */
  function oneAtATime(label: string, open: () => Promise<void>): Promise<void> {
    const run = (opening.get(label) ?? Promise.resolve()).then(open);
    opening.set(label, run);
    void run.finally(() => {
      if (opening.get(label) === run) opening.delete(label);
    });
    return run;
  }

  async function exists(label: string): Promise<boolean> {
    return (await shell.windowLabels()).includes(label);
  }

  async function restoreSignInWindow(): Promise<void> {
    removeLayers();
    if (platform() !== 'windows') return;
    const own = shell.currentLabel();
    await ignored(() => shell.show(own));
    await ignored(() => shell.unminimize(own));
    await ignored(() => shell.setFocus(own));
  }

  function forget(label: string): void {
    for (const unlisten of subscriptions.get(label) ?? []) unlisten();
    subscriptions.delete(label);
  }

  async function watchWindow(label: string, onError: () => void = () => undefined): Promise<void> {
    forget(label);
    const mine = (payload: unknown) => typeof payload === 'object' && payload !== null && (payload as { label?: unknown }).label === label;
    const unlistens = await Promise.all([
      shell.listen(WINDOW_DESTROYED_EVENT, (payload) => {
        if (!mine(payload)) return;
        forget(label);
        void restoreSignInWindow();
      }),
      shell.listen(WEBVIEW_ERROR_EVENT, (payload) => {
        if (!mine(payload)) return;
        void restoreSignInWindow().then(onError);
      }),
    ]);
    subscriptions.set(label, unlistens);
  }

  function frameOptions(): Record<string, unknown> {
    return platform() === 'macos'
      ? { decorations: true, titleBarStyle: 'overlay', hiddenTitle: true }
      : { decorations: false, transparent: false };
  }

  async function createOrRaiseFormWindow(label: string, url: string, title: string, height: number): Promise<void> {
    try {
      if (await exists(label)) {
        addLayer(platform());
        await ignored(async () => {
          await shell.setResizable(label, false);
          await shell.setSize(label, CHILD_WIDTH, height);
          await shell.setMinSize(label, CHILD_WIDTH, height);
          await shell.show(label);
          await shell.setFocus(label);
        });
        return;
      }
      addLayer(platform());
      await watchWindow(label).catch(() => undefined);
      await shell.createWindow(label, {
        url,
        title,
        width: CHILD_WIDTH,
        height,
        minWidth: CHILD_WIDTH,
        minHeight: height,
        ...CHILD_WINDOW_OPTIONS,
        backgroundColor: '#F8FAFC',
        ...frameOptions(),
      });
      if (label === REGISTER_WINDOW_LABEL) {
        setTimeout(() => {
          void ignored(async () => {
            if (await shell.isVisible(label)) return;
            await shell.show(label);
            await shell.setFocus(label);
          });
        }, REGISTER_SHOW_CHECK_MS);
      }
    } catch {
      // The sign-in window stays usable; the layer goes with the failed window.
      await restoreSignInWindow();
    }
  }

  function openFormWindow(label: string, url: string, title: string, height: number): Promise<void> {
    return oneAtATime(label, () => createOrRaiseFormWindow(label, url, title, height));
  }

  async function createOrRaiseAgreementWindow(label: string, url: string, path: AgreementPath): Promise<void> {
    try {
      if (await exists(label)) {
        addLayer(platform());
        await ignored(() => shell.show(label));
        await ignored(() => shell.setFocus(label));
        return;
      }
      addLayer(platform());
      await watchWindow(label, () => shell.openInNewWindow(url)).catch(() => undefined);
      await shell.createWindow(label, {
        url,
        title: `${AppConfig.appTitlePrefix} ${agreementTitle(path)}`,
        ...AGREEMENT_SIZE,
        minWidth: AGREEMENT_SIZE.width,
        minHeight: AGREEMENT_SIZE.height,
        ...CHILD_WINDOW_OPTIONS,
        parent: shell.currentLabel(),
      });
      await ignored(() => shell.show(label));
      await ignored(() => shell.setFocus(label));
    } catch {
      await restoreSignInWindow();
      shell.openInNewWindow(url);
    }
  }

  return {
    /** Hands the register window the configuration and captcha this view holds. */
    async prefetchRegister(config: RegisterConfig, captcha: CaptchaImage): Promise<void> {
      const entries: [string, string][] = [
        [StorageKeys.registerPrefetchConfig, JSON.stringify(config)],
        [StorageKeys.registerPrefetchCaptcha, JSON.stringify({ captchaEnabled: captcha.captchaEnabled, uuid: captcha.uuid, imgBase64: captcha.imgBase64 })],
      ];
      for (const [key, value] of entries) deps.services.storage.set(key, value);
      if (platform() === 'web') return;
      // The new window reads the native table when it loads, so these writes must land first.
      await Promise.all(entries.map(([key, value]) => deps.services.invoke('set_auth_storage_value', { key, value }).catch(() => undefined)));
    },

    openRegisterWindow(config: RegisterConfig, captchaEnabled: boolean): Promise<void> {
      const height = registerWindowHeight(config, captchaEnabled);
      return openFormWindow(REGISTER_WINDOW_LABEL, childPageUrl('/register', 'registerPopup'), 'Velm 注册', height);
    },

    openForgotPasswordWindow(): Promise<void> {
      return openFormWindow(FORGOT_WINDOW_LABEL, childPageUrl('/forgot-password', 'forgotPopup'), 'Velm 忘记密码', FORGOT_WINDOW_HEIGHT);
    },

    /** Desktop only; the browser build shows the address in its own dialog. */
    openAgreementWindow(path: AgreementPath): Promise<void> {
      const label = path === ApiPaths.h5PrivacyPolicy ? PRIVACY_WINDOW_LABEL : SERVICE_WINDOW_LABEL;
      return oneAtATime(label, () => createOrRaiseAgreementWindow(label, agreementUrl(path), path));
    },

    /**
     * Escape in the Windows sign-in window: closes the first open child window; true when none
     * was open, so the caller ends the program.
     */
    async closeChildOrReportNone(): Promise<boolean> {
      try {
        const labels = await shell.windowLabels();
        const open = CHILD_WINDOW_LABELS.find((label) => labels.includes(label));
        if (!open) return true;
        await ignored(() => shell.close(open));
        return false;
      } catch {
        return true;
      }
    },

    dispose(): void {
      for (const label of [...subscriptions.keys()]) forget(label);
      removeLayers();
    },
  };
}

export type ChildWindows = ReturnType<typeof createChildWindows>;

/** Whether a key press is the Escape that the Windows sign-in window acts on. */
export function isActionableEscape(event: KeyboardEvent): boolean {
  return event.key === 'Escape' && !event.defaultPrevented && !event.repeat && !event.isComposing && !isBlockingOverlayOpen();
}
