import { describe, expect, it, vi } from 'vitest';
import { createCallMediaChecks, type MediaPermissionAnswer } from './callMediaChecks';

function checks(answers: { camera?: MediaPermissionAnswer | Error; microphone?: MediaPermissionAnswer | Error } = {}, devices: { camera?: boolean; microphone?: boolean } = {}) {
  const toasts: string[] = [];
  const steps: [string, Record<string, unknown> | undefined][] = [];
  const check = createCallMediaChecks({
    requestMediaPermission: vi.fn(async (kind: 'camera' | 'microphone') => {
      const answer = answers[kind] ?? { granted: true };
      if (answer instanceof Error) throw answer;
      return answer;
    }),
    calls: { hasAvailableLocalDevice: vi.fn(async (kind: 'camera' | 'microphone') => devices[kind] ?? true) },
    toast: { error: (text: string) => void toasts.push(text) },
    logCallUiStep: (step, fields) => void steps.push([step, fields]),
  });
  return { check, toasts, steps };
}

describe('the checks before a call', () => {
  it.each([
    { name: 'a refused camera, in its own words', media: 'video' as const, answers: { camera: { granted: false, message: '系统拒绝' } }, devices: {}, toast: '系统拒绝' },
    { name: 'a refused microphone without words', media: 'audio' as const, answers: { microphone: { granted: false } }, devices: {}, toast: '需要麦克风权限' },
    { name: 'a failing camera request', media: 'video' as const, answers: { camera: new Error('') }, devices: {}, toast: '需要摄像头权限' },
    { name: 'no microphone', media: 'audio' as const, answers: {}, devices: { microphone: false }, toast: '未检测到可用麦克风设备，无法发起语音通话' },
    { name: 'no camera for video', media: 'video' as const, answers: {}, devices: { camera: false }, toast: '未检测到可用摄像头设备，无法发起语音通话' },
  ])('stop at $name', async ({ media, answers, devices, toast }) => {
    const { check, toasts } = checks(answers, devices);
    expect(await check(media, '发起语音通话')).toBe(false);
    expect(toasts).toEqual([toast]);
  });

  it('an audio call asks no camera, and only named steps are logged', async () => {
    const { check, toasts, steps } = checks({ camera: { granted: false } });
    expect(await check('audio', '发起语音通话', { microphone: 'MIC_STEP' })).toBe(true);
    expect(toasts).toEqual([]);
    expect(steps).toEqual([['MIC_STEP', { granted: true, message: '' }]]);
  });
});
