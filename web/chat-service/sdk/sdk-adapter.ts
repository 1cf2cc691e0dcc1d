import { retellNetwork } from './network-events';
import type { ChatSdkAdapter, ChatSdkModule } from './sdk-types';

/**
 * The one way to the vendor chat SDK and call engine. The build chooses the SDK: production loads the vendor
 * packages, the demo and the end-to-end runs our stand-in (VITE_VELM_CHAT_SDK=stand-in). The
 * flag is replaced at build time, so the branch not taken, and its modules, never reach the bundle.
 */

const vendorAdapter: ChatSdkAdapter = {
  async loadSdk() {
    return (await import('@tencentcloud/lite-chat')).default as unknown as ChatSdkModule;
  },
  // The package's standard build carries no friends or blacklist; its friend plug-in adds them.
  async loadSdkPlugins() {
    return [(await import('@tencentcloud/lite-chat/plugins/friend')).default];
  },
  async loadUploadPlugin() {
    return (await import('tim-upload-plugin')).default;
  },
  async loadCallEngine() {
    const engine = await import('@tencentcloud/call-engine-js');
    return { TUICallEngine: engine.TUICallEngine, TUICallEvent: engine.TUICallEvent };
  },
  // The SDK's connection state is the module's and outlives `destroy`: a new instance starts
  // "disconnected" and schedules its redials only on a change of network state. Online, its
  // network monitor reports one as it starts; offline it reports none, so the instance would dial
  // once and never again, even when its cloud is within reach. It is told of a network, then of
  // the truth, which changes nothing for a link already disconnected.
  redialRenewedInstance() {
    if (!navigator.onLine) retellNetwork();
  },
};

const standInAdapter: ChatSdkAdapter = {
  async loadSdk() {
    return (await import('../../../stand-ins/sdk/index')).default as unknown as ChatSdkModule;
  },
  async loadSdkPlugins() {
    return [(await import('../../../stand-ins/sdk/friend-plugin')).default];
  },
  async loadUploadPlugin() {
    return (await import('../../../stand-ins/sdk/upload-plugin')).default;
  },
  async loadCallEngine() {
    return (await import('../../../stand-ins/sdk/call-engine/index')).default;
  },
};

export const chatSdkAdapter: ChatSdkAdapter = import.meta.env.VITE_VELM_CHAT_SDK === 'stand-in' ? standInAdapter : vendorAdapter;
