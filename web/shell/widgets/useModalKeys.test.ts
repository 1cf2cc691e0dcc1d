import { afterEach, describe, expect, it } from 'vitest';
import { defineComponent, h, nextTick, ref, type Ref } from 'vue';
import { mount, type VueWrapper } from '@vue/test-utils';
import { useModalKeys } from './useModalKeys';

interface Dialog {
  open: Ref<boolean>;
  wrapper: VueWrapper;
}

const mounted: VueWrapper[] = [];
afterEach(() => {
  for (const wrapper of mounted.splice(0)) wrapper.unmount();
});

/** A dialog that closes itself on Escape, as the application's dialogs do. */
function dialog(openAtStart = true): Dialog {
  const open = ref(openAtStart);
  const wrapper = mount(
    defineComponent({
      setup() {
        useModalKeys(open, () => (open.value = false));
        return () => h('div');
      },
    }),
  );
  mounted.push(wrapper);
  return { open, wrapper };
}

function pressEscape(): KeyboardEvent {
  const event = new KeyboardEvent('keydown', { key: 'Escape', cancelable: true });
  window.dispatchEvent(event);
  return event;
}

describe('useModalKeys', () => {
  it('lets one Escape close only the topmost of two stacked dialogs, and the next one the dialog beneath', async () => {
    const find = dialog();
    const request = dialog();
    const first = pressEscape();
    expect([find.open.value, request.open.value]).toEqual([true, false]);
    expect(first.defaultPrevented).toBe(true);
    await nextTick();
    pressEscape();
    expect([find.open.value, request.open.value]).toEqual([false, false]);
  });

  it('gives Escape back to the dialog beneath once the one above closes or goes away', async () => {
    const find = dialog();
    const request = dialog();
    const reject = dialog(false);
    reject.open.value = true;
    await nextTick();
    reject.open.value = false;
    await nextTick();
    request.wrapper.unmount();
    mounted.splice(mounted.indexOf(request.wrapper), 1);
    pressEscape();
    expect(find.open.value).toBe(false);
  });

  it.each([
    ['during a composition', { isComposing: true }],
    ['already handled by a layer above', { handled: true }],
  ])('leaves an Escape %s alone', (_case, { isComposing = false, handled = false }: { isComposing?: boolean; handled?: boolean }) => {
    const only = dialog();
    const event = new KeyboardEvent('keydown', { key: 'Escape', cancelable: true, isComposing });
    if (handled) event.preventDefault();
    window.dispatchEvent(event);
    expect(only.open.value).toBe(true);
  });
});
