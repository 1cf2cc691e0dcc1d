import { afterEach, describe, expect, it, vi } from 'vitest';
import { callControlsKit } from '../../test-support/callControlsKit';
import { formatCallTimer } from './callTimer';
import { C2C_VOICE_BANNER_SIZE, clampBannerPosition } from './voiceBarGeometry';

afterEach(() => vi.useRealTimers());

describe('voice bars and timer', () => {
  it('counts the connected time of a one-to-one voice call and resets when it ends', async () => {
    vi.useFakeTimers();
    const { controls, session, kit } = callControlsKit();
    Object.assign(session, { visible: true, phase: 'connected', callType: 'audio', conversationType: 'c2c' });
    await kit.ctx.nextTick();
    expect(controls.timerText.value).toBe('00:00');
    vi.advanceTimersByTime(65_000);
    expect(controls.timerText.value).toBe('01:05');
    Object.assign(session, { visible: false, phase: 'idle' });
    await kit.ctx.nextTick();
    expect(controls.timerText.value).toBe('00:00');
    expect(formatCallTimer(6000)).toBe('100:00');
  });

  it('keeps a bar inside a narrow window', () => {
    expect(clampBannerPosition({ x: 200, y: 900 }, C2C_VOICE_BANNER_SIZE, { width: 380, height: 800 })).toEqual({ x: 12, y: 656 });
  });
});
