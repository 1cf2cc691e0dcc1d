import { afterEach, describe, expect, it } from 'vitest';
import { mount, type VueWrapper } from '@vue/test-utils';
import MemberPickList from './MemberPickList.vue';

let wrapper: VueWrapper | null = null;
afterEach(() => wrapper?.unmount());

const ROWS = Array.from({ length: 3000 }, (_, index) => ({ userID: `u${index}`, name: `成员 ${index}`, avatar: '' }));
const PITCH = 64;

function shownNames(): string[] {
  return wrapper!.findAll('.vk-contact-pick-row .name').map((name) => name.text());
}

function paddings(): number {
  const style = (wrapper!.find('.member-pick-rows').element as HTMLElement).style;
  return Number.parseFloat(style.paddingTop) + Number.parseFloat(style.paddingBottom);
}

describe('MemberPickList with thousands of rows', () => {
  it('renders a window of rows whose padding keeps the full scroll height, and moves it on scroll', async () => {
    wrapper = mount(MemberPickList, { props: { rows: ROWS, selected: ['u1500'], emptyText: '' } });
    const first = shownNames();
    expect(first[0]).toBe('成员 0');
    expect(first.length).toBeLessThan(60);
    expect(paddings() / PITCH + first.length).toBe(ROWS.length);

    const box = wrapper.find('.member-pick-list').element as HTMLElement;
    box.scrollTop = 1500 * PITCH;
    await wrapper.find('.member-pick-list').trigger('scroll');
    const moved = shownNames();
    expect(moved).toContain('成员 1500');
    expect(wrapper.find('.vk-contact-pick-row.selected .name').text()).toBe('成员 1500');
    expect(paddings() / PITCH + moved.length).toBe(ROWS.length);
  });

  it('shows the empty text without rows', () => {
    wrapper = mount(MemberPickList, { props: { rows: [], selected: [], emptyText: '暂无可转让的成员' } });
    expect(wrapper.text()).toBe('暂无可转让的成员');
  });
});
