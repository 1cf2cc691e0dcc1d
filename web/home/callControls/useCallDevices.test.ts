import { afterEach, describe, expect, it, vi } from 'vitest';
import { alignedPreference } from '../../calls/media/callDevices';
import { homeKit } from '../../test-support/homeKit';
import { useCallDevices } from './useCallDevices';

let dispose: (() => void) | null = null;
afterEach(() => {
  dispose?.();
  dispose = null;
});

describe('device catalogs', () => {
  it.each([
    { name: 'a listed choice stays', preference: 'usb', list: [{ deviceId: 'usb', label: 'USB' }], expected: 'usb' },
    { name: 'an unlisted choice goes', preference: 'gone', list: [{ deviceId: 'usb', label: 'USB' }], expected: '' },
    { name: 'a list without real ids proves nothing', preference: 'usb', list: [], expected: 'usb' },
  ])('$name', ({ preference, list, expected }) => {
    expect(alignedPreference(preference, list)).toBe(expected);
  });

  it('a refresh stores the catalog, drops a camera no longer listed and announces it', async () => {
    const kit = homeKit({ storage: { call_preferred_camera_id: 'gone', call_preferred_microphone_id: 'mic' } });
    dispose = kit.dispose;
    vi.mocked(kit.neighbours.calls.listAvailableDeviceCatalog).mockResolvedValue({
      microphones: [{ deviceId: 'mic', label: 'Mic' }],
      cameras: [{ deviceId: 'cam', label: 'Cam' }],
      defaultMicrophoneId: 'mic',
      defaultCameraId: 'cam',
      refreshedAt: 5,
    });
    const announced: unknown[] = [];
    window.addEventListener('vk:call-device-catalog-updated', (event) => announced.push((event as CustomEvent).detail));
    const devices = useCallDevices(kit.ctx, { ensurePermission: async () => undefined, mediaDevices: () => undefined, emitShellEvent: null, page: window, now: () => 9 });
    await devices.refreshCallDeviceCatalog();
    expect(kit.storage.get('call_preferred_camera_id')).toBeNull();
    expect(kit.storage.get('call_preferred_microphone_id')).toBe('mic');
    expect(announced).toHaveLength(1);
    expect(kit.neighbours.calls.syncPreferredDevices).toHaveBeenCalled();
  });
});
