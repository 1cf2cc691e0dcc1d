import * as vendor from '@tencentcloud/call-engine-js';
import LiteChat from '@tencentcloud/lite-chat';
import { ImService } from '../chat-service/imService';
import { chatSdkAdapter } from '../chat-service/sdk/sdk-adapter';
import standIn from '../../stand-ins/sdk/call-engine/index';
import { describeEngineModule, type EngineModuleSurface } from './engineSurface';

/** How an engine operation ended: its refusal's code, or that it settled without one. */
export interface OperationOutcome {
  code: unknown;
  isError: boolean;
}

/** What the contract test reads off the page: both engines' surfaces and how each answers. */
export interface CallEngineContractReport {
  vendor: EngineModuleSurface;
  standIn: EngineModuleSurface;
  /** The module the vendor engine imports as the full chat SDK, by its version. */
  engineChatModuleVersion: string;
  liteChatVersion: string;
  /** The vendor engine became ready and runs on the chat instance it was given. */
  startedOnGivenInstance: boolean;
  /** Operations tried before the login, on each engine. */
  beforeLogin: { vendor: Record<string, OperationOutcome>; standIn: Record<string, OperationOutcome> };
}

declare global {
  interface Window {
    velmCallEngineContract?: Promise<CallEngineContractReport>;
  }
}

type Operations = Record<string, (options?: unknown) => Promise<unknown>>;

/** Operations whose refusal before the login the service meets (placing and joining calls, the login itself). */
const BEFORE_LOGIN: [string, unknown][] = [
  ['call', { userID: 'contract_peer', type: 1 }],
  ['calls', { userIDList: ['contract_peer'], chatGroupID: 'contract_group', type: 1 }],
  ['join', { callId: 'contract_call' }],
  ['joinInGroupCall', { groupID: 'contract_group', roomID: 5, type: 1 }],
  ['login', { userID: '', userSig: '' }],
];

async function outcomes(engine: Operations): Promise<Record<string, OperationOutcome>> {
  const seen: Record<string, OperationOutcome> = {};
  for (const [name, options] of BEFORE_LOGIN) {
    try {
      await engine[name]!(options);
      seen[name] = { code: null, isError: false };
    } catch (error) {
      seen[name] = { code: (error as { code?: unknown }).code, isError: error instanceof Error };
    }
  }
  return seen;
}

async function run(): Promise<CallEngineContractReport> {
  const appId = 1400000001;
  // The chat instance as the page's chat service makes it for a sign-in: plug-ins, log level and handlers.
  const chat = new ImService({ adapter: chatSdkAdapter, readAppId: () => appId, warn: () => undefined });
  const tim = await chat.openInstance();
  if (!tim) throw new Error('the chat service made no instance');
  await new Promise<void>((resolve) => vendor.TUICallEngine.once('ready', () => resolve()));
  const engine = vendor.TUICallEngine.createInstance({ SDKAppID: appId, tim: tim as never });
  engine.setLogLevel(4);
  const standInEngine = standIn.TUICallEngine.createInstance({ SDKAppID: appId });
  const report: CallEngineContractReport = {
    vendor: describeEngineModule(vendor as never, engine),
    standIn: describeEngineModule(standIn as never, standInEngine),
    engineChatModuleVersion: String((vendor as unknown as { TIM?: { VERSION?: unknown } }).TIM?.VERSION ?? ''),
    liteChatVersion: String((LiteChat as unknown as { VERSION?: unknown }).VERSION ?? ''),
    startedOnGivenInstance: (engine.getTim() as unknown) === tim,
    beforeLogin: { vendor: await outcomes(engine as unknown as Operations), standIn: await outcomes(standInEngine as unknown as Operations) },
  };
  await standInEngine.destroyInstance();
  return report;
}

window.velmCallEngineContract = run();
