import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushPromises } from '@vue/test-utils';
import ImageCropModal from '../../shell/widgets/ImageCropModal.vue';
import GroupAvatarPickerDialog from './GroupAvatarPickerDialog.vue';
import { fakeContactServices, mountWithServices, unmountAll } from '../services/contactTestServices';
import { MISSING_OSS_ID_TEXT } from './groupAvatarChange';

const DEFAULTS = [
  { id: '1', url: 'https://cdn.test/d1.png', ossId: '1234567890123456789' },
  { id: '2', url: 'https://cdn.test/d2.png', ossId: '' },
];

beforeEach(() => {
  vi.stubGlobal('URL', Object.assign(URL, { createObjectURL: vi.fn(() => 'blob:picked'), revokeObjectURL: vi.fn() }));
});

afterEach(() => {
  unmountAll();
  vi.unstubAllGlobals();
});

function setup(props: Record<string, unknown> = {}) {
  const fakes = fakeContactServices();
  fakes.avatars.fetch.mockResolvedValue(DEFAULTS);
  const wrapper = mountWithServices(GroupAvatarPickerDialog, { open: true, groupId: ' g1 ', currentAvatar: '', currentName: 'reading', ...props }, fakes);
  return { fakes, wrapper };
}

function defaultButtons(): HTMLButtonElement[] {
  return [...document.querySelectorAll<HTMLButtonElement>('.avatar-option')];
}

function pickFile(): void {
  const input = document.querySelector<HTMLInputElement>('.avatar-file-input')!;
  Object.defineProperty(input, 'files', { value: [new File(['x'], 'a.png', { type: 'image/png' })], configurable: true });
  input.dispatchEvent(new Event('change'));
}

describe('GroupAvatarPickerDialog', () => {
  it.each([
    ['reading', 'R'],
    ['', '群'],
  ])('a group named "%s" without a picture previews "%s"', async (currentName, letter) => {
    setup({ currentName });
    await flushPromises();
    expect(document.querySelector('.avatar-preview')?.textContent?.trim()).toBe(letter);
  });

  it('writes a default avatar to the chat group and the registry, then tells the opener', async () => {
    const { fakes, wrapper } = setup();
    await flushPromises();
    defaultButtons()[0]!.click();
    await flushPromises();
    expect(fakes.im.updateGroupProfile).toHaveBeenCalledWith({ groupID: 'g1', avatar: 'https://cdn.test/d1.png' });
    expect(fakes.groups.syncProfile).toHaveBeenCalledWith({ imGroupId: 'g1', faceOssId: '1234567890123456789' });
    expect(fakes.im.notifyGroupProfileUpdated).toHaveBeenCalledWith('g1');
    expect(Object.keys(wrapper.emitted())).toEqual(expect.arrayContaining(['updated', 'close']));
    expect(fakes.toast.success).toHaveBeenCalledWith('群头像已更新');
  });

  it('refuses an entry without a storage id before changing anything', async () => {
    const { fakes, wrapper } = setup();
    await flushPromises();
    defaultButtons()[1]!.click();
    await flushPromises();
    expect(fakes.toast.error).toHaveBeenCalledWith(MISSING_OSS_ID_TEXT);
    expect(fakes.im.updateGroupProfile).not.toHaveBeenCalled();
    expect(fakes.groups.syncProfile).not.toHaveBeenCalled();
    expect(wrapper.emitted('close')).toBeUndefined();
  });

  it('stays open without "updated" when the registry refuses after the chat change', async () => {
    const { fakes, wrapper } = setup();
    fakes.groups.syncProfile.mockRejectedValue(new Error('同步群资料失败'));
    await flushPromises();
    defaultButtons()[0]!.click();
    await flushPromises();
    expect(fakes.im.updateGroupProfile).toHaveBeenCalled();
    expect(fakes.toast.error).toHaveBeenCalledWith('同步群资料失败');
    expect(wrapper.emitted('updated')).toBeUndefined();
    expect(wrapper.emitted('close')).toBeUndefined();
  });

  it('shows a failed default list in its error card', async () => {
    const fakes = fakeContactServices();
    fakes.avatars.fetch.mockRejectedValue(new Error(''));
    mountWithServices(GroupAvatarPickerDialog, { open: true, groupId: 'g1', currentAvatar: '', currentName: '' }, fakes);
    await flushPromises();
    expect(document.querySelector('.avatar-error')?.textContent).toBe('加载默认头像失败');
  });

  it('uploads the cropped picture and uses its address and storage id; Escape during the crop cancels only the crop', async () => {
    const { fakes, wrapper } = setup();
    await flushPromises();
    pickFile();
    await flushPromises();
    const crop = wrapper.findComponent(ImageCropModal);
    expect(crop.props('visible')).toBe(true);
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', cancelable: true }));
    await flushPromises();
    expect(crop.props('visible')).toBe(false);
    expect(wrapper.emitted('close')).toBeUndefined();

    pickFile();
    await flushPromises();
    crop.vm.$emit('confirm', new File(['y'], 'crop.jpg', { type: 'image/jpeg' }));
    await flushPromises();
    expect(fakes.uploads.uploadFile).toHaveBeenCalledTimes(1);
    expect(fakes.im.updateGroupProfile).toHaveBeenCalledWith({ groupID: 'g1', avatar: 'https://cdn.test/up.jpg' });
    expect(fakes.groups.syncProfile).toHaveBeenCalledWith({ imGroupId: 'g1', faceOssId: '1234567890123456789' });
    expect(wrapper.emitted('close')).toHaveLength(1);
  });

  it('names a failed upload', async () => {
    const { fakes, wrapper } = setup();
    fakes.uploads.uploadFile.mockRejectedValue(new Error(''));
    await flushPromises();
    pickFile();
    await flushPromises();
    wrapper.findComponent(ImageCropModal).vm.$emit('confirm', new File(['y'], 'crop.jpg'));
    await flushPromises();
    expect(fakes.toast.error).toHaveBeenCalledWith('群头像上传失败');
    expect(fakes.im.updateGroupProfile).not.toHaveBeenCalled();
  });
});
