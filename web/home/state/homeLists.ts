import type { ContactListsApi } from '../contactPanes/useContactLists';
import type { ConversationListApi } from '../list/useConversationList';

/** The conversation list and the contact lists together, for the composables that work on both. */
export type HomeLists = ConversationListApi & ContactListsApi;
