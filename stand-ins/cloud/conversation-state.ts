import { parseConversationId } from './conversation-ids.js';
import { viewConversation, type ConversationView } from './conversation-views.js';
import { CloudError, ERROR_CODES } from './errors.js';
import type { MessageView } from './message-views.js';
import { indexedFind } from './indexed-find.js';
import type { Account, CloudSnapshot, ConversationState, Group, StoredMessage } from './records.js';

const stateOf = indexedFind((state: ConversationState) => `${state.ownerID}\n${state.conversationID}`);

/** What a user's state of a conversation needs of the cloud. */
export interface ConversationStateCore {
  readonly state: CloudSnapshot;
  account(userID: string): Account | undefined;
  group(groupID: string): Group | undefined;
  requireGroup(groupID: string): Group;
  visibleMessages(viewer: string, conversationID: string): StoredMessage[];
  view(viewer: string, message: StoredMessage): MessageView;
}

/** Each user's own state of a conversation, made on first use, and the conversation as that user sees it. */
export const conversationStateCalls = {
  conversationState(this: ConversationStateCore, viewer: string, conversationID: string): ConversationState {
    const address = parseConversationId(conversationID);
    if (!address) throw new CloudError(ERROR_CODES.invalidParameter, 'invalid conversationID');
    if (address.type === 'GROUP') {
      const group = this.requireGroup(address.target);
      if (!group.members.some((member) => member.userID === viewer)) {
        throw new CloudError(ERROR_CODES.noPermission, 'not a member of the group');
      }
    }
    let state = stateOf(this.state.conversations, `${viewer}\n${conversationID}`);
    if (!state) {
      state = {
        ownerID: viewer,
        conversationID,
        unreadCount: 0,
        isPinned: false,
        messageRemindType: 'AcceptAndNotify',
        hidden: address.type === 'C2C',
        clearedThroughSequence: 0,
        atInfo: [],
      };
      this.state.conversations.push(state);
    }
    return state;
  },

  viewConversation(this: ConversationStateCore, state: ConversationState): ConversationView {
    const visible = this.visibleMessages(state.ownerID, state.conversationID);
    const last = visible[visible.length - 1];
    const address = parseConversationId(state.conversationID);
    return viewConversation(state, {
      lastMessage: last ? this.view(state.ownerID, last) : null,
      peer: address?.type === 'C2C' ? this.account(address.target)?.profile : undefined,
      group: address?.type === 'GROUP' ? this.group(address.target) : undefined,
    });
  },
};
