import { afterEach, describe, expect, it, vi } from 'vitest';
import { defineComponent, h, ref } from 'vue';
import { mount } from '@vue/test-utils';
import { SIDEBAR_FLOATS_BELOW_PX, useGroupSidebarFit } from './useGroupSidebarFit';
import { stubResizeObserver } from '../../shell/testing/stubResizeObserver';

const NARROW = SIDEBAR_FLOATS_BELOW_PX - 1;
const WIDE = SIDEBAR_FLOATS_BELOW_PX;

/** A workspace whose width the test sets; `resize` reports a new width as the browser would. */
function mountedAt(startWidth: number) {
  let width = startWidth;
  const observer = stubResizeObserver();
  const onNarrowed = vi.fn();
  let floats: () => boolean = () => false;
  const Host = defineComponent({
    setup() {
      const element = ref<HTMLElement | null>(null);
      const fit = useGroupSidebarFit(element, onNarrowed);
      floats = () => fit.floats.value;
      return () => h('section', { ref: element });
    },
  });
  const widthReads = vi.spyOn(HTMLElement.prototype, 'clientWidth', 'get').mockImplementation(() => width);
  const wrapper = mount(Host);
  const widthReadsInMount = widthReads.mock.calls.length;
  // The first report of an observer, once the page is laid out.
  observer.report();
  return {
    wrapper,
    widthReadsInMount,
    onNarrowed,
    floats: () => floats(),
    resize(next: number) {
      width = next;
      observer.report();
    },
  };
}

describe('whether the group side panel fits beside the messages', () => {
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  it.each([
    { case: 'wide all along', widths: [WIDE, WIDE + 200], floats: false, narrowed: 0 },
    { case: 'narrow from the start', widths: [NARROW], floats: true, narrowed: 1 },
    { case: 'narrowed by a resize', widths: [WIDE, NARROW], floats: true, narrowed: 1 },
    { case: 'narrower still', widths: [NARROW, NARROW - 100, NARROW - 200], floats: true, narrowed: 1 },
    { case: 'widened again', widths: [NARROW, WIDE], floats: false, narrowed: 1 },
    { case: 'narrowed twice', widths: [NARROW, WIDE, NARROW], floats: true, narrowed: 2 },
    { case: 'not laid out', widths: [0], floats: false, narrowed: 0 },
    { case: 'hidden while narrow', widths: [NARROW, 0], floats: true, narrowed: 1 },
  ])('$case', ({ widths, floats, narrowed }) => {
    const [first, ...rest] = widths as [number, ...number[]];
    const workspace = mountedAt(first);
    for (const width of rest) workspace.resize(width);
    expect(workspace.floats()).toBe(floats);
    expect(workspace.onNarrowed).toHaveBeenCalledTimes(narrowed);
    workspace.wrapper.unmount();
  });

  it('leaves the width to the first layout instead of reading it in the mount', () => {
    const workspace = mountedAt(NARROW);
    expect(workspace.widthReadsInMount).toBe(0);
    expect(workspace.floats()).toBe(true);
    workspace.wrapper.unmount();
  });

  it('stops watching the workspace once unmounted', () => {
    const workspace = mountedAt(WIDE);
    workspace.wrapper.unmount();
    workspace.resize(NARROW);
    expect(workspace.onNarrowed).not.toHaveBeenCalled();
  });
});
