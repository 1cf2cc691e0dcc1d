import type { PopupKind } from './popupKind';

export type AppView =
  | 'login'
  | 'register'
  | 'forgot-password'
  | 'home'
  | 'settings-popup'
  | 'about-popup'
  | 'profile-edit-popup'
  | 'avatar-picker-popup'
  | 'notify-popup';

export function viewOfPopupKind(kind: PopupKind): AppView {
  switch (kind) {
    case 'register-popup':
      return 'register';
    case 'forgot-popup':
      return 'forgot-password';
    case 'login-main':
      return 'login';
    default:
      return kind;
  }
}
