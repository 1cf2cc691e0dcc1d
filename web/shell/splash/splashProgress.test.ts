import { flushPromises, mount } from '@vue/test-utils';
import { describe, expect, it, vi } from 'vitest';
import StartupSplash from './StartupSplash.vue';
import { splashProgress } from './splashProgress';

const player = vi.hoisted(() => ({ pause: vi.fn(), play: vi.fn(), destroy: vi.fn(), options: [] as { autoplay: boolean }[] }));
vi.mock('lottie-web/build/player/lottie_light', () => ({
  default: {
    loadAnimation: (options: { autoplay: boolean }) => {
      player.options.push(options);
      return player;
    },
  },
}));

describe('splash progress', () => {
  it.each([
    ['正在启动...', 0.16],
    ['正在探测可用线路...', 0.34],
    ['正在重试网络线路...', 0.16],
    ['正在加载基础配置...', 0.68],
    ['正在加载登录配置...', 0.82],
    ['登录状态已过期', 0.94],
    ['探测可用线路 then 加载登录配置', 0.34],
    ['', 0.16],
    [undefined, 0.16],
  ])('%j → %d', (hint, progress) => {
    expect(splashProgress(hint)).toBe(progress);
  });

  it('scales the fill from its left edge rather than resizing it', () => {
    const wrapper = mount(StartupSplash, { props: { hint: '正在探测可用线路...' } });
    expect(wrapper.get('.startup-progress-fill').attributes('style')).toContain('transform: scaleX(0.34)');
    expect(wrapper.get('p').text()).toBe('正在探测可用线路...');
    expect(wrapper.get('.vekta-lottie').attributes('aria-hidden')).toBe('true');
    wrapper.unmount();
  });

  it('shows the default hint', () => {
    expect(mount(StartupSplash).get('p').text()).toBe('正在加载...');
  });

  it('holds the loader animation while a dialog covers the splash and runs it again after', async () => {
    const wrapper = mount(StartupSplash, { props: { paused: true } });
    await flushPromises();
    await vi.dynamicImportSettled();
    expect(player.options.at(-1)?.autoplay).toBe(false);
    await wrapper.setProps({ paused: false });
    expect(player.play).toHaveBeenCalledTimes(1);
    await wrapper.setProps({ paused: true });
    expect(player.pause).toHaveBeenCalledTimes(1);
    wrapper.unmount();
    expect(player.destroy).toHaveBeenCalled();
  });
});
