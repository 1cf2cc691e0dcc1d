import { afterEach, describe, expect, it } from 'vitest';
import { mount, type VueWrapper } from '@vue/test-utils';
import { nextTick } from 'vue';
import ImageCropModal from './ImageCropModal.vue';

const mounted: VueWrapper[] = [];

afterEach(() => {
  for (const wrapper of mounted.splice(0)) wrapper.unmount();
  document.body.innerHTML = '';
});

function mountModal(props: Record<string, unknown> = {}) {
  const wrapper = mount(ImageCropModal, { props: { visible: true, imageUrl: 'blob:picked', ...props }, attachTo: document.body });
  mounted.push(wrapper);
  return wrapper;
}

function pressEscape(init: KeyboardEventInit = {}): KeyboardEvent {
  const event = new KeyboardEvent('keydown', { key: 'Escape', cancelable: true, ...init });
  window.dispatchEvent(event);
  return event;
}

describe('ImageCropModal', () => {
  it('shows the defaults and the picture', async () => {
    mountModal();
    await nextTick();
    expect(document.querySelector('.vk-crop-title')?.textContent).toBe('裁切图片');
    expect([...document.querySelectorAll('button')].map((button) => button.textContent?.trim())).toEqual(['取消', '确认裁切']);
    expect(document.querySelector('.vk-crop-image')?.getAttribute('src')).toBe('blob:picked');
    expect(document.querySelector('input[type=range]')?.getAttribute('max')).toBe('3');
  });

  it.each([
    { what: 'the mask', act: () => (document.querySelector('.vk-crop-mask') as HTMLElement).click() },
    { what: '取消', act: () => (document.querySelector('.vk-crop-button') as HTMLElement).click() },
    { what: 'Escape', act: () => expect(pressEscape().defaultPrevented).toBe(true) },
  ])('cancels on $what', async ({ act }) => {
    const wrapper = mountModal();
    await nextTick();
    act();
    expect(wrapper.emitted('cancel')).toHaveLength(1);
  });

  it('does not cancel on the card, during input-method composition, or while hidden', async () => {
    const wrapper = mountModal();
    await nextTick();
    (document.querySelector('.vk-crop-card') as HTMLElement).click();
    pressEscape({ isComposing: true });
    await wrapper.setProps({ visible: false });
    pressEscape();
    expect(wrapper.emitted('cancel')).toBeUndefined();
  });

  it('confirms nothing before the picture has loaded', async () => {
    const wrapper = mountModal();
    await nextTick();
    (document.querySelector('.vk-crop-confirm') as HTMLElement).click();
    await nextTick();
    expect(wrapper.emitted('confirm')).toBeUndefined();
  });
});
