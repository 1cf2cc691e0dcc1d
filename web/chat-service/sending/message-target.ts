import { resolveC2CUserIdFromConversationId, resolveGroupIdFromConversationId } from '../conversations/conversation-ids';
import { isPresent, toTrimmedText } from '../pickers/pickers';
import { sdkType, type ServiceCore } from '../sdk/service-core';

/** A conversation to send to: "C2C" + user id or "GROUP" + group id. */
export interface ConversationTarget {
  conversationID: string;
  /** "group" for a group; anything else is one-to-one. */
  kind: string;
  userID?: string | null;
}

export interface ResolvedTarget {
  isGroup: boolean;
  conversationType: string;
  to: string;
}

export function resolveTarget(core: ServiceCore, target: ConversationTarget): ResolvedTarget {
  const isGroup = target.kind === 'group';
  const conversationID = toTrimmedText(target.conversationID);
  const to = isGroup
    ? resolveGroupIdFromConversationId(conversationID)
    : toTrimmedText(isPresent(target.userID) ? target.userID : resolveC2CUserIdFromConversationId(conversationID));
  return { isGroup, conversationType: isGroup ? sdkType(core, 'CONV_GROUP', 'GROUP') : sdkType(core, 'CONV_C2C', 'C2C'), to };
}
