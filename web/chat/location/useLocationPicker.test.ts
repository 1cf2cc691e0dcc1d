// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { LocationCandidate } from './mapService';
import { useLocationPicker, type LocationPickerDeps } from './useLocationPicker';

const here: LocationCandidate = { title: '当前所在地', address: '北京', latitude: 39.9, longitude: 116.4 };
const cafe: LocationCandidate = { title: '咖啡馆', address: '', latitude: 39.91, longitude: 116.41 };
const bund: LocationCandidate = { title: '外滩', address: '上海', latitude: 31.2, longitude: 121.5 };

function deps(overrides: Partial<LocationPickerDeps> = {}): LocationPickerDeps {
  return {
    readCurrentLocation: () => Promise.resolve({ latitude: 39.9, longitude: 116.4 }),
    reverseGeocode: () => Promise.resolve(here),
    searchNearbyPlaces: () => Promise.resolve([{ ...here }, cafe]),
    searchPlaceTips: vi.fn(() => Promise.resolve([bund])),
    hasSystemSettings: () => true,
    ...overrides,
  };
}

describe('location picker', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it.each([
    ['a position found', () => Promise.resolve({ latitude: 31.2, longitude: 121.5 })],
    ['a refused position', () => Promise.reject(new Error('需要位置权限'))],
  ])('%s for an earlier opening leaves the new opening as its own locate made it', async (_name, earlierAnswer) => {
    let answerEarlier: () => void = () => undefined;
    let calls = 0;
    const readCurrentLocation = () => {
      calls += 1;
      if (calls > 1) return Promise.resolve({ latitude: 39.9, longitude: 116.4 });
      return new Promise<{ latitude: number; longitude: number }>((resolve, reject) => {
        answerEarlier = () => void earlierAnswer().then(resolve, reject);
      });
    };
    const picker = useLocationPicker(deps({ readCurrentLocation, reverseGeocode: (latitude) => Promise.resolve(latitude > 35 ? here : bund) }));
    const earlier = picker.openFirstLoad();
    picker.reset();
    await picker.openFirstLoad();
    answerEarlier();
    await earlier;
    expect(picker.shownList.value.map((place) => place.title)).toEqual(['当前所在地', '咖啡馆']);
    expect(picker.selected.value).toEqual(here);
    expect([picker.message.value, picker.locating.value, picker.firstLoad.value]).toEqual(['', false, false]);
  });

  it('a locate still running when the new opening starts does not end its locating', async () => {
    const pending: (() => void)[] = [];
    const readCurrentLocation = () =>
      new Promise<{ latitude: number; longitude: number }>((resolve) => void pending.push(() => resolve({ latitude: 39.9, longitude: 116.4 })));
    const picker = useLocationPicker(deps({ readCurrentLocation }));
    const earlier = picker.openFirstLoad();
    picker.reset();
    const second = picker.openFirstLoad();
    const [answerEarlier, answerSecond] = pending as [() => void, () => void];
    answerEarlier();
    await earlier;
    expect([picker.locating.value, picker.firstLoad.value]).toEqual([true, true]);
    answerSecond();
    await second;
    expect([picker.locating.value, picker.firstLoad.value]).toEqual([false, false]);
  });

  it('lists the place here once, ahead of the nearby places, and selects it', async () => {
    const picker = useLocationPicker(deps());
    await picker.openFirstLoad();
    expect(picker.shownList.value.map((place) => place.title)).toEqual(['当前所在地', '咖啡馆']);
    expect(picker.selected.value).toEqual(here);
  });

  it('debounces typing into one search and returns to the nearby list when cleared', async () => {
    const d = deps();
    const picker = useLocationPicker(d);
    await picker.openFirstLoad();
    picker.select(cafe);
    for (const text of ['外', '外滩', '外滩 ']) picker.setSearchText(text);
    await vi.advanceTimersByTimeAsync(259);
    expect(d.searchPlaceTips).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(d.searchPlaceTips).toHaveBeenCalledTimes(1);
    expect(picker.selected.value).toEqual(bund);
    picker.setSearchText('');
    await vi.advanceTimersByTimeAsync(260);
    expect(picker.shownList.value).toHaveLength(2);
    expect(picker.selected.value).toEqual(here);
  });

  it('a failed search clears the selection and shows the service text', async () => {
    const picker = useLocationPicker(deps({ searchPlaceTips: () => Promise.reject(new Error('DAILY_QUERY_OVER_LIMIT')) }));
    await picker.openFirstLoad();
    picker.setSearchText('x');
    await vi.advanceTimersByTimeAsync(260);
    expect(picker.selected.value).toBeNull();
    expect(picker.message.value).toBe('DAILY_QUERY_OVER_LIMIT');
  });

  it('a refused position empties the list and offers the system settings', async () => {
    const picker = useLocationPicker(deps({ readCurrentLocation: () => Promise.reject(new Error('需要位置权限，请在系统设置中允许')) }));
    await picker.openFirstLoad();
    expect(picker.shownList.value).toEqual([]);
    expect(picker.showSettingsButton.value).toBe(true);
    expect(picker.firstLoad.value).toBe(false);
  });
});
