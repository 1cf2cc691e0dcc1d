import { createStandInSdk } from './module.js';
import { WebSocketLink } from './websocket-link.js';

/** The stand-in server's cloud, unless the page names another one before its first `create`. */
export const DEFAULT_CLOUD_ADDRESS = 'ws://127.0.0.1:8787/cloud';

let cloudAddress = DEFAULT_CLOUD_ADDRESS;

export function setCloudAddress(address: string): void {
  cloudAddress = address;
}

const standIn = createStandInSdk({ links: () => new WebSocketLink(cloudAddress) });

/** The hand of the page's SDK, for end-to-end tests that drive it from the page. */
export const testHand = standIn.hand;

export { createStandInSdk } from './module.js';
export type { SdkInstance, SdkModule, StandInSdkOptions } from './module.js';
export { inProcessLinks } from './link.js';
export { WebSocketLink } from './websocket-link.js';
export type { TestHand } from './test-hand.js';

export default standIn.sdk;
