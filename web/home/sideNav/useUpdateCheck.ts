import { ref } from 'vue';
import type { UpdateCheckResult } from '../../shell/api/appSettingsApi';
import type { PlatformKind } from '../../shell/platform/platform';
import type { ToastQueue } from '../../shell/widgets/toast';

export const UPDATE_CHECK_EVENT = 'vk:request-update-check';
export const SILENT_UPDATE_CHECK_DELAY_MS = 800;

export interface UpdateCheckDeps {
  platform: PlatformKind;
  checkUpdate(request: { platform: string; version?: string; channel?: string }): Promise<UpdateCheckResult>;
  /** The running version; "" when it cannot be read. */
  readAppVersion(): Promise<string>;
  channel: string;
  toast: Pick<ToastQueue, 'info' | 'warning'>;
  openExternalUrl(url: string): Promise<void>;
}

export function formatVersionLabel(version: string, build: string): string {
  const v = version.trim();
  const b = build.trim();
  if (v !== '' && b !== '') return `${v}(${b})`;
  return v !== '' ? v : b;
}

/** Only web addresses are handed to the system browser as a download page. */
function webAddress(url: string): string | null {
  const text = url.trim();
  try {
    const protocol = new URL(text).protocol;
    return protocol === 'http:' || protocol === 'https:' ? text : null;
  } catch {
    return null;
  }
}

const failureText = (error: unknown) => {
  const text = error instanceof Error ? error.message : typeof error === 'string' ? error : '';
  return text.trim() === '' ? '检查更新失败' : text.trim();
};

/** The side bar's update check and its prompt. */
export function useUpdateCheck(deps: UpdateCheckDeps) {
  const updateChecking = ref(false);
  const updatePromptOpen = ref(false);
  const updateResult = ref<UpdateCheckResult | null>(null);
  const currentVersionLabel = ref('');
  const desktop = deps.platform !== 'web';

  async function checkForUpdate(reportLatest: boolean): Promise<void> {
    if (!desktop || updateChecking.value) return;
    updateChecking.value = true;
    try {
      const version = (await deps.readAppVersion().catch(() => '')).trim();
      const result = await deps.checkUpdate({ platform: deps.platform, ...(version !== '' ? { version } : {}), channel: deps.channel });
      if (!result.hasUpdate) {
        if (reportLatest) deps.toast.info('已是最新版本');
        return;
      }
      currentVersionLabel.value = formatVersionLabel(version, '');
      updateResult.value = result;
      updatePromptOpen.value = true;
    } catch (error) {
      deps.toast.warning(failureText(error));
    } finally {
      updateChecking.value = false;
    }
  }

  function dismissUpdatePrompt(): void {
    if (updateResult.value?.forceUpdate) return;
    updatePromptOpen.value = false;
    updateResult.value = null;
  }

  async function openUpdateUrl(): Promise<void> {
    const result = updateResult.value;
    if (!result) return;
    const url = webAddress(result.updateUrl);
    if (url === null) {
      deps.toast.warning('当前版本暂未提供更新地址');
      return;
    }
    await deps.openExternalUrl(url);
    if (!result.forceUpdate) {
      updatePromptOpen.value = false;
      updateResult.value = null;
    }
  }

  /** The page event asks for a check; detail false keeps an up-to-date answer silent. */
  function handleUpdateCheckEvent(event: Event): void {
    void checkForUpdate((event as CustomEvent).detail !== false);
  }

  return { updateChecking, updatePromptOpen, updateResult, currentVersionLabel, checkForUpdate, dismissUpdatePrompt, openUpdateUrl, handleUpdateCheckEvent };
}

let silentCheckRequested = false;

/** Once per page, on the desktop: a silent check shortly after the main window has shown. */
export function requestSilentUpdateCheck(platform: PlatformKind, target: Pick<Window, 'dispatchEvent'> = window, delayMs = SILENT_UPDATE_CHECK_DELAY_MS): void {
  if (platform === 'web' || silentCheckRequested) return;
  silentCheckRequested = true;
  setTimeout(() => target.dispatchEvent(new CustomEvent(UPDATE_CHECK_EVENT, { detail: false })), Math.max(0, delayMs));
}
