import { mount, type VueWrapper } from '@vue/test-utils';
import { afterEach, describe, expect, it } from 'vitest';
import ProfileBirthdayPicker from './ProfileBirthdayPicker.vue';

const mounted: VueWrapper[] = [];
afterEach(() => {
  for (const wrapper of mounted.splice(0)) wrapper.unmount();
});

/** The picker with an owner that opens it on toggle and keeps what it confirms, as the profile form does. */
function picker(birthday: string) {
  let isOpen = false;
  const wrapper: VueWrapper = mount(ProfileBirthdayPicker, {
    props: {
      modelValue: birthday,
      open: false,
      'onUpdate:modelValue': (value: string) => void wrapper.setProps({ modelValue: value }),
      onToggle: () => void wrapper.setProps({ open: (isOpen = !isOpen) }),
      onClose: () => void wrapper.setProps({ open: (isOpen = false) }),
    },
  });
  mounted.push(wrapper);
  return wrapper;
}

const column = (wrapper: VueWrapper, index: number) => wrapper.findAll('.profile-birthday-column')[index]!;
const chosen = (wrapper: VueWrapper) => [0, 1, 2].map((index) => column(wrapper, index).find('button.active').text());
const pick = (wrapper: VueWrapper, index: number, value: number) =>
  column(wrapper, index)
    .findAll('button')
    .find((button) => button.text() === String(value))!
    .trigger('click');

async function open(wrapper: VueWrapper): Promise<void> {
  await wrapper.find('.profile-dropdown-trigger').trigger('click');
}

describe('ProfileBirthdayPicker', () => {
  it('opens on the set birthday and confirms the picked date zero-padded', async () => {
    const wrapper = picker('1990-05-06');
    expect(wrapper.find('.profile-dropdown-trigger').text()).toBe('1990-05-06');
    await open(wrapper);
    expect(chosen(wrapper)).toEqual(['1990', '5', '6']);
    await pick(wrapper, 0, 2001);
    await pick(wrapper, 1, 3);
    await pick(wrapper, 2, 9);
    await wrapper.find('button.profile-button').trigger('click');
    expect(wrapper.emitted('update:modelValue')).toEqual([['2001-03-09']]);
    expect(wrapper.find('.profile-birthday').exists()).toBe(false);
    expect(wrapper.find('.profile-dropdown-trigger').text()).toBe('2001-03-09');
  });

  it('opens on today without a birthday and shows the placeholder', async () => {
    const wrapper = picker('');
    expect(wrapper.find('.profile-dropdown-trigger').text()).toBe('请选择生日');
    expect(wrapper.find('.profile-dropdown-trigger').classes()).toContain('placeholder');
    await open(wrapper);
    const today = new Date();
    expect(chosen(wrapper)).toEqual([String(today.getFullYear()), String(today.getMonth() + 1), String(today.getDate())]);
    expect(column(wrapper, 0).findAll('button')).toHaveLength(101);
  });

  it.each<[string, [number, number, number][], number, string]>([
    ['a leap February', [[2024, 1, 31], [2024, 2, 0]], 29, '2024-02-29'],
    ['a common February', [[2023, 1, 31], [2023, 2, 0]], 28, '2023-02-28'],
    ['a leap day in a common year', [[2024, 2, 29], [2023, 0, 0]], 28, '2023-02-28'],
    ['a thirty-day month', [[2020, 5, 31], [2020, 6, 0]], 30, '2020-06-30'],
  ])('the day list follows %s and the chosen day moves back to its last day', async (_case, steps, dayCount, confirmed) => {
    const wrapper = picker('2000-01-01');
    await open(wrapper);
    for (const [year, month, day] of steps) {
      await pick(wrapper, 0, year);
      if (month) await pick(wrapper, 1, month);
      if (day) await pick(wrapper, 2, day);
    }
    expect(column(wrapper, 2).findAll('button')).toHaveLength(dayCount);
    expect(column(wrapper, 2).find('button.active').text()).toBe(String(dayCount));
    await wrapper.find('button.profile-button').trigger('click');
    expect(wrapper.emitted('update:modelValue')).toEqual([[confirmed]]);
  });

  it('opened again, it shows the birthday kept meanwhile rather than the last unconfirmed picks', async () => {
    const wrapper = picker('1990-05-06');
    await open(wrapper);
    await pick(wrapper, 0, 2010);
    await open(wrapper);
    expect(wrapper.emitted('update:modelValue')).toBeUndefined();
    await open(wrapper);
    expect(chosen(wrapper)).toEqual(['1990', '5', '6']);
  });
});
