import { flushPromises, mount } from '@vue/test-utils';
import { describe, expect, it, vi } from 'vitest';
import { StorageKeys } from '../../shell/storage/storageKeys';
import { browserStorage } from '../../test-support/memoryStorage';
import ProfileEditPopup from './ProfileEditPopup.vue';
import { PROFILE_WINDOW_SERVICES, type ProfileWindowServices } from './profileWindowServices';

function services(userInfo: Record<string, unknown>, chatAvatar = ''): ProfileWindowServices {
  const storage = browserStorage();
  storage.set(StorageKeys.userInfoCache, JSON.stringify(userInfo));
  return {
    platform: 'web',
    desktop: false,
    storage,
    chat: { readOwnProfile: async () => null, readAvatar: async () => chatAvatar, update: async () => undefined },
    listenProfileUpdates: async () => () => undefined,
  } as unknown as ProfileWindowServices;
}

const pictures = (wrapper: ReturnType<typeof mount>) => wrapper.findAll('img').map((image) => image.attributes('src'));

describe('the profile edit window', () => {
  it('shows the cached cover and avatar only for picture addresses', async () => {
    const unsafe = mount(ProfileEditPopup, { global: { provide: { [PROFILE_WINDOW_SERVICES as symbol]: services({ profileCardCover: 'javascript:alert(1)', avatar: 'file:///etc/passwd' }) } } });
    const safe = mount(ProfileEditPopup, { global: { provide: { [PROFILE_WINDOW_SERVICES as symbol]: services({ profileCardCover: 'https://cdn.test/cover.png', avatar: 'https://cdn.test/me.png' }) } } });
    await flushPromises();
    expect(pictures(unsafe)).toEqual([]);
    expect(unsafe.find('.profile-cover').classes()).toContain('empty');
    expect(pictures(safe)).toEqual(['https://cdn.test/cover.png', 'https://cdn.test/me.png']);
  });

  it('keeps one dropdown open at a time: a click inside the birthday picker keeps it, the gender field or a click outside closes it', async () => {
    const wrapper = mount(ProfileEditPopup, { attachTo: document.body, global: { provide: { [PROFILE_WINDOW_SERVICES as symbol]: services({ birthday: '19900506' }) } } });
    await flushPromises();
    const [gender, birthday] = wrapper.findAll('.profile-dropdown-trigger');
    expect(birthday!.text()).toBe('1990-05-06');
    await birthday!.trigger('click');
    await wrapper.find('.profile-birthday-column button:not(.active)').trigger('click');
    expect(wrapper.find('.profile-birthday').exists()).toBe(true);
    await gender!.trigger('click');
    expect([wrapper.find('.profile-birthday').exists(), wrapper.findAll('.profile-dropdown').length]).toEqual([false, 1]);
    await birthday!.trigger('click');
    document.body.click();
    await flushPromises();
    expect(wrapper.find('.profile-dropdown').exists()).toBe(false);
    await birthday!.trigger('click');
    await wrapper.find('.profile-birthday button.profile-button').trigger('click');
    expect([wrapper.find('.profile-birthday').exists(), birthday!.text()]).toEqual([false, '1990-05-06']);
    wrapper.unmount();
  });

  it('keeps an outside address of another window\'s notice out of the pictures', async () => {
    const wrapper = mount(ProfileEditPopup, { global: { provide: { [PROFILE_WINDOW_SERVICES as symbol]: services({}) } } });
    await flushPromises();
    window.dispatchEvent(new CustomEvent('vk:user-profile-updated', { detail: { userInfo: { avatar: 'velm://localhost/x', profileCardCover: 'blob:https://x/1' } } }));
    await vi.waitFor(() => expect(wrapper.find('.profile-avatar-initial').exists()).toBe(true));
    await flushPromises();
    expect(pictures(wrapper)).toEqual([]);
  });
});
