import { ChatCloud } from '../cloud/cloud.js';
import { ManualClock } from '../cloud/clock.js';
import friendPlugin from './friend-plugin.js';
import type { SdkEvent } from './instance.js';
import type { LinkFactory } from './link.js';
import { inProcessLinks } from './link.js';
import { createStandInSdk, type SdkInstance, type SdkModule, type StandInSdkOptions } from './module.js';
import type { TestHand } from './test-hand.js';
import { DroppableLinks } from './test-links.js';
import { ManualTimers } from './test-timers.js';

export const TEST_APP_ID = 1400000001;

/** A cloud with three accounts and one group: alice owns it, bob administers it, carol is a member. */
export function seededCloud(clock = new ManualClock()): ChatCloud {
  const cloud = new ChatCloud({ appId: TEST_APP_ID, clock });
  for (const userID of ['alice', 'bob', 'carol']) cloud.ensureAccount({ userID, nick: userID.toUpperCase() });
  cloud.ensureGroup({
    groupID: 'team',
    name: 'Team',
    avatar: '',
    type: 'Public',
    ownerID: 'alice',
    members: [
      { userID: 'alice', role: 'Owner', nameCard: '' },
      { userID: 'bob', role: 'Admin', nameCard: '' },
      { userID: 'carol', role: 'Member', nameCard: '' },
    ],
  });
  return cloud;
}

/** An instance with a record of every event it raised. */
export interface RecordingClient {
  tim: Required<SdkInstance>;
  events: SdkEvent[];
  eventsNamed(name: string): SdkEvent[];
}

export function recordingClient(sdk: SdkModule): RecordingClient {
  const tim = sdk.create({ SDKAppID: TEST_APP_ID }) as Required<SdkInstance>;
  tim.use(friendPlugin);
  const events: SdkEvent[] = [];
  for (const name of Object.values(sdk.EVENT)) tim.on(name, (event) => events.push(event));
  return { tim, events, eventsNamed: (name) => events.filter((event) => event.name === name) };
}

export function standInOver(links: LinkFactory, options: Omit<StandInSdkOptions, 'links'> = {}): { sdk: SdkModule; hand: TestHand } {
  return createStandInSdk({ links, ...options });
}

/**
 * A seeded cloud over links the test can drop and hold, with the SDK's waits for answers and for
 * winning a link back on a clock the test moves; the first redial after a second.
 */
export function standInOverDroppableLinks() {
  const timers = new ManualTimers();
  const cloud = seededCloud();
  const network = new DroppableLinks(cloud, () => timers.now());
  const { sdk, hand } = standInOver(network.links);
  hand.timers = timers;
  hand.reconnectDelayMs = 1000;
  return { timers, cloud, network, sdk, hand };
}

export function inProcessSdk(cloud: ChatCloud, options: Omit<StandInSdkOptions, 'links'> = {}): { sdk: SdkModule; hand: TestHand } {
  return standInOver(inProcessLinks(cloud), options);
}
