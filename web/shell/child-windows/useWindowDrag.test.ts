import { describe, expect, it, vi } from 'vitest';
import { dragWindowOnPress } from './useWindowDrag';

/** A box 200 × 100 inside holding a text and a button; with `scrolling`, its content is taller and wider. */
function box(scrolling: boolean): HTMLElement {
  const element = document.createElement('div');
  element.innerHTML = '<span class="text">说明</span><button type="button">打开</button>';
  element.style.overflowX = element.style.overflowY = scrolling ? 'auto' : 'visible';
  const sizes = { clientWidth: 200, clientHeight: 100, scrollWidth: scrolling ? 400 : 200, scrollHeight: scrolling ? 500 : 100 };
  for (const [name, value] of Object.entries(sizes)) Object.defineProperty(element, name, { value });
  document.body.append(element);
  return element;
}

function press(target: Element, offsetX: number, offsetY: number, button = 0): MouseEvent {
  const event = new MouseEvent('mousedown', { button, bubbles: true, cancelable: true });
  Object.defineProperties(event, { offsetX: { value: offsetX }, offsetY: { value: offsetY }, target: { value: target } });
  return event;
}

describe('moving the window by a press', () => {
  it.each([
    ['the background of a scrolling box', true, true, (target: HTMLElement) => press(target, 50, 50)],
    ['a text inside', true, true, (target: HTMLElement) => press(target.querySelector('.text')!, 3, 3)],
    ['the vertical scroll bar drawn over the box', false, true, (target: HTMLElement) => press(target, 190, 50)],
    ['a classic vertical scroll bar beside the box', false, true, (target: HTMLElement) => press(target, 205, 50)],
    ['the horizontal scroll bar', false, true, (target: HTMLElement) => press(target, 50, 92)],
    ['the right edge of a box that does not scroll', true, false, (target: HTMLElement) => press(target, 195, 95)],
    ['a button', false, true, (target: HTMLElement) => press(target.querySelector('button')!, 3, 3)],
    ['a marked element', false, true, (target: HTMLElement) => press(target.querySelector('.text')!, 3, 3), '.text'],
    ['the secondary button', false, true, (target: HTMLElement) => press(target, 50, 50, 2)],
  ])('a press on %s moves the window, and then starts no text selection: %s', (_, moves, scrolling, pressOn, extra = '.none') => {
    const start = vi.fn(async () => null);
    const target = box(scrolling);
    const event = pressOn(target);
    dragWindowOnPress(start, true, extra)(event);
    expect(start).toHaveBeenCalledTimes(moves ? 1 : 0);
    expect(event.defaultPrevented).toBe(moves);
    target.remove();
  });

  it('does nothing outside the desktop shell', () => {
    const start = vi.fn(async () => null);
    dragWindowOnPress(start, false, '.none')(press(box(false), 50, 50));
    expect(start).not.toHaveBeenCalled();
  });
});
