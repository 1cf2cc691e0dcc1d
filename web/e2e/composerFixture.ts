// The chat workspace of one group conversation, in a row like the main window's workspace, signed in to
// the stand-in cloud, with a small host that sends what the composer asks for; "?tab=emoji" shows the
// sticker store instead, and "&call=T" shows an ongoing group call with the status T in the header.
// Every event the workspace raises is kept in window.__workspaceEvents.
import { createApp, defineComponent, h, ref, shallowRef } from 'vue';
import { imService, type ChatMessage } from '../chat-service';
import { LineSelector } from '../shell/api/lineSelector';
import { configureChatService } from '../shell/boot/bootFrontEnd';
import { ImRuntimeConfig } from '../shell/config/imRuntimeConfig';
import { RuntimeConfig } from '../shell/config/runtimeConfig';
import { StorageKeys } from '../shell/storage/storageKeys';
import { hydrateStorageKv, StorageKv } from '../shell/storage/storageKv';
import { applyUiSettings } from '../shell/theme/applyUiSettings';
import { readUiSettings } from '../shell/theme/uiSettings';
import '../shell/theme/theme.css';
import ToastHost from '../shell/widgets/ToastHost.vue';
import LocationPickerDialog from '../chat/location/LocationPickerDialog.vue';
import type { LocationCandidate } from '../chat/location/mapService';
import EmojiCenterPane from '../chat/stickers/EmojiCenterPane.vue';
import type { StickerSelection } from '../chat/stickers/emojiPanelTabs';
import ChatCenterPane from '../chat/workspace/ChatCenterPane.vue';
import { watchDialogBackdrop } from '../shell/theme/dialogBackdrop';

declare global {
  interface Window {
    __workspaceEvents: Array<{ name: string; payload: unknown }>;
    __workspaceReady: boolean;
  }
}

const GROUP_ID = 'velm-demo';
const CONVERSATION_ID = `GROUP${GROUP_ID}`;
const target = { conversationID: CONVERSATION_ID, kind: 'group' };

async function main(): Promise<void> {
  window.__workspaceEvents = [];
  await hydrateStorageKv();
  await RuntimeConfig.init();
  await configureChatService();
  await LineSelector.initForStartup();
  await ImRuntimeConfig.init();
  await imService.init();
  await imService.login(StorageKv.get(StorageKeys.imUserId) ?? '', StorageKv.get(StorageKeys.userSig) ?? '');
  applyUiSettings(readUiSettings());

  const query = new URLSearchParams(window.location.search);
  const tab = query.get('tab') ?? 'chats';
  const groupCallStatusText = query.get('call') ?? '';
  const messages = shallowRef<ChatMessage[]>((await imService.getMessageList(CONVERSATION_ID)).list);
  const draft = ref('');
  const locationOpen = ref(false);
  const record = (name: string) => (payload?: unknown) => window.__workspaceEvents.push({ name, payload: payload === undefined ? null : JSON.parse(JSON.stringify(payload)) });
  const show = (message: ChatMessage) => (messages.value = [...messages.value.filter((m) => m.messageID !== message.messageID), message]);

  const Fixture = defineComponent({
    setup() {
      return () => [
        h('main', { class: 'workspace-fixture vk-dialog-backdrop' }, [
          tab === 'emoji'
            ? h(EmojiCenterPane)
            : h('section', { style: 'flex: 1; min-width: 0' }, [h(ChatCenterPane, {
                conversation: { id: CONVERSATION_ID, kind: 'group', title: 'Velm 演示群', avatar: '', online: false, pinned: false, muted: false },
                messages: messages.value,
                draft: draft.value,
                selfName: 'alice',
                messageHistoryFinished: true,
                showOnlineStatus: true,
                canCallButtons: true,
                groupCallStatusText,
                groupCallJoinable: groupCallStatusText !== '',
                'onUpdate:draft': (text: string) => (draft.value = text),
                onSendMessage: (payload: { text: string; atUserList: string[]; atAll: boolean }) => {
                  record('send-message')(payload);
                  const text = payload.text.replace(/\r\n/g, '\n').trim();
                  if (text === '') return;
                  void imService.sendTextMessage({ ...target, text, atUserList: payload.atUserList, atAll: payload.atAll, onCreated: show }).then(show);
                  draft.value = '';
                },
                onSendSticker: (selection: StickerSelection) => {
                  record('send-sticker')(selection);
                  void imService.sendStickerMessage({ ...target, payload: selection, onCreated: show }).then(show);
                },
                onOpenLocation: () => {
                  record('open-location')();
                  locationOpen.value = true;
                },
                onTypingStatusChange: record('typing-status-change'),
              })]),
          h(LocationPickerDialog, {
            open: locationOpen.value,
            onClose: () => (locationOpen.value = false),
            onConfirm: (candidate: LocationCandidate) => {
              record('location-confirm')(candidate);
              locationOpen.value = false;
              const description = candidate.address && candidate.address !== candidate.title ? `${candidate.title} ${candidate.address}` : candidate.title;
              void imService.sendLocationMessage({ ...target, description, latitude: candidate.latitude, longitude: candidate.longitude, onCreated: show }).then(show);
            },
          }),
        ]),
        h(ToastHost),
      ];
    },
  });
  watchDialogBackdrop();
  createApp(Fixture).mount('#app');
  window.__workspaceReady = true;
}

void main();
