import { ref, shallowRef, type Ref } from 'vue';
import { loadGroupRoster, type GroupMember } from '../chat-service';
import { errorMessageOr } from '../shell/errorText';
import type { ContactServices } from './contactServices';

/** The group's members for a member dialog; a failed load leaves the last list and says so. */
export function useGroupRoster(services: ContactServices, groupId: Ref<string>) {
  const roster = shallowRef<GroupMember[]>([]);
  const loading = ref(false);

  async function load(): Promise<void> {
    if (groupId.value === '' || loading.value) return;
    loading.value = true;
    try {
      roster.value = await loadGroupRoster(services.im, groupId.value);
    } catch (error) {
      services.toast.error(errorMessageOr(error, '加载群成员失败'));
    } finally {
      loading.value = false;
    }
  }

  return { roster, loading, load };
}
