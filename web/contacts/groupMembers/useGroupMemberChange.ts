import { ref, type Ref } from 'vue';
import { errorMessageOr } from '../../shell/errorText';
import type { ContactServices } from '../services/contactServices';

/**
 * One change to a group's members at a time: on success every view of the group hears of it,
 * the text is shown and `done` runs; a failure shows the server's text or the fallback.
 */
export function useGroupMemberChange(services: ContactServices, groupId: Ref<string>, done: () => void) {
  const submitting = ref(false);

  async function run(change: () => Promise<unknown>, texts: { success: string; failure: string }): Promise<void> {
    if (submitting.value) return;
    submitting.value = true;
    try {
      await change();
      services.im.notifyGroupProfileUpdated(groupId.value);
      services.toast.success(texts.success);
      done();
    } catch (error) {
      services.toast.error(errorMessageOr(error, texts.failure));
    } finally {
      submitting.value = false;
    }
  }

  return { submitting, run };
}
