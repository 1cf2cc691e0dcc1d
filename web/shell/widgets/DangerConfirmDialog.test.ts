import { afterEach, describe, expect, it } from 'vitest';
import { mount, type VueWrapper } from '@vue/test-utils';
import DangerConfirmDialog from './DangerConfirmDialog.vue';

const mounted: VueWrapper[] = [];

afterEach(() => {
  for (const wrapper of mounted.splice(0)) wrapper.unmount();
  document.body.innerHTML = '';
});

function mountDialog(props: Partial<{ open: boolean; loading: boolean; confirmText: string; title: string; message: string }> = {}) {
  const wrapper = mount(DangerConfirmDialog, {
    props: { open: true, title: '移除成员', message: '确定移除所选成员吗？', confirmText: '移除', loading: false, ...props },
    attachTo: document.body,
  });
  mounted.push(wrapper);
  return wrapper;
}

function part(selector: string): HTMLElement {
  const element = document.body.querySelector<HTMLElement>(selector);
  if (!element) throw new Error(`${selector} not rendered`);
  return element;
}

function buttonNamed(text: string): HTMLButtonElement {
  const button = [...document.body.querySelectorAll<HTMLButtonElement>('button')].find((candidate) => candidate.textContent?.trim() === text);
  if (!button) throw new Error(`no button ${text}`);
  return button;
}

function pressEscape(init: KeyboardEventInit = {}): KeyboardEvent {
  const event = new KeyboardEvent('keydown', { key: 'Escape', cancelable: true, ...init });
  window.dispatchEvent(event);
  return event;
}

describe('DangerConfirmDialog', () => {
  it('renders nothing while closed', () => {
    mountDialog({ open: false });
    expect(document.body.querySelector('.vk-danger-dialog-mask')).toBeNull();
  });

  it('shows title, message and the buttons in order', () => {
    mountDialog();
    expect(part('.vk-danger-dialog-title').textContent).toBe('移除成员');
    expect(part('.vk-danger-dialog-message').textContent).toBe('确定移除所选成员吗？');
    const labels = [...document.body.querySelectorAll('button')].map((button) => button.textContent?.trim());
    expect(labels).toEqual(['关闭', '取消', '移除']);
  });

  it.each([
    { what: 'the mask', click: () => part('.vk-danger-dialog-mask').click() },
    { what: '关闭', click: () => buttonNamed('关闭').click() },
    { what: '取消', click: () => buttonNamed('取消').click() },
  ])('a click on $what emits close, also while loading', ({ click }) => {
    const wrapper = mountDialog({ loading: true });
    click();
    expect(wrapper.emitted('close')).toHaveLength(1);
    expect(wrapper.emitted('confirm')).toBeUndefined();
  });

  it('a click on the card or its text is not a click on the mask', () => {
    const wrapper = mountDialog();
    part('.vk-danger-dialog').click();
    part('.vk-danger-dialog-message').click();
    expect(wrapper.emitted('close')).toBeUndefined();
  });

  it('confirms once per click, and not while loading', async () => {
    const wrapper = mountDialog();
    buttonNamed('移除').click();
    expect(wrapper.emitted('confirm')).toHaveLength(1);
    await wrapper.setProps({ loading: true });
    const busy = buttonNamed('处理中...');
    expect(busy.disabled).toBe(true);
    busy.click();
    expect(wrapper.emitted('confirm')).toHaveLength(1);
  });

  it('an empty confirm text gives an empty confirm button', () => {
    mountDialog({ confirmText: '' });
    expect(part('.vk-danger-dialog-confirm').textContent?.trim()).toBe('');
  });

  it('answers Escape at once when created open, preventing the default', () => {
    const wrapper = mountDialog();
    const event = pressEscape();
    expect(event.defaultPrevented).toBe(true);
    expect(wrapper.emitted('close')).toHaveLength(1);
  });

  it.each([
    { name: 'while loading', props: { loading: true }, init: {} },
    { name: 'during input-method composition', props: {}, init: { isComposing: true } },
    { name: 'when closed', props: { open: false }, init: {} },
  ])('ignores Escape $name', ({ props, init }) => {
    const wrapper = mountDialog(props);
    const event = pressEscape(init);
    expect(event.defaultPrevented).toBe(false);
    expect(wrapper.emitted('close')).toBeUndefined();
  });

  it('listens only while open and stops when removed', async () => {
    const wrapper = mountDialog({ open: false });
    await wrapper.setProps({ open: true });
    pressEscape();
    expect(wrapper.emitted('close')).toHaveLength(1);
    await wrapper.setProps({ open: false });
    pressEscape();
    expect(wrapper.emitted('close')).toHaveLength(1);
    await wrapper.setProps({ open: true });
    const events = wrapper.emitted('close')!;
    wrapper.unmount();
    mounted.splice(mounted.indexOf(wrapper), 1);
    pressEscape();
    expect(events).toHaveLength(1);
  });

  it('shows server text as text', () => {
    mountDialog({ message: '<b onclick="x()">群主</b>' });
    expect(part('.vk-danger-dialog-message').textContent).toBe('<b onclick="x()">群主</b>');
    expect(document.body.querySelector('.vk-danger-dialog-message b')).toBeNull();
  });
});
