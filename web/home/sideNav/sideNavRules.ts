import CryptoJS from 'crypto-js';
import { asRecord, type ServerRecord } from '../../shell/config/serverRecordReading';
import type { PlatformKind } from '../../shell/platform/platform';
import { avatarInitial } from '../../shell/widgets/safeImageUrl';
import type { PopupWindowOptions } from '../../shell/windows/popupWindows';
import { DEFAULT_PROFILE_NAME, UNKNOWN_PROFILE_TEXT } from '../state/homeState';

export const SIDE_NAV_INITIAL_FALLBACK = 'VK';
export const EMPTY_SIGNATURE_TEXT = '这家伙很懒，什么都没留下';
const MAX_COUNT_SHOWN = 99;

/** The initial the side bar's avatar shows without a picture. */
export function sideNavInitial(name: string): string {
  return avatarInitial(name, SIDE_NAV_INITIAL_FALLBACK);
}

/** A count mark's text: nothing at 0, "99+" above 99. */
export function countMark(count: number | null | undefined): string {
  const whole = typeof count === 'number' && Number.isFinite(count) && count > 0 ? Math.floor(count) : 0;
  if (whole === 0) return '';
  return whole > MAX_COUNT_SHOWN ? `${MAX_COUNT_SHOWN}+` : String(whole);
}

/**
 * The card's cover: the profile's own, else a placeholder picture of the configured service. Its
 * seed is a hash of the account name, so the outside service never learns whose card is shown.
 */
export function profileCardCoverUrl(cover: string, username: string, placeholderBaseUrl: string): string {
  const own = cover.trim();
  if (own !== '') return own;
  const base = placeholderBaseUrl.trim().replace(/\/+$/, '');
  if (base === '') return '';
  const account = username.trim();
  const seed = account === '' ? 'default' : CryptoJS.SHA256(`velm-card-cover:${account}`).toString(CryptoJS.enc.Hex).slice(0, 24);
  return `${base}/1200/800?seed=${encodeURIComponent(seed)}`;
}

const isKnown = (text: string) => text.trim() !== '' && text.trim() !== UNKNOWN_PROFILE_TEXT;

export interface ProfileCardTag {
  kind: 'location' | 'birthday';
  text: string;
}

export function profileCardTags(location: string, birthday: string): ProfileCardTag[] {
  const tags: ProfileCardTag[] = [];
  if (isKnown(location)) tags.push({ kind: 'location', text: location.trim() });
  if (isKnown(birthday)) tags.push({ kind: 'birthday', text: birthday.trim() });
  return tags;
}

export function signatureText(signature: string): string {
  return signature.trim() === '' ? EMPTY_SIGNATURE_TEXT : signature.trim();
}

/** The card's name: an empty name shows the default, a name of blanks shows as it is. */
export function profileCardName(name: string): string {
  return name === '' ? DEFAULT_PROFILE_NAME : name;
}

export function profileIdText(username: string): string {
  return username.trim() === '' ? '--' : username.trim();
}

export interface LockDialogUser {
  name: string;
  avatar: string;
  initial: string;
}

function firstText(record: ServerRecord, keys: readonly string[]): string {
  for (const key of keys) {
    const value = record[key];
    if (typeof value === 'string' && value.trim() !== '') return value.trim();
  }
  return '';
}

/** Who the lock dialog shows: the cached user info, else the default user. */
export function lockDialogUser(cachedUserInfo: string | null): LockDialogUser {
  let name = '';
  let avatar = '';
  if (cachedUserInfo) {
    try {
      const record = asRecord(JSON.parse(cachedUserInfo));
      name = firstText(record, ['name', 'nickname', 'username', 'account', 'email']);
      avatar = firstText(record, ['avatar', 'avatarUrl', 'avatar_url']);
    } catch {
      // An unreadable cache shows the default user.
    }
  }
  if (name === '') name = DEFAULT_PROFILE_NAME;
  return { name, avatar, initial: avatarInitial(name, SIDE_NAV_INITIAL_FALLBACK) };
}

/** The colour the profile windows open with, so they do not flash white in the dark palette. */
export function windowSurfaceColour(root: Element | null): string {
  if (!root || typeof getComputedStyle !== 'function') return '#FFFFFF';
  const style = getComputedStyle(root);
  for (const name of ['--theme-surface-bg', '--theme-body-bg-color']) {
    const value = style.getPropertyValue(name).trim();
    if (value !== '') return value;
  }
  return '#FFFFFF';
}

export type SideNavPopup = 'settings' | 'about' | 'profile-edit' | 'avatar-picker';

const POPUP_LAYOUTS: Record<SideNavPopup, Omit<PopupWindowOptions, 'backgroundColor'> & { surface: boolean }> = {
  settings: { label: 'modal-settings', url: '/?settingsPopup=1', width: 840, height: 840, minWidth: 840, minHeight: 600, resizable: true, minimizable: true, maximizable: true, surface: false },
  about: { label: 'modal-about', url: '/?aboutPopup=1', width: 840, height: 840, minWidth: 840, minHeight: 600, resizable: true, minimizable: true, maximizable: true, surface: false },
  'profile-edit': { label: 'modal-profile-edit', url: '/?profileEditPopup=1', width: 860, height: 720, minWidth: 760, minHeight: 640, resizable: false, minimizable: false, maximizable: false, surface: true },
  'avatar-picker': { label: 'modal-avatar-picker', url: '/?avatarPickerPopup=1', width: 760, height: 600, minWidth: 760, minHeight: 600, resizable: false, minimizable: false, maximizable: false, surface: true },
};

/** The window a side-bar entry opens on the desktop. */
export function sideNavPopupOptions(popup: SideNavPopup, platform: PlatformKind, surfaceColour: string): PopupWindowOptions {
  const { surface, ...layout } = POPUP_LAYOUTS[popup];
  const macOS = platform === 'macos';
  return {
    ...layout,
    title: '',
    closable: true,
    transparent: false,
    decorations: macOS,
    ...(macOS ? { titleBarStyle: 'Overlay', hiddenTitle: true } : {}),
    ...(surface ? { backgroundColor: surfaceColour } : {}),
  };
}
