// Imports nothing, so that the build can read the flags too (the page's first splash tells a popup window by them).

export type PopupKind =
  | 'register-popup'
  | 'forgot-popup'
  | 'settings-popup'
  | 'about-popup'
  | 'profile-edit-popup'
  | 'avatar-picker-popup'
  | 'notify-popup'
  | 'login-main';

/** Tested in this order; the first flag set to exactly "1" decides. */
export const POPUP_FLAGS: readonly [string, PopupKind][] = [
  ['registerPopup', 'register-popup'],
  ['forgotPopup', 'forgot-popup'],
  ['settingsPopup', 'settings-popup'],
  ['aboutPopup', 'about-popup'],
  ['profileEditPopup', 'profile-edit-popup'],
  ['avatarPickerPopup', 'avatar-picker-popup'],
  ['notifyPopup', 'notify-popup'],
];
