import { describe, expect, it } from 'vitest';
import { mount } from '@vue/test-utils';
import ContactAvatar from './ContactAvatar.vue';

describe('ContactAvatar', () => {
  it('takes a new image for a new address, so that an avatar handed to another member never shows the last picture while the new one loads', async () => {
    const wrapper = mount(ContactAvatar, { props: { src: 'https://example.test/a.png', name: 'Mia' } });
    const first = wrapper.find('img').element;
    await wrapper.setProps({ src: 'https://example.test/b.png', name: 'Abe' });
    const second = wrapper.find('img').element;
    expect(second.getAttribute('src')).toBe('https://example.test/b.png');
    expect(second).not.toBe(first);
    await wrapper.setProps({ src: '', name: 'Ben' });
    expect(wrapper.find('img').exists()).toBe(false);
    expect(wrapper.text()).toBe('B');
  });
});
