import { StorageKv } from '../storage/storageKv';
import { StorageKeys } from '../storage/storageKeys';
import { POPUP_FLAGS, type PopupKind } from './popupFlags';

export type { PopupKind } from './popupFlags';

export interface WindowSize {
  width: number;
  height: number;
}

export function popupKindFromQuery(search: string = window.location.search): PopupKind {
  const query = new URLSearchParams(search);
  for (const [flag, kind] of POPUP_FLAGS) {
    if (query.get(flag) === '1') return kind;
  }
  return 'login-main';
}

export function registerWindowHeight(flags: { registerEmail?: unknown; registerSms?: unknown }, captchaEnabled: boolean): number {
  let height = captchaEnabled ? 520 : 480;
  if (flags.registerEmail) height += 112;
  if (flags.registerSms) height += 112;
  return Math.min(820, Math.max(500, height));
}

function storedRecord(key: string): Record<string, unknown> {
  const text = StorageKv.get(key);
  if (!text) return {};
  try {
    const parsed: unknown = JSON.parse(text);
    return typeof parsed === 'object' && parsed !== null ? (parsed as Record<string, unknown>) : {};
  } catch {
    return {};
  }
}

export function popupWindowSize(kind: PopupKind): WindowSize {
  switch (kind) {
    case 'register-popup': {
      const config = storedRecord(StorageKeys.registerPrefetchConfig);
      const captcha = storedRecord(StorageKeys.registerPrefetchCaptcha);
      return { width: 380, height: registerWindowHeight(config, Boolean(captcha.captchaEnabled)) };
    }
    case 'forgot-popup':
      return { width: 380, height: 620 };
    case 'settings-popup':
    case 'about-popup':
      return { width: 840, height: 840 };
    case 'profile-edit-popup':
      return { width: 920, height: 780 };
    case 'avatar-picker-popup':
      return { width: 760, height: 600 };
    case 'notify-popup':
      return { width: 308, height: 132 };
    case 'login-main':
      return { width: 320, height: 530 };
  }
}

export function popupMinimumSize(kind: PopupKind): WindowSize {
  switch (kind) {
    case 'settings-popup':
    case 'about-popup':
      return { width: 840, height: 600 };
    case 'profile-edit-popup':
      return { width: 820, height: 700 };
    default:
      return popupWindowSize(kind);
  }
}
