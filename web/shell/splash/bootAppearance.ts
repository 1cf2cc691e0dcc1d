// Imports nothing at run time, so that the build can read the key too.
import type { UiSettings } from '../theme/uiSettings';

/**
 * The page's first splash is drawn before any script has run, so the appearance it is drawn in
 * cannot come from the key table (on the desktop that lives in the native store). The choice is
 * therefore also kept in the web view's local storage, which the page's first script reads.
 */
export const BOOT_APPEARANCE_KEY = 'velm_boot_appearance';

export interface BootAppearance {
  themeMode: UiSettings['themeMode'];
  lightThemeId: UiSettings['lightThemeId'];
  /** The font stack and the scale, as the page's root carries them. */
  fontFamily: string;
  fontScale: string;
}

export function rememberBootAppearance(appearance: BootAppearance, storage: Pick<Storage, 'setItem'>): void {
  try {
    storage.setItem(BOOT_APPEARANCE_KEY, JSON.stringify(appearance));
  } catch {
    // Without local storage the next start draws its first splash in the default look.
  }
}
