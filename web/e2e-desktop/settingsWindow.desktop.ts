// @vitest-environment node
import { describe, it } from 'vitest';
import { SHOTS } from './desktopWorld';
import { signedInProgram, useSignInWorld } from './signInSupport';

// The settings window stores each change and announces it; the main window, a window of its
// own, applies what it hears.
const world = useSignInWorld();
const ALICE = '10001';

describe('the settings window of the desktop program', () => {
  it('a theme, a font and the side-bar labels chosen in the settings window are applied by the main window, and a changed friend-adding rule comes back', { timeout: 180_000 }, async () => {
    const program = await signedInProgram(world, 'alice', 'Alice#2025');
    await program.waitFor('main', `document.documentElement.dataset.uiThemeResolved === 'light'`);
    await program.click('main', '[data-tab="more"]');
    await program.clickText('main', '设置', 'button');
    await program.waitForWindow('modal-settings');

    await program.click('modal-settings', '[data-section-key="theme"]');
    await program.click('modal-settings', '.theme-mode.dark');
    await program.waitFor('main', `document.documentElement.dataset.uiThemeResolved === 'dark'`);

    await program.click('modal-settings', '[data-section-key="general"]');
    // The rule changed in the chat profile elsewhere reaches the settings window through the main window.
    await program.waitFor('modal-settings', `[...document.querySelectorAll('.settings-dropdown-text')].some((node) => node.textContent.trim() === '需要验证信息')`);
    world.server.world.cloud.updateProfile(ALICE, { allowType: 'AllowType_Type_DenyAny' });
    await program.waitFor('modal-settings', `[...document.querySelectorAll('.settings-dropdown-text')].some((node) => node.textContent.trim() === '禁止加我为好友')`);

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
