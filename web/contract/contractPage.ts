// The vendor packages as the page loads them, beside our stand-ins, for the contract tests: each
// probe runs in the page and answers plain records. The build takes the vendor road of the adapter.
import { ImService } from '../chat-service/imService';
import { chatSdkAdapter } from '../chat-service/sdk/sdk-adapter';
import { normalizeSdkErrorMessage } from '../chat-service/sdk/sdk-errors';
import type { ChatSdkAdapter, ChatSdkInstance, ChatSdkModule } from '../chat-service/sdk/sdk-types';
import standInSdk from '../../stand-ins/sdk/index';
import standInFriendPlugin from '../../stand-ins/sdk/friend-plugin';
import standInUploadPlugin from '../../stand-ins/sdk/upload-plugin';

export type ChatSide = 'vendor' | 'stand-in';

/** What an instance and its module offer by name. */
export interface ChatSurface {
  version: unknown;
  methods: string[];
  EVENT: Record<string, unknown>;
  TYPES: Record<string, unknown>;
  uploadPluginRegistered: boolean;
}

/** One call made before sign-in: how it failed, and the text the chat service makes of it. */
export interface Refusal {
  method: string;
  isError: boolean;
  message: string;
  code: unknown;
  shown: string;
}

export const CONTRACT_APP_ID = 1400000001;

const standInAdapter: ChatSdkAdapter = {
  loadSdk: async () => standInSdk as unknown as ChatSdkModule,
  loadSdkPlugins: async () => [standInFriendPlugin],
  loadUploadPlugin: async () => standInUploadPlugin,
  loadCallEngine: async () => null,
};

/** The chat service of each side, initialised once: its instance is the one under contract. */
const services = new Map<ChatSide, ImService>();

function serviceFor(side: ChatSide): ImService {
  let service = services.get(side);
  if (!service) {
    service = new ImService({ adapter: side === 'vendor' ? chatSdkAdapter : standInAdapter, readAppId: () => CONTRACT_APP_ID, warn: () => undefined });
    services.set(side, service);
  }
  return service;
}

/** The side's service holding an instance, as a sign-in finds it before the SDK's login. */
async function serviceOf(side: ChatSide): Promise<ImService> {
  const service = serviceFor(side);
  if (!(await service.openInstance())) throw new Error(`the ${side} chat service made no instance`);
  return service;
}

function methodNames(instance: object): string[] {
  const names = new Set<string>();
  for (let layer: object | null = instance; layer && layer !== Object.prototype; layer = Object.getPrototypeOf(layer) as object | null) {
    for (const name of Object.getOwnPropertyNames(layer)) {
      if (name !== 'constructor' && typeof (instance as Record<string, unknown>)[name] === 'function') names.add(name);
    }
  }
  return [...names].sort();
}

function plainTable(table: unknown): Record<string, unknown> {
  return Object.fromEntries(Object.entries((table ?? {}) as Record<string, unknown>).filter(([, value]) => typeof value !== 'object' && typeof value !== 'function'));
}

async function describeChat(side: ChatSide): Promise<ChatSurface> {
  const service = await serviceOf(side);
  const tim = service.getTimInstance() as ChatSdkInstance;
  const module = service.sdkModule!;
  return {
    version: (module as unknown as { VERSION?: unknown }).VERSION ?? null,
    methods: methodNames(tim),
    EVENT: plainTable(module.EVENT),
    TYPES: plainTable(module.TYPES),
    uploadPluginRegistered: service.uploadPluginRegistered,
  };
}

/** Calls each method with its arguments while nobody is signed in. */
async function refusalsBeforeSignIn(side: ChatSide, calls: readonly { method: string; args: readonly unknown[]; fallback: string }[]): Promise<Refusal[]> {
  const tim = (await serviceOf(side)).getTimInstance() as unknown as Record<string, (...args: unknown[]) => unknown>;
  const refusals: Refusal[] = [];
  for (const { method, args, fallback } of calls) {
    let refusal: unknown = null;
    try {
      await tim[method]!(...args);
    } catch (error) {
      refusal = error;
    }
    const record = (refusal ?? {}) as { message?: unknown; code?: unknown };
    refusals.push({
      method,
      isError: refusal instanceof Error,
      message: String(record.message ?? ''),
      code: record.code ?? null,
      shown: refusal === null ? '' : normalizeSdkErrorMessage(refusal, fallback),
    });
  }
  return refusals;
}

/** Signs the service out, which destroys its instance, and initialises it again: what the new instance offers. */
async function renewedAfterSignOut(side: ChatSide): Promise<{ destroyed: boolean; surface: ChatSurface }> {
  const service = await serviceOf(side);
  await service.logout();
  const destroyed = service.getTimInstance() === null;
  return { destroyed, surface: await describeChat(side) };
}

/**
 * Whether the instance after a sign-out is the same object, and whether a listener attached before
 * the sign-out still runs on it: the destroy event of the next sign-out tells.
 */
async function instanceAcrossSignOut(side: ChatSide): Promise<{ sameObject: boolean; earlierListenerRuns: boolean }> {
  const service = await serviceOf(side);
  const destroyEvent = String(service.sdkModule!.EVENT['SDK_DESTROY'] ?? 'sdkDestroy');
  const first = service.getTimInstance()!;
  let runs = 0;
  const listener = () => (runs += 1);
  first.on?.(destroyEvent, listener);
  await service.logout();
  const second = (await serviceOf(side)).getTimInstance()!;
  const runsBefore = runs;
  await service.logout();
  first.off?.(destroyEvent, listener);
  await serviceOf(side);
  return { sameObject: first === second, earlierListenerRuns: runs > runsBefore };
}

/** One sign-in of the service with a signature no cloud checks: how it ended, and whether an instance is left. */
async function signInWithoutCloud(side: ChatSide): Promise<{ ok: boolean; hasInstance: boolean; online: boolean }> {
  const service = serviceFor(side);
  const ok = await service.login('contract_user', 'contract_signature');
  return { ok, hasInstance: service.getTimInstance() !== null, online: navigator.onLine };
}

/** Loads the side's script modules without making an instance, so that the page may go offline before its first. */
async function loadModules(side: ChatSide): Promise<void> {
  const adapter = side === 'vendor' ? chatSdkAdapter : standInAdapter;
  await Promise.all([adapter.loadSdk(), adapter.loadSdkPlugins(), adapter.loadUploadPlugin()]);
}

const contract = { loadModules, describeChat, refusalsBeforeSignIn, renewedAfterSignOut, instanceAcrossSignOut, signInWithoutCloud };

declare global {
  interface Window {
    velmContract: typeof contract;
  }
}

window.velmContract = contract;
