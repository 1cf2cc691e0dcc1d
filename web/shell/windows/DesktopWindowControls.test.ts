import { describe, expect, it, vi } from 'vitest';
import { defineComponent, h } from 'vue';
import { flushPromises, mount } from '@vue/test-utils';
import DesktopWindowControls from './DesktopWindowControls.vue';
import { useWindowMaximized, type WindowStateShell } from './useWindowMaximized';

/** The controls as a window's page shows them, following the window's maximised state. */
function controlsFollowing(shell: WindowStateShell) {
  return mount(
    defineComponent({
      setup() {
        const { maximized } = useWindowMaximized(shell);
        return () => h(DesktopWindowControls, { maximized: maximized.value });
      },
    }),
  );
}

function glyph(wrapper: ReturnType<typeof mount>): string {
  return wrapper.get('[aria-label="toggle maximize"] svg').classes().find((name) => name.endsWith('-glyph')) ?? '';
}

describe('DesktopWindowControls', () => {
  it('shows minimize, maximize and close by default, with their labels and tooltips', () => {
    const wrapper = mount(DesktopWindowControls);
    expect(wrapper.classes()).toEqual(['desktop-window-controls', 'full']);
    const buttons = wrapper.findAll('button.desktop-window-control');
    // The page draws the tooltips: a native one (a title) stays up over the close prompt while the pointer rests.
    expect(buttons.map((button) => [button.attributes('aria-label'), button.attributes('data-tooltip'), button.attributes('title')])).toEqual([
      ['minimize', '最小化', undefined],
      ['toggle maximize', '最大化或还原', undefined],
      ['close', '关闭', undefined],
    ]);
    expect(buttons[2]!.classes()).toContain('close');
    expect(buttons.map((button) => button.find('svg').attributes('width'))).toEqual(['14', '12', '14']);
  });

  it.each([
    { label: 'minimize', event: 'minimize' },
    { label: 'toggle maximize', event: 'toggle-maximize' },
    { label: 'close', event: 'close' },
  ])('a click on $label emits $event once and nothing else', async ({ label, event }) => {
    const wrapper = mount(DesktopWindowControls);
    await wrapper.get(`[aria-label="${label}"]`).trigger('click');
    expect(Object.keys(wrapper.emitted())).toContain(event);
    expect(wrapper.emitted(event)).toHaveLength(1);
    const ours = ['minimize', 'toggle-maximize', 'close'].filter((name) => wrapper.emitted(name));
    expect(ours).toEqual([event]);
  });

  it('shows the close button alone for any other variant, and it still closes', async () => {
    const wrapper = mount(DesktopWindowControls, { props: { variant: 'close-only' } });
    expect(wrapper.classes()).toContain('close-only');
    const buttons = wrapper.findAll('button');
    expect(buttons.map((button) => button.attributes('aria-label'))).toEqual(['close']);
    await buttons[0]!.trigger('click');
    expect(wrapper.emitted('close')).toHaveLength(1);
  });

  it('keeps a press on a button from reaching a drag region around it', async () => {
    const startDrag = vi.fn();
    const wrapper = mount({
      components: { DesktopWindowControls },
      template: '<div class="title-bar" @mousedown="startDrag" @pointerdown="startDrag"><DesktopWindowControls /></div>',
      methods: { startDrag },
    });
    await wrapper.get('[aria-label="close"]').trigger('pointerdown');
    await wrapper.get('[aria-label="close"]').trigger('mousedown');
    expect(startDrag).not.toHaveBeenCalled();
    await wrapper.get('.title-bar').trigger('mousedown');
    expect(startDrag).toHaveBeenCalledTimes(1);
  });

  it('shows the restore glyph while the window is maximised, following each change the window reports', async () => {
    let maximized = false;
    let resized: () => void = () => undefined;
    const shell: WindowStateShell = {
      isMaximized: async () => maximized,
      onResized: async (handler) => {
        resized = handler;
        return () => undefined;
      },
    };
    const wrapper = controlsFollowing(shell);
    await flushPromises();
    expect(glyph(wrapper)).toBe('maximize-glyph');
    maximized = true;
    resized();
    await flushPromises();
    expect(glyph(wrapper)).toBe('restore-glyph');
    maximized = false;
    resized();
    await flushPromises();
    expect(glyph(wrapper)).toBe('maximize-glyph');
  });

  it('keeps the answer to the latest question when two answers cross', async () => {
    const answers: ((value: boolean) => void)[] = [];
    let resized: () => void = () => undefined;
    const shell: WindowStateShell = {
      isMaximized: () => new Promise<boolean>((done) => answers.push(done)),
      onResized: async (handler) => {
        resized = handler;
        return () => undefined;
      },
    };
    const wrapper = controlsFollowing(shell);
    await flushPromises();
    resized();
    answers[1]!(true);
    answers[0]!(false);
    await flushPromises();
    expect(glyph(wrapper)).toBe('restore-glyph');
  });
});
