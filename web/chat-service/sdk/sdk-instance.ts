import type { ConsoleWarn } from './diagnostics';
import { toNumber } from '../pickers/pickers';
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

/**
 * The one owner of the SDK instance's life on a page. The SDK dials its cloud for as long as an
 * instance lives, signed in or not, so an instance exists only from a sign-in's start until its
 * failure or the sign-out: `init` loads and fits out but never makes one, `open` makes one for a
 * sign-in, `retire` lets it go. The three run one after another, so a sign-in and a sign-out that
 * overlap never leave the service marked ready without its instance, and each sign-out moves the
 * session on, so that a sign-in begun before it can tell it was overtaken.
 */
export class SdkInstanceOwner {
  private lifecycle: Promise<unknown> = Promise.resolve();
  private instancesMade = 0;
  private sessionEpoch = 0;

  constructor(private readonly context: SdkInstanceContext) {}

  /** Changes with every sign-out and every retirement. */
  get epoch(): number {
    return this.sessionEpoch;
  }

  /** Loads the SDK and its plug-ins and fits out the instance the page holds, if any; true when the SDK is ready. */
  init(): Promise<boolean> {
    return this.inTurn(() => prepare(this.context, false));
  }

  /**
   * The instance a sign-in signs in on, made when none is held; null when the SDK cannot be used,
   * or when a sign-out came after `sinceEpoch`, the epoch at the sign-in's start.
   */
  open(sinceEpoch = this.sessionEpoch): Promise<ChatSdkInstance | null> {
    return this.inTurn(async () => {
      if (this.sessionEpoch !== sinceEpoch) return null;
      const hadInstance = this.context.service.tim !== null;
      if (!(await prepare(this.context, true))) return null;
      const tim = this.context.service.tim;
      if (!hadInstance && tim) {
        // The vendor keeps its connection state across instances and redials only on a change of
        // it: an instance made after another was destroyed is told of the network once more.
        if (this.instancesMade > 0) this.context.adapter.redialRenewedInstance?.();
        this.instancesMade += 1;
      }
      return tim;
    });
  }

  /**
   * Lets go of the instance after `beforeRelease` (the SDK's sign-out) ran on it; with `only`, only
   * when that is still the instance held (a failed sign-in never retires a later sign-in's).
   */
  retire(options: { only?: ChatSdkInstance; beforeRelease?: (tim: ChatSdkInstance) => Promise<unknown> } = {}): Promise<void> {
    this.sessionEpoch += 1;
    return this.inTurn(async () => {
      const tim = this.context.service.tim;
      if (!tim || (options.only && options.only !== tim)) return;
      try {
        await options.beforeRelease?.(tim);
      } catch {
        // Letting go does not depend on the SDK's answer.
      }
      await retireInstance(this.context, tim);
    });
  }

  private inTurn<T>(step: () => Promise<T>): Promise<T> {
    const next = this.lifecycle.then(step, step);
    this.lifecycle = next.catch(() => undefined);
    return next;
  }
}

async function prepare(context: SdkInstanceContext, makeInstance: boolean): Promise<boolean> {
  const { service, loads, adapter } = context;
  const appId = toNumber(context.readAppId());
  if (!Number.isFinite(appId) || appId <= 0) {
    service.initialized = false;
    return false;
  }
  try {
    const sdk = await loadSdkOnce(context);
    loads.sdkPlugins ??= await adapter.loadSdkPlugins();
    if (!service.tim && makeInstance) {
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
    const tim = service.tim;
    if (!loads.uploadPlugin || service.uploadPluginRegistered || !tim?.registerPlugin) return;
    tim.registerPlugin({ [UPLOAD_PLUGIN_NAME]: loads.uploadPlugin });
    service.uploadPluginRegistered = true;
  } catch (error) {
    warn('[imService] upload plugin registration failed', { error: errorMessageOf(error) });
  }
}

/** The vendor's `create` answers the same object again, listeners and all, so ours come off first. */
async function retireInstance({ service, unbindEvents }: SdkInstanceContext, tim: ChatSdkInstance): Promise<void> {
  if (service.eventsBound) unbindEvents(tim);
  service.tim = null;
  service.eventsBound = false;
  service.uploadPluginRegistered = false;
  try {
    await tim.destroy?.();
  } catch {
    // The instance is let go of either way.
  }
}
