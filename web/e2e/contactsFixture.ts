// The contacts pane over canned contact services, under the stored appearance.
import { createApp, defineComponent, h, onMounted } from 'vue';
import '../shell/theme/theme.css';
import type { FriendApplication, UserProfile } from '../chat-service';
import ContactsDetailPane from '../contacts/detail/ContactsDetailPane.vue';
import { CONTACT_SERVICES, type ContactServices } from '../contacts/services/contactServices';
import type { ContactPanel } from '../contacts/detail/useContactsPanels';
import { applyUiSettings } from '../shell/theme/applyUiSettings';
import { readUiSettings } from '../shell/theme/uiSettings';
import ToastHost from '../shell/widgets/ToastHost.vue';
import { toast } from '../shell/widgets/toast';
import { watchDialogBackdrop } from '../shell/theme/dialogBackdrop';

const now = Math.floor(Date.now() / 1000);
let applications: FriendApplication[] = [
  { userID: '10002', nick: 'Bob', avatar: '', wording: '我是 Bob，一起爬山吗', source: '', time: now - 60, type: '', direction: 'received' },
  { userID: '10004', nick: '<b>Dan</b>', avatar: 'javascript:alert(1)', wording: '', source: '', time: now - 3600, type: '', direction: 'received' },
  { userID: '10003', nick: 'Carol', avatar: '', wording: '你好', source: '', time: now - 7200, type: '', direction: 'sent' },
];
const blocked: UserProfile[] = [{ userID: '10009', nick: '广告号', avatar: '', signature: '', gender: '', location: '' }];

const services = {
  im: {
    getFriendApplications: async () => applications,
    acceptFriendApplication: async (id: string) => void (applications = applications.filter((item) => item.userID !== id)),
    refuseFriendApplication: async (id: string) => void (applications = applications.filter((item) => item.userID !== id)),
    getGroupApplications: async () => [],
    getBlacklistUserIds: async () => blocked.map((entry) => entry.userID),
    getUserProfiles: async () => blocked,
    removeFromBlacklist: async () => undefined,
    handleGroupApplication: async () => undefined,
  },
  friends: {
    getPendingRequestSearchBy: async (id: unknown) => (id === '10002' ? 'phone' : null),
    listRequestHistory: async () => [{ id: '1', fromUserId: '10005', status: '2', rejectMessage: '不认识', fromNickname: 'Eve', handleTime: String(now - 86400) }],
    acceptFriendRequest: async () => undefined,
    rejectFriendRequest: async () => undefined,
    unblock: async () => undefined,
  },
  refresh: { requestContactRefresh: async () => undefined, requestGroupRefresh: async () => undefined, requestBlockAndFriendRefresh: async () => undefined },
  toast,
} as unknown as ContactServices;

const panel = (new URLSearchParams(location.search).get('panel') ?? 'new-friends') as ContactPanel;

const Fixture = defineComponent({
  setup() {
    onMounted(() => applyUiSettings(readUiSettings()));
    return () => [h('main', { class: 'vk-dialog-backdrop', style: 'height: 100vh' }, [h(ContactsDetailPane, { panel, groupApplicationUnreadCount: 3 })]), h(ToastHost)];
  },
});

watchDialogBackdrop();
createApp(Fixture).provide(CONTACT_SERVICES, services).mount('#app');
