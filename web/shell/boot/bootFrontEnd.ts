import { createApp } from 'vue';
import { configureImService } from '../../chat-service';
import App from '../root/App.vue';
import { setUnauthorizedHandler } from '../api/apiClient';
import { ImRuntimeConfig } from '../config/imRuntimeConfig';
import { invokeNative } from '../native/invokeNative';
import { detectPlatform } from '../platform/platform';
import { RuntimeConfig } from '../config/runtimeConfig';
import { hydrateStorageKv, StorageKv } from '../storage/storageKv';
import { warnOnStorageWriteFailures } from '../storage/storageWriteWarnings';
import { toast } from '../widgets/toast';
import { applyPopupWindowFrame } from './windowFrame';
import { ensureWasmModuleMemory } from './wasmModuleMemory';
import { markBackdropFilterSupport } from '../theme/backdropFilters';
import { placeScrollbarHandlesByScript } from '../theme/scrollbarHandles';
import { startBodyBackdrop } from '../theme/bodyBackdrop';
import { watchDialogBackdrop } from '../theme/dialogBackdrop';

export function installPageWideSettings(): void {
  ensureWasmModuleMemory();
  setUnauthorizedHandler(() => window.dispatchEvent(new Event('vk:unauthorized')));
  markBackdropFilterSupport();
  placeScrollbarHandlesByScript();
  startBodyBackdrop();
  watchDialogBackdrop();
}

const pageShell = { invoke: invokeNative, platform: detectPlatform };

/**
 * The page's chat service reads its app id from the chat bootstrap configuration. With the
 * stand-in SDK (VITE_VELM_CHAT_SDK=stand-in, replaced at build time) the same answer names the
 * stand-in cloud; the SDK reads the address when it makes its instance, which every chat init
 * does right after reading the app id.
 */
export async function configureChatService(): Promise<void> {
  if (import.meta.env.VITE_VELM_CHAT_SDK !== 'stand-in') {
    configureImService({ readAppId: () => ImRuntimeConfig.config.imSdkAppId, shell: pageShell });
    return;
  }
  const { setCloudAddress } = await import('../../../stand-ins/sdk/index');
  configureImService({
    readAppId: () => {
      const { imSdkAppId, cloudUrl } = ImRuntimeConfig.config;
      if (cloudUrl !== '') setCloudAddress(cloudUrl);
      return imSdkAppId;
    },
    shell: pageShell,
  });
}

export async function bootFrontEnd(): Promise<void> {
  warnOnStorageWriteFailures(StorageKv, (text) => toast.warning(text, { durationMs: 5000 }));
  await hydrateStorageKv();
  // Without the runtime configuration the window stays empty; the error is left to the console.
  await RuntimeConfig.init();
  await configureChatService();
  await applyPopupWindowFrame(undefined, { atBoot: true });
  createApp(App).mount('#app');
}
