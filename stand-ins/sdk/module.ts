import { INSTANCE_CLOUD_METHODS } from '../cloud/methods.js';
import { buildEventTable, buildTypesTable, type EventTable, type TableOptions, type TypesTable } from './constants.js';
import { ChatInstance } from './instance.js';
import type { LinkFactory } from './link.js';
import { TestHand } from './test-hand.js';

/** Every method an instance offers; the hand may take any of them away. */
export const INSTANCE_METHODS = [
  'on',
  'off',
  'isReady',
  'getLoginUser',
  'destroy',
  'registerPlugin',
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
export type SdkInstance = Partial<Pick<ChatInstance, InstanceMethod>>;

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
    for (const name of INSTANCE_METHODS) {
      if (!hand.disabledMethods.has(name)) api[name] = core[name].bind(core);
    }
    hand.adopt(core, api);
    return api as SdkInstance;
  };
  return { sdk: { create, EVENT, TYPES }, hand };
}
