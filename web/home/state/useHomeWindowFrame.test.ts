import { describe, expect, it, vi } from 'vitest';
import { useHomeWindowFrame } from './useHomeWindowFrame';

describe('the main window moved by a press on a drag region', () => {
  it.each([
    ['the empty strip', '<div class="strip"></div>', '.strip', true],
    ['a text of the strip', '<div class="strip"><span>最近会话</span></div>', 'span', true],
    ['a button in it', '<div class="strip"><button type="button">+</button></div>', 'button', false],
    ['a marked element', '<div class="strip"><div data-no-drag><i></i></div></div>', 'i', false],
  ])('a press on %s moves the window and selects no text: %s', (_, html, selector, moves) => {
    const invoke = vi.fn(async () => null);
    document.body.innerHTML = html;
    const event = new MouseEvent('mousedown', { button: 0, bubbles: true, cancelable: true });
    const { startDrag } = useHomeWindowFrame(invoke, true);
    document.querySelector(selector)!.addEventListener('mousedown', (pressed) => startDrag(pressed as MouseEvent));
    document.querySelector(selector)!.dispatchEvent(event);
    expect(invoke).toHaveBeenCalledTimes(moves ? 1 : 0);
    expect(event.defaultPrevented).toBe(moves);
  });
});
