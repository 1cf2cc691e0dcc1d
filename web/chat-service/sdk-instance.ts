import type { ConsoleWarn } from './diagnostics';
import { toNumber } from './pickers';
import { UPLOAD_PLUGIN_NAME, type ChatSdkAdapter, type ChatSdkInstance, type ChatSdkModule } from './sdk-types';
import { errorMessageOf } from './service-core';

/**
 * The chat SDK's release level. At its default, debug level, it writes the sign-in parameters,
 * the user signature among them, to the console.
 */
export const SDK_LOG_LEVEL = 1;

/** The service's fields that say which SDK instance it holds and how far it is fitted out. */
export interface SdkInstanceState {
  sdkModule: ChatSdkModule | null;
  tim: ChatSdkInstance | null;
  uploadPluginRegistered: boolean;
  eventsBound: boolean;
  initialized: boolean;
}

/** The loads that outlive an instance: the SDK module while it comes, its plug-ins once they came. */
export interface SdkLoads {
  loadingSdk: Promise<ChatSdkModule> | null;
  uploadPlugin: unknown;
  sdkPlugins: unknown[] | null;
}

/** What making, fitting out and retiring the SDK instance takes. */
export interface SdkInstanceContext {
  readonly service: SdkInstanceState & { bindEvents(): void };
  readonly loads: SdkLoads;
  readonly adapter: ChatSdkAdapter;
  /** The chat application id of the bootstrap configuration; 0 or less while it is not loaded. */
  readAppId(): number;
  readonly warn: ConsoleWarn;
  unbindEvents(tim: ChatSdkInstance): void;
}

export function noSdkLoads(): SdkLoads {
  return { loadingSdk: null, uploadPlugin: null, sdkPlugins: null };
}

export async function initInstance(context: SdkInstanceContext): Promise<boolean> {
  const { service, loads, adapter } = context;
  const appId = toNumber(context.readAppId());
  if (!Number.isFinite(appId) || appId <= 0) {
    service.initialized = false;
    return false;
  }
  try {
    const sdk = await loadSdkOnce(context);
    loads.sdkPlugins ??= await adapter.loadSdkPlugins();
    if (!service.tim) {
      const tim = sdk.create({ SDKAppID: appId });
      if (!tim) throw new Error('the chat SDK made no instance');
      tim.setLogLevel?.(SDK_LOG_LEVEL);
      for (const plugin of loads.sdkPlugins) tim.use?.(plugin);
      service.tim = tim;
    }
    await registerUploadPlugin(context);
    service.bindEvents();
    service.initialized = true;
    return true;
  } catch (error) {
    context.warn('[imService] init failed', { error: errorMessageOf(error) });
    service.initialized = false;
    return false;
  }
}

async function loadSdkOnce({ service, loads, adapter }: SdkInstanceContext): Promise<ChatSdkModule> {
  if (service.sdkModule) return service.sdkModule;
  loads.loadingSdk ??= adapter.loadSdk();
  try {
    service.sdkModule = await loads.loadingSdk;
    return service.sdkModule;
  } finally {
    loads.loadingSdk = null;
  }
}

async function registerUploadPlugin({ service, loads, adapter, warn }: SdkInstanceContext): Promise<void> {
  if (service.uploadPluginRegistered || !service.tim?.registerPlugin) return;
  try {
    loads.uploadPlugin ??= await adapter.loadUploadPlugin();
    if (!loads.uploadPlugin || service.uploadPluginRegistered) return;
    service.tim.registerPlugin({ [UPLOAD_PLUGIN_NAME]: loads.uploadPlugin });
    service.uploadPluginRegistered = true;
  } catch (error) {
    warn('[imService] upload plugin registration failed', { error: errorMessageOf(error) });
  }
}

/**
 * The SDK keeps dialling its cloud for as long as an instance lives, signed in or not: a
 * signed-out page lets go of it, and the next `init` makes a new one with its plug-ins and handlers.
 * The vendor's `create` answers the same object again, listeners and all, so ours come off first.
 */
export async function retireInstance({ service, unbindEvents }: SdkInstanceContext): Promise<void> {
  const tim = service.tim;
  if (!tim) return;
  if (service.eventsBound) unbindEvents(tim);
  service.tim = null;
  service.initialized = false;
  service.eventsBound = false;
  service.uploadPluginRegistered = false;
  try {
    await tim.destroy?.();
  } catch {
    // The instance is let go of either way.
  }
}
