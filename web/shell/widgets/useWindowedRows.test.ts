import { afterEach, describe, expect, it, vi } from 'vitest';
import { defineComponent, h, nextTick, ref } from 'vue';
import { mount } from '@vue/test-utils';
import { useWindowedRows } from './useWindowedRows';
import { stubResizeObserver } from '../testing/stubResizeObserver';

const PITCH_PX = 40;
const ROWS = Array.from({ length: 200 }, (_, index) => `row ${index}`);

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

/** A list of 200 rows in a box of `heightPx`; `observed` calls the size observer as a laid-out page would. */
function mountedList(heightPx: number, overscanRows?: number, scrollTopPx = 0) {
  const observer = stubResizeObserver();
  const reads = { height: 0, top: 0 };
  vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockImplementation(() => {
    reads.height += 1;
    return heightPx;
  });
  vi.spyOn(HTMLElement.prototype, 'scrollTop', 'get').mockImplementation(() => {
    reads.top += 1;
    return scrollTopPx;
  });
  const Host = defineComponent({
    setup() {
      const box = ref<HTMLElement | null>(null);
      const windowed = useWindowedRows(() => ROWS, PITCH_PX, box, undefined, overscanRows);
      return () => h('div', { ref: box }, windowed.visible.value.map((row) => h('p', { key: row }, row)));
    },
  });
  const wrapper = mount(Host);
  return {
    reads,
    rendered: () => wrapper.findAll('p').length,
    observed: async () => {
      await nextTick();
      observer.report();
      await nextTick();
    },
  };
}

describe('useWindowedRows', () => {
  it('reads no offsets of a new scroll box while it mounts, and renders for its height once the page has laid it out', async () => {
    const list = mountedList(400);
    await nextTick();
    // Each such read would lay out the whole page in the middle of the update that adds the box.
    expect(list.reads).toEqual({ height: 0, top: 0 });
    const beforeMeasure = list.rendered();
    await list.observed();
    expect(list.reads.height).toBe(1);
    // 400 px shows 10 rows of 40 px, with the rows kept ready around them.
    expect(list.rendered()).toBe(26);
    expect(list.rendered()).not.toBe(beforeMeasure);
  });

  // The view of 400 px holds 10 rows.
  it.each([
    { overscanRows: undefined, scrolledRows: 0, rendered: 26 },
    { overscanRows: 4, scrolledRows: 0, rendered: 18 },
    { overscanRows: 4, scrolledRows: 50, rendered: 18 },
    { overscanRows: 4, scrolledRows: 195, rendered: 9 },
  ])('keeps $overscanRows rows ready around the view scrolled down $scrolledRows rows: $rendered rendered', async ({ overscanRows, scrolledRows, rendered }) => {
    const list = mountedList(400, overscanRows, scrolledRows * PITCH_PX);
    await list.observed();
    expect(list.rendered()).toBe(rendered);
  });
});
