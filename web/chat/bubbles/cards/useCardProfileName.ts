import { readonly, ref, watch, type Ref } from 'vue';
import { imService, type UserProfile } from '../../../chat-service';

export type ProfileLookup = (userIds: string[]) => Promise<UserProfile[]>;

/**
 * The name of the user a personal card points at, from that user's own profile; empty until the
 * profile answers. The card's nickname is whatever its sharer wrote, so it is only a stand-in
 * until then. Only the answer for the card's current user id is taken.
 */
export function useCardProfileName(userId: () => string, lookup: ProfileLookup = (ids) => imService.getUserProfiles(ids)): Readonly<Ref<string>> {
  const name = ref('');
  let request = 0;
  watch(
    () => userId().trim(),
    async (id) => {
      const current = ++request;
      name.value = '';
      if (id === '') return;
      try {
        const profile = (await lookup([id])).find((entry) => entry.userID === id);
        if (current === request && profile) name.value = profile.nick.trim() || id;
      } catch {
        // No profile: the card keeps what its sharer wrote.
      }
    },
    { immediate: true },
  );
  return readonly(name);
}
