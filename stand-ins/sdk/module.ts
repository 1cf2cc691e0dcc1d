import { INSTANCE_CLOUD_METHODS } from '../cloud/methods.js';
import { buildEventTable, buildTypesTable, type EventTable, type TableOptions, type TypesTable } from './constants.js';
import friendPlugin, { FRIEND_METHODS } from './friend-plugin.js';
import { ChatInstance } from './instance.js';
import type { LinkFactory } from './link.js';
import { rejectingAsVendor } from './sdk-error.js';
import { TestHand } from './test-hand.js';

const FRIEND_METHOD_NAMES: ReadonlySet<string> = new Set(FRIEND_METHODS);

/** Every method an instance offers, the friend plug-in's once it is applied; the hand may take any of them away. */
export const INSTANCE_METHODS = [
  'on',
  'off',
  'isReady',
  'getLoginUser',
  'destroy',
  'registerPlugin',
  'use',
  'setLogLevel',
  'createTextMessage',
  'createTextAtMessage',
  'createImageMessage',
  'createVideoMessage',
  'createAudioMessage',
  'createFileMessage',
  'createLocationMessage',
  'createCustomMessage',
  'createForwardMessage',
  'findMessage',
  ...INSTANCE_CLOUD_METHODS,
] as const;

export type InstanceMethod = (typeof INSTANCE_METHODS)[number];
export type SdkInstance = Partial<Pick<ChatInstance, Exclude<InstanceMethod, 'use'>> & { use(plugin: unknown): void }>;

export interface SdkModule {
  create(options: { SDKAppID: number }): SdkInstance | null;
  EVENT: EventTable;
  TYPES: TypesTable;
}

export interface StandInSdkOptions extends TableOptions {
  links: LinkFactory;
}

/** The SDK module and the hand that controls it, over the given way to the cloud. */
export function createStandInSdk(options: StandInSdkOptions): { sdk: SdkModule; hand: TestHand } {
  const hand = new TestHand();
  const EVENT = buildEventTable(options);
  const TYPES = buildTypesTable(options);
  const create = (createOptions: { SDKAppID: number }): SdkInstance | null => {
    if (hand.createMode === 'nothing') return null;
    if (hand.createMode === 'throw') throw new Error('create failed');
    const core = new ChatInstance(Number(createOptions?.SDKAppID) || 0, EVENT, options.links, hand);
    const api: Record<string, unknown> = {};
    const offered = new Set<string>(INSTANCE_METHODS.filter((name) => name !== 'use' && !FRIEND_METHOD_NAMES.has(name)));
    const offer = (name: string) => {
      if (!offered.has(name) || hand.disabledMethods.has(name)) return;
      const method = (core as unknown as Record<string, (...args: unknown[]) => unknown>)[name]!;
      api[name] = rejectingAsVendor(name, method.bind(core));
    };
    for (const name of offered) offer(name);
    api['use'] = (plugin: unknown) => {
      if (plugin !== friendPlugin) return;
      for (const name of FRIEND_METHODS) offered.add(name);
      for (const name of FRIEND_METHODS) offer(name);
    };
    hand.adopt(core, api, offer);
    return api as SdkInstance;
  };
  return { sdk: { create, EVENT, TYPES }, hand };
}
