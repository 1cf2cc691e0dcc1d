import type { ContactListsApi } from './useContactLists';
import type { ConversationListApi } from './useConversationList';

/** The conversation list and the contact lists together, for the composables that work on both. */
export type HomeLists = ConversationListApi & ContactListsApi;
