import { computed, ref } from 'vue';
import { sameLocation, type LocationCandidate } from './mapService';
import { thrownTextOr } from '../../shell/errorText';

export const LOCATION_SEARCH_DEBOUNCE_MS = 260;
const SETTINGS_HINT_WORDS = ['权限', '系统设置', '隐私', '安全性', '检查系统'];

export interface LocationPickerDeps {
  readCurrentLocation: () => Promise<{ latitude: number; longitude: number }>;
  reverseGeocode: (latitude: number, longitude: number) => Promise<LocationCandidate>;
  searchNearbyPlaces: (latitude: number, longitude: number) => Promise<LocationCandidate[]>;
  searchPlaceTips: (keyword: string) => Promise<LocationCandidate[]>;
  /** The platform offers a privacy settings page (Windows or macOS in the desktop shell). */
  hasSystemSettings: () => boolean;
}

/** The state of the location picker: locating, the nearby list, searching and the selection. */
export function useLocationPicker(deps: LocationPickerDeps) {
  const searchText = ref('');
  const locating = ref(false);
  const firstLoad = ref(false);
  const searching = ref(false);
  const message = ref('');
  const nearby = ref<LocationCandidate[]>([]);
  const results = ref<LocationCandidate[]>([]);
  const selected = ref<LocationCandidate | null>(null);
  let debounce: ReturnType<typeof setTimeout> | null = null;
  // Each opening and closing starts a new one; answers of an earlier one change nothing.
  let opening = 0;

  const hasSearchText = computed(() => searchText.value.trim() !== '');
  const shownList = computed(() => (hasSearchText.value ? results.value : nearby.value));
  const showSettingsButton = computed(() => deps.hasSystemSettings() && SETTINGS_HINT_WORDS.some((word) => message.value.includes(word)));

  function reselect(list: LocationCandidate[]): void {
    if (list.length === 0) {
      selected.value = null;
      return;
    }
    const current = selected.value;
    selected.value = (current && list.find((candidate) => sameLocation(candidate, current))) ?? list[0]!;
  }

  function clearTimer(): void {
    if (debounce !== null) clearTimeout(debounce);
    debounce = null;
  }

  function reset(): void {
    opening += 1;
    clearTimer();
    searchText.value = '';
    locating.value = false;
    firstLoad.value = false;
    searching.value = false;
    message.value = '';
    nearby.value = [];
    results.value = [];
    selected.value = null;
  }

  async function locate(): Promise<void> {
    const mine = opening;
    const current = () => mine === opening;
    locating.value = true;
    message.value = '';
    try {
      const { latitude, longitude } = await deps.readCurrentLocation();
      const [here, around] = await Promise.all([deps.reverseGeocode(latitude, longitude), deps.searchNearbyPlaces(latitude, longitude)]);
      if (!current()) return;
      nearby.value = [here, ...around.filter((candidate) => !sameLocation(candidate, here))];
      if (!hasSearchText.value) reselect(nearby.value);
    } catch (error) {
      if (!current()) return;
      nearby.value = [];
      if (!hasSearchText.value) selected.value = null;
      message.value = thrownTextOr(error, '当前位置定位失败');
    } finally {
      if (current()) locating.value = false;
    }
  }

  async function openFirstLoad(): Promise<void> {
    reset();
    const mine = opening;
    firstLoad.value = true;
    try {
      await locate();
    } finally {
      if (mine === opening) firstLoad.value = false;
    }
  }

  async function runSearch(): Promise<void> {
    const keyword = searchText.value.trim();
    if (keyword === '') {
      results.value = [];
      reselect(nearby.value);
      return;
    }
    const mine = opening;
    searching.value = true;
    try {
      const found = await deps.searchPlaceTips(keyword);
      if (mine !== opening) return;
      results.value = found;
      reselect(results.value);
    } catch (error) {
      if (mine !== opening) return;
      results.value = [];
      selected.value = null;
      message.value = thrownTextOr(error, '地点搜索失败');
    } finally {
      if (mine === opening) searching.value = false;
    }
  }

  function setSearchText(text: string): void {
    searchText.value = text;
    message.value = '';
    clearTimer();
    debounce = setTimeout(() => {
      debounce = null;
      void runSearch();
    }, LOCATION_SEARCH_DEBOUNCE_MS);
  }

  function select(candidate: LocationCandidate): void {
    selected.value = candidate;
  }

  return {
    searchText,
    locating,
    firstLoad,
    searching,
    message,
    shownList,
    hasSearchText,
    selected,
    showSettingsButton,
    openFirstLoad,
    locate,
    setSearchText,
    select,
    reset,
    dispose: clearTimer,
  };
}
