import { ref, shallowRef, type Ref } from 'vue';
import { loadGroupRoster, type GroupMember } from '../../chat-service';
import { errorMessageOr } from '../../shell/errorText';
import type { ContactServices } from '../services/contactServices';

/**
 * The group's members for a member dialog; a failed load leaves the last list and says so. A
 * dialog opened again for another group loads that group at once: the older answer is dropped,
 * and another group's members are never shown.
 */
export function useGroupRoster(services: ContactServices, groupId: Ref<string>) {
  const roster = shallowRef<GroupMember[]>([]);
  const loading = ref(false);
  let loadNumber = 0;
  let loadingFor = '';
  let rosterOf = '';

  async function load(): Promise<void> {
    const id = groupId.value;
    if (id === '' || (loading.value && loadingFor === id)) return;
    const number = ++loadNumber;
    loadingFor = id;
    if (rosterOf !== id) roster.value = [];
    loading.value = true;
    try {
      const members = await loadGroupRoster(services.im, id);
      if (number !== loadNumber) return;
      roster.value = members;
      rosterOf = id;
    } catch (error) {
      if (number === loadNumber) services.toast.error(errorMessageOr(error, '加载群成员失败'));
    } finally {
      if (number === loadNumber) loading.value = false;
    }
  }

  return { roster, loading, load };
}
