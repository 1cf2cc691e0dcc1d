// The message list of one conversation, as the chat workspace shows it, under the stored appearance.
// "?set=kinds" shows one message of every kind; "?set=small-media" pictures and videos far smaller
// than their bubbles' labels; "?set=history" holds 200 messages ("&count=N": N) and hands them
// out in pages of 20 as the list asks for older history, `messageFixture.focus(id)` focuses one
// of them as a search hit does and `messageFixture.sendOwn(text)` adds one's own message below; "?set=bench&count=N" waits with an empty
// list until `messageFixture.mountBench()` hands it N messages at once, and answers how long until
// the second painted frame after that (`messageFixture.clearBench()` empties the list again);
// "&huge=1" makes the newest of them one text of a megabyte with 10,000 mentions. "&keyword=K"
// shows the list as a search for K.
import { createApp, defineComponent, h, onMounted, ref, shallowRef } from 'vue';
import '../shell/theme/theme.css';
import { applyUiSettings } from '../shell/theme/applyUiSettings';
import { readUiSettings } from '../shell/theme/uiSettings';
import MessageList from '../chat/messages/MessageList.vue';
import { chatMessage, ownMessage } from '../chat/testing/chatMessageFixture';
import { messagesOfEveryKind } from '../chat/testing/allKindsFixture';
import type { ChatMessage } from '../chat-service';

const PAGE = 20;
const query = new URLSearchParams(location.search);
const set = query.get('set') ?? 'kinds';
const benchCount = Number(query.get('count') ?? 20);
const historyCount = set === 'history' ? Number(query.get('count') ?? 200) : 200;
const benchHuge = query.get('huge') === '1';
const start = Date.UTC(2026, 0, 5, 1, 0, 0);
const history: ChatMessage[] = Array.from({ length: historyCount }, (_, index) => {
  const fields = { messageID: `h${index + 1}`, text: `第 ${index + 1} 条消息${index % 7 === 0 ? '\n有两行' : ''}`, timestampMs: start + index * 60_000 };
  return index % 3 === 0 ? ownMessage(fields) : chatMessage(fields);
});

/** A picture the page draws itself, so the fixture needs nothing from outside. */
function drawnPicture(width: number, height: number, colors: [string, string]): string {
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  const context = canvas.getContext('2d')!;
  const gradient = context.createLinearGradient(0, 0, width, height);
  gradient.addColorStop(0, colors[0]);
  gradient.addColorStop(1, colors[1]);
  context.fillStyle = gradient;
  context.fillRect(0, 0, width, height);
  return canvas.toDataURL('image/png');
}

function kinds(): ChatMessage[] {
  const picture = drawnPicture(1000, 500, ['#38bdf8', '#6366f1']);
  const cover = drawnPicture(640, 360, ['#f97316', '#db2777']);
  return messagesOfEveryKind().map((message) => {
    if (message.messageID === 'k-image') return { ...message, imageUrl: picture, imagePreviewUrl: picture };
    if (message.messageID === 'k-video') return { ...message, videoSnapshotUrl: cover, videoSnapshotWidth: 640, videoSnapshotHeight: 360 };
    if (message.messageID === 'k-file') return { ...message, fileUrl: '/emoji_default/72-72/001.png', fileName: 'smile.png', fileSize: 0 };
    if (message.messageID === 'k-sticker') return { ...message, stickerUrl: '/emoji_default/72-72/030.png', stickerAssetId: '' };
    return message;
  });
}

/** Pictures and videos of a few pixels, loaded and unavailable. */
function smallMedia(): ChatMessage[] {
  const still = drawnPicture(64, 48, ['#22c55e', '#0ea5e9']);
  const video = { type: 'TIMVideoFileElem', videoUrl: 'https://media.example.com/tiny.mp4', videoSecond: 1 } as const;
  return [
    ownMessage({ messageID: 's-video-cover', ...video, videoSnapshotUrl: still, videoSnapshotWidth: 64, videoSnapshotHeight: 48, timestampMs: start }),
    chatMessage({ messageID: 's-video-bare', ...video, videoSnapshotWidth: 64, videoSnapshotHeight: 48, timestampMs: start + 60_000 }),
    ownMessage({ messageID: 's-image', type: 'TIMImageElem', imageUrl: drawnPicture(2, 2, ['#f43f5e', '#f59e0b']), imageWidth: 2, imageHeight: 2, timestampMs: start + 120_000 }),
    chatMessage({ messageID: 's-image-none', type: 'TIMImageElem', imageUrl: 'data:image/png;base64,AAAA', imageWidth: 24, imageHeight: 24, timestampMs: start + 180_000 }),
  ];
}

declare global {
  interface Window {
    messageFixture: {
      loads: number;
      ready: boolean;
      mountBench: () => Promise<number>;
      clearBench: () => Promise<void>;
      focus: (messageId: string) => void;
      sendOwn: (text: string) => void;
    };
    /** Where a test saw a row as the line of a loading page came in. */
    __rowAtLine?: number;
  }
}
const notABenchPage = () => Promise.reject(new Error('not a bench page'));
window.messageFixture = { loads: 0, ready: false, mountBench: notABenchPage, clearBench: notABenchPage, focus: () => undefined, sendOwn: () => undefined };

/** A peer's text of about a megabyte: 10,000 group mentions, each with an emoji. */
function hugeMentionText(): string {
  const mention = (index: number) => `@成员${index} 请看一下这条消息里的内容，谢谢大家的配合，这一段话写得长一些，好凑满一兆的大小。[e:001] `;
  return Array.from({ length: 10_000 }, (_, index) => mention(index)).join('').padEnd(1_000_000, '。');
}

/** A conversation of `count` messages of the common kinds, for the rendering benchmark. */
function benchMessages(count: number): ChatMessage[] {
  const every = kinds().filter((message) => message.messageID !== 'k-reply');
  const list = Array.from({ length: count }, (_, index) => {
    const base = index % 4 === 0 ? every[index % every.length]! : history[index % history.length]!;
    return { ...base, messageID: `b${index}`, timestampMs: start + index * 60_000 };
  });
  if (benchHuge) list.push(chatMessage({ messageID: 'b-huge', text: hugeMentionText(), timestampMs: start + count * 60_000 }));
  return list;
}

const Fixture = defineComponent({
  setup() {
    const messages = shallowRef<ChatMessage[]>(set === 'history' ? history.slice(-PAGE) : []);
    const loadingMore = ref(false);
    const finished = ref(set !== 'history');
    const focused = ref('');
    window.messageFixture.focus = (messageId) => (focused.value = messageId);
    window.messageFixture.sendOwn = (text) => {
      messages.value = [...messages.value, ownMessage({ messageID: `own-${messages.value.length}`, text, timestampMs: Date.now() })];
    };

    function loadMore(): void {
      if (loadingMore.value || finished.value) return;
      window.messageFixture.loads += 1;
      loadingMore.value = true;
      setTimeout(() => {
        const held = messages.value.length;
        const next = history.slice(Math.max(0, history.length - held - PAGE), history.length - held);
        messages.value = [...next, ...messages.value];
        finished.value = messages.value.length >= history.length;
        loadingMore.value = false;
      }, 30);
    }

    onMounted(() => {
      applyUiSettings(readUiSettings());
      if (set === 'kinds') messages.value = kinds();
      if (set === 'small-media') messages.value = smallMedia();
      if (set === 'bench') {
        const list = benchMessages(benchCount);
        window.messageFixture.mountBench = () =>
          new Promise((done) => {
            const began = performance.now();
            messages.value = list;
            requestAnimationFrame(() => requestAnimationFrame(() => done(performance.now() - began)));
          });
        window.messageFixture.clearBench = () =>
          new Promise((done) => {
            messages.value = [];
            requestAnimationFrame(() => requestAnimationFrame(() => done()));
          });
      }
      window.messageFixture.ready = true;
    });

    return () => [
      h('div', { style: 'height: 100%; display: flex; background: var(--theme-workspace-bg)' }, [
        h('div', { style: 'flex: 1; min-width: 0; height: 100%' }, [
          h(MessageList, {
            conversation: { id: 'C2Cbob', kind: 'c2c', title: 'Bob', avatar: '' },
            messages: messages.value,
            loadingMoreMessages: loadingMore.value,
            messageHistoryFinished: finished.value,
            selfName: 'Alice',
            showReadStatus: true,
            showSelfAvatar: true,
            searchKeyword: query.get('keyword') ?? '',
            focusedMessageId: focused.value,
            onLoadMoreMessages: loadMore,
          }),
        ]),
      ]),
    ];
  },
});

createApp(Fixture).mount('#app');
