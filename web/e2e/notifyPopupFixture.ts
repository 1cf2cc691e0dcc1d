// The attention pop-up page with three pending entries, under the stored appearance, at the
// window's size for three rows; what it would send to the main window is kept in `__sent`.
import { createApp, h } from 'vue';
import NotifyPopupView from '../calls/attention/NotifyPopupView.vue';
import type { NotifyPopupPort } from '../calls/attention/notifyPopupPort';
import { buildNotifyPopupState, writeNotifyPopupState } from '../calls/attention/notifyPopupState';
import '../shell/theme/theme.css';
import { applyUiSettings } from '../shell/theme/applyUiSettings';
import { readUiSettings } from '../shell/theme/uiSettings';

const AVATAR = `data:image/svg+xml,${encodeURIComponent('<svg xmlns="http://www.w3.org/2000/svg" width="40" height="40"><rect width="40" height="40" fill="#f59e0b"/></svg>')}`;
const sent: unknown[] = ((window as unknown as { __sent: unknown[] }).__sent = []);
const entry = (conversationId: string, title: string, body: string, unread: number, avatar = '') =>
  ({ conversationId, title, body, avatar, unread, timestamp: 1, kind: 'message', targetType: 'conversation', targetValue: conversationId }) as const;

writeNotifyPopupState(
  localStorage,
  buildNotifyPopupState([
    entry('C2Cbob', 'Bob', '晚上一起吃饭吗？我订了位置，七点在老地方见，别迟到哦', 3, AVATAR),
    entry('GROUPteam', '产品讨论组', '爱丽丝: [图片]', 150),
    { ...entry('friend-application::dave::1', '', '请求添加你为好友', 1), kind: 'friend-application', targetType: 'contact-panel', targetValue: 'new-friends' },
  ]),
);

const port: NotifyPopupPort = {
  storage: () => localStorage,
  onState: async () => () => undefined,
  sendToMain: async (event, payload) => void sent.push([event, payload ?? null]),
  bringMainToFront: async () => void sent.push(['front']),
  hideSelf: async () => void sent.push(['hide']),
  startDragging: async () => undefined,
};

applyUiSettings(readUiSettings());
createApp({ render: () => h(NotifyPopupView, { port }) }).mount('#app');
