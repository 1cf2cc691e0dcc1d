import type { InjectionKey } from 'vue';
import { AppSettingsApi } from '../../shell/api/appSettingsApi';
import { app, windowOps, invoke } from '../../shell/bridge';
import { AppConfig } from '../../shell/config/appConfig';
import { detectPlatform } from '../../shell/platform/platform';
import { OssUploadApi } from '../../shell/profile/profileApi';
import { toast } from '../../shell/widgets/toast';
import { openExternalUrl } from './externalLinks';
import type { AboutDeps } from './useAboutPane';

export interface AboutPaneServices extends AboutDeps {
  window: { close(): Promise<unknown>; minimize(): Promise<unknown>; toggleMaximize(): Promise<unknown>; startDragging(): Promise<unknown> };
}

export const ABOUT_SERVICES: InjectionKey<AboutPaneServices> = Symbol('about-services');

/** The clipboard interface when the page has it, else a hidden text area and the copy command. */
export async function writeClipboardText(text: string): Promise<void> {
  if (typeof navigator !== 'undefined' && navigator.clipboard?.writeText) {
    await navigator.clipboard.writeText(text);
    return;
  }
  const area = document.createElement('textarea');
  area.value = text;
  area.setAttribute('readonly', '');
  Object.assign(area.style, { position: 'fixed', top: '0', left: '0', opacity: '0' });
  document.body.appendChild(area);
  try {
    area.select();
    if (!document.execCommand('copy')) throw new Error('copy refused');
  } finally {
    area.remove();
  }
}

export function createPageAboutServices(): AboutPaneServices {
  return {
    platform: detectPlatform(),
    api: AppSettingsApi,
    uploadFile: (file) => OssUploadApi.uploadFile(file),
    appVersion: () => app.getVersion(),
    updateChannel: AppConfig.updateChannel,
    openExternalUrl,
    writeClipboard: writeClipboardText,
    objectUrls: { create: (file) => URL.createObjectURL(file), revoke: (url) => URL.revokeObjectURL(url) },
    random: Math.random,
    toast,
    window: {
      close: () => windowOps.close(),
      minimize: () => windowOps.minimize(),
      toggleMaximize: () => invoke('plugin:window|toggle_maximize'),
      startDragging: () => windowOps.startDragging(),
    },
  };
}
