import { reactive } from 'vue';
import { asRecord, pickText } from '../config/serverRecordReading';
import type { StorageKvStore } from '../storage/storageKv';
import { StorageKeys } from '../storage/storageKeys';
import { toast } from '../widgets/toast';
import { createLockVerifier, LOCK_HASHING_UNAVAILABLE } from './lockVerifier';

export const DEFAULT_LOCK_NAME = 'Velm User';
export const MAIN_WINDOW_LABEL = 'main';

/** What the home view's lock dialog sends. */
export interface LockScreenRequest {
  password: string;
  hint: string;
}

export interface LockState {
  on: boolean;
  verifier: string;
  hint: string;
  displayName: string;
  avatarUrl: string;
}

/** The windows other than this one; only the main window hides and shows them. */
export interface LockWindowOps {
  currentLabel(): string;
  windowLabels(): Promise<string[]>;
  hide(label: string): Promise<void>;
  show(label: string): Promise<void>;
}

/** The page's attention centre, which shows no sender or preview while the lock is on. */
export interface LockAttention {
  setLocked(locked: boolean): void;
}

export interface LockScreenDeps {
  storage: Pick<StorageKvStore, 'get' | 'set' | 'remove'>;
  /** Absent in the browser build. */
  windows: LockWindowOps | null;
  attention: LockAttention;
}

/** The root view's lock: stored state, the overlay's props and the other windows it hides. */
export function useLockScreen(deps: LockScreenDeps) {
  const state = reactive<LockState>({ on: false, verifier: '', hint: '', displayName: DEFAULT_LOCK_NAME, avatarUrl: '' });
  let hiddenLabels: string[] = [];

  const read = (key: string) => (deps.storage.get(key) ?? '').trim();

  function loadIdentityFromCache(): void {
    state.displayName = DEFAULT_LOCK_NAME;
    state.avatarUrl = '';
    const text = deps.storage.get(StorageKeys.userInfoCache);
    if (!text) return;
    try {
      const record = asRecord(JSON.parse(text));
      state.displayName = pickText(record, ['name', 'nickname', 'username', 'account', 'email']) || DEFAULT_LOCK_NAME;
      state.avatarUrl = pickText(record, ['avatar', 'avatarUrl', 'avatar_url']);
    } catch {
      // An unreadable cache keeps the defaults.
    }
  }

  function saveLockState(): void {
    deps.storage.set(StorageKeys.lockScreenEnabled, state.on ? '1' : '0');
    if (state.verifier !== '') deps.storage.set(StorageKeys.lockScreenPassword, state.verifier);
    else deps.storage.remove(StorageKeys.lockScreenPassword);
    if (state.hint.trim() !== '') deps.storage.set(StorageKeys.lockScreenHint, state.hint.trim());
    else deps.storage.remove(StorageKeys.lockScreenHint);
  }

  async function applyOtherWindows(): Promise<void> {
    const windows = deps.windows;
    if (!windows || windows.currentLabel() !== MAIN_WINDOW_LABEL) return;
    try {
      if (state.on) {
        const own = windows.currentLabel();
        const others = (await windows.windowLabels()).filter((label) => label !== own && !hiddenLabels.includes(label));
        for (const label of others) await windows.hide(label).catch(() => undefined);
        hiddenLabels = [...hiddenLabels, ...others];
        return;
      }
      const present = await windows.windowLabels();
      for (const label of hiddenLabels.filter((name) => present.includes(name))) await windows.show(label).catch(() => undefined);
      hiddenLabels = [];
    } catch {
      // Window operations are best effort.
    }
  }

  function setOn(on: boolean): Promise<void> {
    state.on = on;
    deps.attention.setLocked(on);
    return applyOtherWindows();
  }

  async function loadLockState(): Promise<void> {
    state.verifier = read(StorageKeys.lockScreenPassword);
    state.hint = read(StorageKeys.lockScreenHint);
    loadIdentityFromCache();
    await setOn(read(StorageKeys.lockScreenEnabled) === '1' && state.verifier !== '');
  }

  async function handleLockScreen(request: LockScreenRequest): Promise<void> {
    const password = request.password.trim();
    let verifier = '';
    try {
      verifier = password === '' ? '' : await createLockVerifier(password);
    } catch {
      // The dialog checks the hashing first; should it fail all the same, no lock is taken.
      toast.error(LOCK_HASHING_UNAVAILABLE);
      return;
    }
    state.hint = request.hint.trim();
    state.verifier = verifier;
    await setOn(password !== '');
    saveLockState();
    loadIdentityFromCache();
  }

  /** The overlay replaced a lock password that had been stored in plain text. */
  function handleVerifierReplaced(verifier: string): void {
    state.verifier = verifier;
    saveLockState();
  }

  async function handleUnlocked(): Promise<void> {
    await setOn(false);
    saveLockState();
    toast.success('欢迎回来');
  }

  /** The sign-out from the lock screen; the caller then ends the session. */
  async function handleLockLogout(): Promise<void> {
    await setOn(false);
    saveLockState();
  }

  return { state, loadLockState, loadIdentityFromCache, saveLockState, handleLockScreen, handleVerifierReplaced, handleUnlocked, handleLockLogout };
}
