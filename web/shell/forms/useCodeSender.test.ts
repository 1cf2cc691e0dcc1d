import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { mount } from '@vue/test-utils';
import { defineComponent } from 'vue';
import { toast } from '../widgets/toast';
import { useCodeSender, type CodeSender } from './useCodeSender';

function mountSender(countdown: boolean): CodeSender {
  let sender: CodeSender | null = null;
  mount(
    defineComponent({
      setup() {
        sender = useCodeSender('发送失败', { countdown });
        return () => null;
      },
    }),
  );
  return sender!;
}

function toastTexts(): string[] {
  return toast.state.items.map((item) => `${item.kind}:${item.message}`);
}

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  for (const item of [...toast.state.items]) toast.remove(item.id);
  vi.useRealTimers();
});

describe('useCodeSender', () => {
  it.each([
    [true, 60],
    [false, 0],
  ])('with the countdown %s, a sent code shows the server text and waits %i s before the next', async (countdown, seconds) => {
    const sender = mountSender(countdown);
    const request = vi.fn(async () => '验证码发送成功');
    await sender.send(request);
    expect(toastTexts()).toEqual(['success:验证码发送成功']);
    expect(sender.countdown.seconds.value).toBe(seconds);
    expect(sender.busy.value).toBe(countdown);
    await sender.send(request);
    expect(request).toHaveBeenCalledTimes(countdown ? 1 : 2);
  });

  it('asks once while a request is out, and a failure shows its message or the fallback without a countdown', async () => {
    const sender = mountSender(true);
    let fail: (error: unknown) => void = () => undefined;
    const request = vi.fn(() => new Promise<string>((_, reject) => (fail = reject)));
    const first = sender.send(request);
    await sender.send(request);
    expect(request).toHaveBeenCalledTimes(1);
    expect(sender.sending.value).toBe(true);
    fail(new Error('手机号已注册'));
    await first;
    await sender.send(async () => Promise.reject({}));
    expect(toastTexts()).toEqual(['error:手机号已注册', 'error:发送失败']);
    expect(sender.sending.value).toBe(false);
    expect(sender.countdown.seconds.value).toBe(0);
  });
});
