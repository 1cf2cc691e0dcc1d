import { inject, type InjectionKey } from 'vue';
import { imService } from '../../chat-service';
import { LineSelector } from '../api/lineSelector';
import { AuthApi, type AuthApiService } from '../auth/authApi';
import { ImRuntimeConfig } from '../config/imRuntimeConfig';
import { invokeNative, type NativeInvoke } from '../native/invokeNative';
import { detectPlatform, type PlatformKind } from '../platform/platform';
import { StorageKv, type StorageKvStore } from '../storage/storageKv';

/** What the sign-in, register and forgot-password views use of the chat service. */
export interface LoginChat {
  login(userId: string, userSig: string): Promise<boolean>;
  /**
   * Brings a page that did not run the main window's boot to where a chat sign-in can succeed:
   * a server line, then the chat bootstrap configuration (kept when already loaded). True when
   * the chat app id is known.
   */
  prepare(): Promise<boolean>;
}

export interface LoginServices {
  auth: AuthApiService;
  chat: LoginChat;
  storage: Pick<StorageKvStore, 'get' | 'set' | 'remove'>;
  invoke: NativeInvoke;
  platform: () => PlatformKind;
  /** Where best-effort failures go; never shown to the user. */
  log: (event: string, detail: Record<string, unknown>) => void;
}

export async function prepareChatBootstrap(): Promise<boolean> {
  if (!LineSelector.available) await LineSelector.initForStartup();
  if (ImRuntimeConfig.config.imSdkAppId > 0) return true;
  return ImRuntimeConfig.init();
}

export const pageLoginServices: LoginServices = {
  auth: AuthApi,
  chat: { login: (userId, userSig) => imService.login(userId, userSig), prepare: prepareChatBootstrap },
  storage: StorageKv,
  invoke: invokeNative,
  platform: detectPlatform,
  log: (event, detail) => console.warn(`[login] ${event}`, detail),
};

export const LOGIN_SERVICES_KEY: InjectionKey<LoginServices> = Symbol('login-services');

/** The services a root view provided, else the page's own. */
export function useLoginServices(): LoginServices {
  return inject(LOGIN_SERVICES_KEY, pageLoginServices);
}

export function isDesktopPlatform(platform: PlatformKind): boolean {
  return platform === 'windows' || platform === 'macos';
}
