import { ChatCloud } from '../../stand-ins/cloud/cloud';
import { ManualClock } from '../../stand-ins/cloud/clock';
import { inProcessSdk, seededCloud, TEST_APP_ID } from '../../stand-ins/sdk/test-fixtures';
import TIMUploadPlugin from '../../stand-ins/sdk/upload-plugin';
import type { StandInSdkOptions } from '../../stand-ins/sdk/module';
import type { TestHand } from '../../stand-ins/sdk/test-hand';
import { ImService } from '../chat-service/imService';
import type { ChatSdkModule } from '../chat-service/sdk/sdk-types';
import standInFriendPlugin from '../../stand-ins/sdk/friend-plugin';

export interface ServiceUnderTest {
  service: ImService;
  cloud: ChatCloud;
  hand: TestHand;
  warnings: [string, unknown][];
  logLines: [string, Record<string, unknown>][];
  kicks: CustomEvent[];
}

/** An `imService` over the in-page SDK stand-in and an in-process cloud (alice, bob, carol; group "team"). */
export function serviceOverStandIn(
  options: { appId?: number; cloud?: ChatCloud; sdkOptions?: Omit<StandInSdkOptions, 'links'> } = {},
): ServiceUnderTest {
  const cloud = options.cloud ?? seededCloud(new ManualClock(Date.now()));
  const { sdk, hand } = inProcessSdk(cloud, options.sdkOptions);
  const warnings: [string, unknown][] = [];
  const logLines: [string, Record<string, unknown>][] = [];
  const kicks: CustomEvent[] = [];
  const service = new ImService({
    adapter: { loadSdk: async () => sdk as unknown as ChatSdkModule, loadSdkPlugins: async () => [standInFriendPlugin], loadUploadPlugin: async () => TIMUploadPlugin, loadCallEngine: async () => null },
    readAppId: () => options.appId ?? TEST_APP_ID,
    debugLog: (scope, detail) => logLines.push([scope, detail]),
    warn: (text, detail) => warnings.push([text, detail]),
    dispatchEvent: (event) => kicks.push(event as CustomEvent),
  });
  return { service, cloud, hand, warnings, logLines, kicks };
}

export async function signedInService(userID = 'alice', options: Parameters<typeof serviceOverStandIn>[0] = {}): Promise<ServiceUnderTest> {
  const setup = serviceOverStandIn(options);
  const ok = await setup.service.login(userID, setup.cloud.issueUserSig(userID));
  if (!ok) throw new Error(`sign-in of ${userID} failed`);
  return setup;
}
