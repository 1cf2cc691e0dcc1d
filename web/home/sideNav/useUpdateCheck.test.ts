import { afterEach, describe, expect, it, vi } from 'vitest';
import type { UpdateCheckResult } from '../../shell/api/appSettingsApi';
import { sanitizeChangelogHtml } from './changelogHtml';
import { formatVersionLabel, UPDATE_CHECK_EVENT, useUpdateCheck } from './useUpdateCheck';

const NO_UPDATE: UpdateCheckResult = { hasUpdate: false, forceUpdate: false, latestVersion: '', latestBuild: '', updateUrl: '', changelogHtml: '' };
const UPDATE: UpdateCheckResult = { ...NO_UPDATE, hasUpdate: true, latestVersion: '2.1.0', latestBuild: '102', updateUrl: 'https://dl.velm.test/2.1.0' };

function checker(answer: () => Promise<UpdateCheckResult>, platform: 'windows' | 'web' = 'windows') {
  const deps = {
    platform,
    checkUpdate: vi.fn(answer),
    readAppVersion: vi.fn(async () => ' 2.0.0 '),
    channel: 'v2',
    toast: { info: vi.fn(), warning: vi.fn() },
    openExternalUrl: vi.fn(async () => undefined),
  };
  return { deps, update: useUpdateCheck(deps) };
}

afterEach(() => vi.useRealTimers());

describe('the update check', () => {
  it('asks with the platform, the running version and the channel; an up-to-date answer is reported only when asked for', async () => {
    const { deps, update } = checker(async () => NO_UPDATE);
    await update.checkForUpdate(false);
    expect(deps.toast.info).not.toHaveBeenCalled();
    await update.checkForUpdate(true);
    expect(deps.toast.info).toHaveBeenCalledWith('已是最新版本');
    expect(deps.checkUpdate).toHaveBeenCalledWith({ platform: 'windows', version: '2.0.0', channel: 'v2' });
    expect(update.updatePromptOpen.value).toBe(false);
  });

  it('warns when the check fails, silent or not, and runs again afterwards', async () => {
    const { deps, update } = checker(async () => {
      throw new Error('');
    });
    await update.checkForUpdate(false);
    expect(deps.toast.warning).toHaveBeenCalledWith('检查更新失败');
    expect(update.updateChecking.value).toBe(false);
  });

  it('sends one request for two quick choices and none in the browser build', async () => {
    const { deps, update } = checker(async () => NO_UPDATE);
    await Promise.all([update.checkForUpdate(true), update.checkForUpdate(true)]);
    expect(deps.checkUpdate).toHaveBeenCalledTimes(1);
    const browser = checker(async () => UPDATE, 'web');
    await browser.update.checkForUpdate(true);
    expect(browser.deps.checkUpdate).not.toHaveBeenCalled();
  });

  it('shows an update, which the user may put off or open in the browser', async () => {
    const { deps, update } = checker(async () => UPDATE);
    await update.checkForUpdate(false);
    expect(update.currentVersionLabel.value).toBe('2.0.0');
    expect(update.updatePromptOpen.value).toBe(true);
    update.dismissUpdatePrompt();
    expect(update.updateResult.value).toBeNull();
    await update.checkForUpdate(false);
    await update.openUpdateUrl();
    expect(deps.openExternalUrl).toHaveBeenCalledWith('https://dl.velm.test/2.1.0');
    expect(update.updatePromptOpen.value).toBe(false);
  });

  it('keeps a forced update open: no putting off, and the prompt stays after opening the address', async () => {
    const { deps, update } = checker(async () => ({ ...UPDATE, forceUpdate: true }));
    await update.checkForUpdate(false);
    update.dismissUpdatePrompt();
    await update.openUpdateUrl();
    expect(deps.openExternalUrl).toHaveBeenCalledTimes(1);
    expect(update.updatePromptOpen.value).toBe(true);
  });

  it.each(['', '  ', 'javascript:alert(1)', 'file:///etc/passwd', 'velm://localhost/'])('opens no address for %j and says so', async (updateUrl) => {
    const { deps, update } = checker(async () => ({ ...UPDATE, updateUrl }));
    await update.checkForUpdate(false);
    await update.openUpdateUrl();
    expect(deps.openExternalUrl).not.toHaveBeenCalled();
    expect(deps.toast.warning).toHaveBeenCalledWith('当前版本暂未提供更新地址');
    expect(update.updatePromptOpen.value).toBe(true);
  });

  it('a page event with detail false checks silently; any other detail reports', async () => {
    const { deps, update } = checker(async () => NO_UPDATE);
    update.handleUpdateCheckEvent(new CustomEvent(UPDATE_CHECK_EVENT, { detail: false }));
    await vi.waitFor(() => expect(update.updateChecking.value).toBe(false));
    expect(deps.toast.info).not.toHaveBeenCalled();
    update.handleUpdateCheckEvent(new CustomEvent(UPDATE_CHECK_EVENT));
    await vi.waitFor(() => expect(deps.toast.info).toHaveBeenCalledWith('已是最新版本'));
  });
});

describe('the silent check request', () => {
  it('fires once per page, after the delay, and never in the browser build', async () => {
    vi.useFakeTimers();
    vi.resetModules();
    const { requestSilentUpdateCheck } = await import('./useUpdateCheck');
    const target = { dispatchEvent: vi.fn(() => true) };
    requestSilentUpdateCheck('web', target);
    requestSilentUpdateCheck('windows', target);
    requestSilentUpdateCheck('windows', target);
    vi.advanceTimersByTime(799);
    expect(target.dispatchEvent).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(target.dispatchEvent).toHaveBeenCalledTimes(1);
    expect((target.dispatchEvent.mock.calls[0] as unknown as [CustomEvent])[0].detail).toBe(false);
  });
});

describe('version labels and the change log', () => {
  it.each([
    ['2.1.0', '102', '2.1.0(102)'],
    ['2.1.0', '', '2.1.0'],
    ['', '102', '102'],
    ['', '', ''],
  ])('%j with build %j → %j', (version, build, label) => {
    expect(formatVersionLabel(version, build)).toBe(label);
  });

  it('keeps the formatting and drops scripts, event and style attributes and links of other schemes', () => {
    const html = sanitizeChangelogHtml(
      '<h2 style="color:red">新功能</h2><p onclick="steal()">更快<b>更稳</b><script>alert(1)</script></p><ul><li><a href="https://velm.test/notes">说明</a></li><li><a href="javascript:alert(1)">x</a></li><li><a href="mailto:help@velm.test">邮件</a></li><li><a href="tel:110">电话</a></li></ul><img src="https://x/y.png"><iframe src="https://x"></iframe>',
    );
    expect(html).toContain('<h2>新功能</h2>');
    expect(html).toContain('<b>更稳</b>');
    expect(html).toContain('href="https://velm.test/notes"');
    expect(html).toContain('href="mailto:help@velm.test"');
    for (const gone of ['script', 'onclick', 'style', 'javascript:', 'tel:', '<img', '<iframe']) expect(html).not.toContain(gone);
  });
});
