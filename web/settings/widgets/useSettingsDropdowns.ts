import { ref } from 'vue';

export type SettingsDropdownName =
  | 'friendAllowType'
  | 'momentsVisibleDays'
  | 'fontFamily'
  | 'notificationSound'
  | 'callNotificationSound'
  | 'callMicrophone'
  | 'callCamera'
  | 'recordingMicrophone'
  | 'sendShortcut';

/** Every dropdown sits inside an element of this class; a press outside closes the open one. */
export const DROPDOWN_CLASS = 'vk-dropdown';

/** At most one dropdown is open; a dropdown may ask to be cancelled instead of closed. */
export function useSettingsDropdowns() {
  const openName = ref<SettingsDropdownName | null>(null);
  const cancelHandlers = new Map<SettingsDropdownName, () => void>();

  function isOpen(name: SettingsDropdownName): boolean {
    return openName.value === name;
  }

  function open(name: SettingsDropdownName): void {
    openName.value = name;
  }

  function close(): void {
    openName.value = null;
  }

  /** Closes the open dropdown, or cancels it when it asked for that. */
  function dismiss(): void {
    const name = openName.value;
    if (name === null) return;
    const cancel = cancelHandlers.get(name);
    if (cancel) cancel();
    else close();
  }

  function toggle(name: SettingsDropdownName, disabled = false): void {
    if (disabled) return;
    if (isOpen(name)) dismiss();
    else {
      if (openName.value !== null) dismiss();
      open(name);
    }
  }

  function onCancel(name: SettingsDropdownName, handler: () => void): void {
    cancelHandlers.set(name, handler);
  }

  function handlePointerDown(event: Event): void {
    const target = event.target as Element | null;
    if (target && typeof target.closest === 'function' && target.closest(`.${DROPDOWN_CLASS}`)) return;
    dismiss();
  }

  /** Escape dismisses the open dropdown, and only that: the window or modal around it stays. */
  function handleKeyDown(event: KeyboardEvent): void {
    if (event.key !== 'Escape' || event.isComposing || openName.value === null) return;
    event.preventDefault();
    event.stopPropagation();
    dismiss();
  }

  return { openName, isOpen, open, close, dismiss, toggle, onCancel, handlePointerDown, handleKeyDown };
}

export type SettingsDropdowns = ReturnType<typeof useSettingsDropdowns>;
