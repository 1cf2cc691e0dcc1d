// @vitest-environment node
import { describe, expect, it, vi } from 'vitest';
import type { PlatformKind } from '../../shell/platform/platform';
import { useAboutPane, type AboutDeps } from './useAboutPane';

const CONTACT = { servicePhone: '400', serviceEmail: '', serviceWeChat: 'velm', serviceQQ: '', serviceUrl: '', serviceWorkTime: '', feedbackDisabled: false, feedbackTips: '' };

function setup(platform: PlatformKind = 'windows', overrides: Partial<AboutDeps['api']> = {}) {
  let resolveContact: () => void = () => undefined;
  const api = {
    checkUpdate: vi.fn(async () => ({ hasUpdate: true, forceUpdate: false, latestVersion: '2.0.0', latestBuild: '42', updateUrl: '', changelogHtml: '' })),
    getPage: vi.fn(async ({ key }: { key: string }) => ({ title: '', contentHtml: key === 'disclaimer' ? '   ' : `<p>${key}</p>` })),
    getContact: vi.fn(() => new Promise<typeof CONTACT>((resolve) => (resolveContact = () => resolve(CONTACT)))),
    submitFeedback: vi.fn(async () => true),
    cancelAccount: vi.fn(async () => true),
    ...overrides,
  };
  const uploads: string[] = [];
  const deps: AboutDeps = {
    platform,
    api,
    uploadFile: vi.fn(async (file: Blob) => {
      uploads.push((file as File).name);
      return { url: `https://cdn.velm.test/${(file as File).name}`, fileName: (file as File).name, ossId: 'o' };
    }),
    appVersion: async () => ' 1.2.3 ',
    updateChannel: 'v2',
    openExternalUrl: vi.fn(async () => undefined),
    writeClipboard: vi.fn(async () => undefined),
    objectUrls: { create: vi.fn((file: File) => `blob:${file.name}`), revoke: vi.fn() },
    random: () => 0.5,
    toast: { success: vi.fn(), warning: vi.fn(), info: vi.fn() },
  };
  return { about: useAboutPane(deps), deps, api, uploads, resolveContact: () => resolveContact() };
}

const image = (name: string) => new File(['x'], name, { type: 'image/png', lastModified: 7 });
const flush = () => new Promise((resolve) => setImmediate(resolve));

describe('about window', () => {
  it('the browser build has eight sections, opens on the user agreement and never reaches the update check', async () => {
    const { about, api } = setup('web');
    expect(about.sections).toHaveLength(8);
    about.start();
    expect(about.selected.value).toBe('user_agreement');
    about.open('update');
    expect(about.selected.value).toBe('user_agreement');
    await flush();
    expect(api.getPage).toHaveBeenCalledWith({ key: 'user_agreement' });
  });

  it('checks for updates with the shell version and channel, and tells the new version with its build', async () => {
    const { about, api } = setup();
    about.start();
    await flush();
    await about.checkUpdate();
    expect(api.checkUpdate).toHaveBeenCalledWith({ platform: 'windows', version: '1.2.3', channel: 'v2' });
    expect(about.updateSummary()).toBe('检测到新版本 2.0.0(42)。');
  });

  it('an update without address warns instead of opening anything', async () => {
    const { about, deps } = setup();
    await about.checkUpdate();
    about.openUpdate();
    expect(deps.toast.warning).toHaveBeenCalledWith('当前版本暂未提供更新地址');
    expect(deps.openExternalUrl).not.toHaveBeenCalled();
  });

  it.each([
    ['www.velm.cn', null],
    ['javascript:alert(1)', null],
    [' https://www.velm.cn/help ', 'https://www.velm.cn/help'],
  ])('the contact web site %j opens %j', async (serviceUrl, opened) => {
    const { about, deps } = setup('windows', { getContact: vi.fn(async () => ({ ...CONTACT, serviceUrl })) });
    about.open('contact');
    await flush();
    about.openWebSite();
    if (opened === null) {
      expect(deps.openExternalUrl).not.toHaveBeenCalled();
      expect(deps.toast.warning).toHaveBeenCalledWith('官网地址无效');
    } else expect(deps.openExternalUrl).toHaveBeenCalledWith(opened);
  });

  it('a blank page shows "页面内容为空"; a loaded page is never asked for again', async () => {
    const { about, api } = setup();
    about.open('disclaimer');
    await flush();
    expect(about.pageError.value).toBe('页面内容为空');
    about.open('privacy_policy');
    await flush();
    about.open('privacy_policy');
    await flush();
    expect(vi.mocked(api.getPage).mock.calls.filter(([request]) => request.key === 'privacy_policy')).toEqual([[{ key: 'privacy_policy', platform: 'windows' }]]);
    expect(about.pages.get('privacy_policy')).toEqual({ title: '隐私政策', contentHtml: '<p>privacy_policy</p>' });
  });

  it('two quick openings of the contact section issue one request', async () => {
    const { about, api, resolveContact } = setup();
    about.open('contact');
    about.open('contact');
    expect(api.getContact).toHaveBeenCalledOnce();
    resolveContact();
    await flush();
    expect(about.contact.value.servicePhone).toBe('400');
  });

  it('copying tells which value went to the clipboard, and a failure says so', async () => {
    const { about, deps } = setup();
    await about.copy('客服微信', ' velm ');
    expect(deps.writeClipboard).toHaveBeenCalledWith('velm');
    expect(deps.toast.success).toHaveBeenCalledWith('客服微信已复制');
    vi.mocked(deps.writeClipboard).mockRejectedValueOnce(new Error('denied'));
    await about.copy('客服 QQ', '1');
    expect(deps.toast.warning).toHaveBeenCalledWith('复制客服 QQ失败');
  });

  it('takes images up to six, uploads them in order and clears the form after a success', async () => {
    const { about, api, uploads, deps } = setup();
    about.addImages([image('a.png'), image('b.png'), image('c.png')]);
    about.addImages(Array.from({ length: 8 }, (_, index) => image(`n${index}.png`)));
    expect(about.feedback.images.map((entry) => entry.file.name)).toEqual(['a.png', 'b.png', 'c.png', 'n0.png', 'n1.png', 'n2.png']);
    expect(deps.toast.info).toHaveBeenCalledWith('图片最多选择 6 张');
    expect(about.feedback.images[0]?.id).toBe('a.png-1-7-iiiiii');
    about.feedback.content = '  卡顿  ';
    await about.submitFeedback();
    expect(uploads).toEqual(['a.png', 'b.png', 'c.png', 'n0.png', 'n1.png', 'n2.png']);
    expect(api.submitFeedback).toHaveBeenCalledWith(expect.objectContaining({ content: '卡顿', platform: 'windows', imagesJson: JSON.stringify(uploads.map((name) => `https://cdn.velm.test/${name}`)) }));
    expect(about.feedback.images).toEqual([]);
    expect(deps.objectUrls.revoke).toHaveBeenCalledTimes(6);
  });

  it('feedback of spaces only, or while disabled, sends nothing', async () => {
    const { about, api, deps } = setup();
    about.feedback.content = '   ';
    await about.submitFeedback();
    expect(deps.toast.warning).toHaveBeenCalledWith('请填写反馈内容');
    about.contact.value = { ...CONTACT, feedbackDisabled: true, feedbackTips: '维护中' };
    about.feedback.content = 'x';
    await about.submitFeedback();
    expect(deps.toast.warning).toHaveBeenCalledWith('维护中');
    expect(api.submitFeedback).not.toHaveBeenCalled();
  });

  it('a refused cancellation keeps the confirmation open; an accepted one clears the form and keeps the user signed in', async () => {
    const refused = setup('windows', { cancelAccount: vi.fn(async () => false) });
    refused.about.askCancel();
    expect(refused.deps.toast.info).toHaveBeenCalledWith('建议填写原因或联系方式');
    await refused.about.confirmCancel();
    expect(refused.about.confirmOpen.value).toBe(true);
    expect(refused.deps.toast.warning).toHaveBeenCalledWith('提交失败，请稍后重试');

    const accepted = setup();
    accepted.about.cancelForm.reason = ' 不再使用 ';
    accepted.about.askCancel();
    await accepted.about.confirmCancel();
    expect(accepted.api.cancelAccount).toHaveBeenCalledWith({ reason: '不再使用', contact: '' });
    expect(accepted.about.confirmOpen.value).toBe(false);
    expect(accepted.about.cancelForm.reason).toBe('');
  });
});
