import { describe, expect, it, vi } from 'vitest';
import { createPageSettingsNeighbours } from './settingsNeighbours';

const catalog = { microphones: [{ deviceId: 'mic-1', label: '内置麦克风' }], cameras: [], refreshedAt: 1 };
const listAvailableDeviceCatalog = vi.fn(async () => catalog);
vi.mock('../../calls', () => ({ callService: { listAvailableDeviceCatalog } }));

describe('the settings pane of the browser build, inside the main page', () => {
  it('reads the call devices through the page call service', async () => {
    const { callEngine } = createPageSettingsNeighbours();
    await expect(callEngine?.listAvailableDeviceCatalog()).resolves.toEqual(catalog);
    expect(listAvailableDeviceCatalog).toHaveBeenCalledTimes(1);
  });
});
