import { inject, type InjectionKey } from 'vue';
import { imService, type ImService } from '../../chat-service';
import { UserSearchApi, type UserSearchService } from '../../calls/backend/userSearchApi';
import { OssUploadApi } from '../../shell/profile/profileApi';
import { toast, type ToastQueue } from '../../shell/widgets/toast';
import { DefaultAvatarApi, type DefaultAvatarApiService } from '../../settings/profile/defaultAvatarApi';
import { requestBlockAndFriendRefresh, requestContactRefresh, requestGroupRefresh, type ContactRefresh } from './contactRefresh';
import { FriendApi, type FriendApiService } from './friendApi';
import { GroupRegistryApi, type GroupRegistryService } from './groupRegistryApi';

/** The services the contact and group views call; tests provide their own. */
export interface ContactServices {
  im: ImService;
  friends: FriendApiService;
  groups: GroupRegistryService;
  users: UserSearchService;
  uploads: Pick<typeof OssUploadApi, 'uploadFile'>;
  avatars: Pick<DefaultAvatarApiService, 'fetch'>;
  refresh: Pick<ContactRefresh, 'requestContactRefresh' | 'requestBlockAndFriendRefresh' | 'requestGroupRefresh'>;
  toast: Pick<ToastQueue, 'success' | 'error' | 'warning' | 'info'>;
}

export const CONTACT_SERVICES: InjectionKey<ContactServices> = Symbol('contact-services');

const pageServices: ContactServices = {
  im: imService,
  friends: FriendApi,
  groups: GroupRegistryApi,
  users: UserSearchApi,
  uploads: OssUploadApi,
  avatars: DefaultAvatarApi,
  refresh: { requestContactRefresh, requestBlockAndFriendRefresh, requestGroupRefresh },
  toast,
};

export function useContactServices(): ContactServices {
  return inject(CONTACT_SERVICES, pageServices);
}
