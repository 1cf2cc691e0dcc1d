// @vitest-environment node
import { describe, it } from 'vitest';
import { SHOTS } from './desktopWorld';
import { signedInProgram, useSignInWorld } from './signInSupport';

// The settings window stores each change and announces it; the main window, a window of its
// own, applies what it hears.
const world = useSignInWorld();

describe('the settings window of the desktop program', () => {
  it('a theme, a font and the side-bar labels chosen in the settings window are applied by the main window', { timeout: 180_000 }, async () => {
    const program = await signedInProgram(world, 'alice', 'Alice#2025');
    await program.waitFor('main', `document.documentElement.dataset.uiThemeResolved === 'light'`);
    await program.click('main', '[data-tab="more"]');
    await program.clickText('main', '设置', 'button');
    await program.waitForWindow('modal-settings');

    await program.click('modal-settings', '[data-section-key="theme"]');
    await program.click('modal-settings', '.theme-mode.dark');
    await program.waitFor('main', `document.documentElement.dataset.uiThemeResolved === 'dark'`);

    await program.click('modal-settings', '[data-section-key="general"]');
    await program.clickText('modal-settings', '跟随系统', '.settings-dropdown-trigger');
    await program.clickText('modal-settings', '苹方', '.settings-dropdown-item');
    await program.waitFor('main', `document.documentElement.dataset.uiFontFamily === 'PingFang'`);

    await program.waitFor('main', `document.querySelector('.side-nav-label') !== null`);
    await program.click('modal-settings', '.settings-switch[aria-label="菜单显示名称"]');
    await program.waitFor('main', `document.querySelector('.side-nav-label') === null`);

    await program.shot('modal-settings', SHOTS, 'settings-window-dark');
    await program.shot('main', SHOTS, 'main-after-settings-dark');
  });
});
