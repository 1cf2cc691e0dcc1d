import LiteChat from '@tencentcloud/lite-chat';

/**
 * What the call engine gets when it imports the full chat SDK. The engine makes a chat instance of
 * its own only when it is given none, and we always give it ours; otherwise it reads the module's
 * constants (EVENT, TYPES, TSignaling, VERSION), which the lite SDK shares. The lite TYPES lacks
 * NET_STATE_CONNECTED, the state name its own instance reports once it is connected.
 */
const callEngineChatModule = {
  ...LiteChat,
  TYPES: { ...LiteChat.TYPES, NET_STATE_CONNECTED: 'connected' },
};

export default callEngineChatModule;
