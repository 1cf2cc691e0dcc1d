import { afterEach, describe, expect, it, vi } from 'vitest';
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils';
import { imService, type ChatMessage, type UserProfile } from '../../../chat-service';
import { MiniProgramApi, type MiniProgramItem } from '../../../moments/miniPrograms/miniProgramApi';
import { installFakeShell, type InstalledFakeShell } from '../../../shell/fakeShell';
import { toast } from '../../../shell/widgets/toast';
import { chatMessage } from '../../testing/chatMessageFixture';
import CallingMessageBubble from '../CallingMessageBubble.vue';
import LocationMessageBubble from '../location/LocationMessageBubble.vue';
import LocationPreviewDialog from '../location/LocationPreviewDialog.vue';
import MiniProgramMessageBubble from './MiniProgramMessageBubble.vue';
import RelayMessageBubble from './RelayMessageBubble.vue';
import StickerMessageBubble from '../media/StickerMessageBubble.vue';
import { stickerKey } from '../../stickers/useStickerUrls';
import UserCardMessageBubble from './UserCardMessageBubble.vue';
import { buildMapMarkerPageUrl } from '../location/mapMarkerPage';
import { useLocationPreview } from '../location/useLocationPreview';

const mounted: VueWrapper[] = [];
let shell: InstalledFakeShell | null = null;
afterEach(() => {
  for (const wrapper of mounted.splice(0)) wrapper.unmount();
  useLocationPreview().closeLocationPreview();
  shell?.uninstall();
  shell = null;
  vi.restoreAllMocks();
  document.body.innerHTML = '';
});

function mountIt<T>(component: T, props: Record<string, unknown>) {
  const wrapper = mount(component as never, { props: { conversationKind: 'c2c', showReadStatus: false, ...props }, attachTo: document.body } as never);
  mounted.push(wrapper);
  return wrapper;
}

const custom = (fields: Partial<ChatMessage>) => chatMessage({ type: 'TIMCustomElem', ...fields });

describe('personal card bubble', () => {
  it('titles a card without nickname by its user id and opens that profile', async () => {
    const wrapper = mountIt(UserCardMessageBubble, { message: custom({ userCard: { userId: 'carol', nickname: '', avatar: '' } }) });
    expect(wrapper.find('.user-card-title').text()).toBe('carol');
    expect(wrapper.find('.user-card-avatar').text()).toBe('C');
    expect(wrapper.find('.card-subtitle').text()).toBe('这家伙很懒,什么都没留下');
    await wrapper.trigger('click');
    const [[request]] = wrapper.emitted('open-profile') as unknown as [[{ userId: string; preferredPlacement: string; anchorEl: HTMLElement }]];
    expect(request.userId).toBe('carol');
    expect(request.preferredPlacement).toBe('right');
    expect(request.anchorEl).toBe(wrapper.element);
  });

  it("shows the sharer's nickname only until the card's user has answered with their own name", async () => {
    const answers = new Map<string, (profiles: UserProfile[]) => void>();
    const lookup = vi.spyOn(imService, 'getUserProfiles').mockImplementation((ids) => new Promise((resolve) => answers.set(String(ids[0]), resolve)));
    const profile = (userID: string, nick: string): UserProfile => ({ userID, nick, avatar: '', signature: '', gender: '', location: '' });
    const card = (userId: string) => custom({ userCard: { userId, nickname: '管理员', avatar: '' } });
    const wrapper = mountIt(UserCardMessageBubble, { message: card('10001') });
    const title = () => wrapper.find('.user-card-title').text();
    expect(title()).toBe('管理员');
    expect(lookup).toHaveBeenCalledWith(['10001']);

    // The message changes to a card of another user before the first answer: the late answer is not taken.
    await wrapper.setProps({ message: card('carol') } as never);
    answers.get('carol')!([profile('carol', 'Carol')]);
    await flushPromises();
    answers.get('10001')!([profile('10001', 'Mallory')]);
    await flushPromises();
    expect([title(), wrapper.find('.user-card-avatar').text()]).toEqual(['Carol', 'C']);
  });

  it.each<[string, string, UserProfile[]]>([
    ['a profile without nickname', 'carol', [{ userID: 'carol', nick: ' ', avatar: '', signature: '', gender: '', location: '' }]],
    ['no profile', '管理员', []],
  ])('with %s the card reads %s', async (_case, shown, profiles) => {
    vi.spyOn(imService, 'getUserProfiles').mockResolvedValue(profiles);
    const wrapper = mountIt(UserCardMessageBubble, { message: custom({ userCard: { userId: 'carol', nickname: '管理员', avatar: '' } }) });
    await flushPromises();
    expect(wrapper.find('.user-card-title').text()).toBe(shown);
  });

  it('emits nothing for a card without user id', async () => {
    const wrapper = mountIt(UserCardMessageBubble, { message: custom({ userCard: { userId: ' ', nickname: 'N', avatar: '' } }) });
    await wrapper.trigger('click');
    expect(wrapper.emitted('open-profile')).toBeUndefined();
  });
});

describe('sticker, chat record and call record bubbles', () => {
  it('shows [表情] while a desktop sticker waits for the cache, else the resolved or remote address', () => {
    shell = installFakeShell();
    const waiting = mountIt(StickerMessageBubble, { message: custom({ stickerAssetId: 'a1', stickerUrl: 'https://x/s.gif' }), resolvedStickerUrls: {} });
    expect(waiting.text()).toBe('[表情]');
    const sticker = custom({ stickerAssetId: 'a1', stickerUrl: 'https://x/s.gif' });
    const resolved = mountIt(StickerMessageBubble, { message: sticker, resolvedStickerUrls: { [stickerKey(sticker)]: 'blob:cached' } });
    expect(resolved.find('img').attributes('src')).toBe('blob:cached');
  });

  it.each<[string[], string, string[]]>([
    [['only line'], 'only line', []],
    [['1', '2', '3', '4', '5'], '1', ['1', '2', '3']],
  ])('chat record %j', (lines, title, shown) => {
    const wrapper = mountIt(RelayMessageBubble, { message: chatMessage({ type: 'TIMRelayElem', relayAbstractList: lines }) });
    expect(wrapper.find('.relay-title').text()).toBe(title);
    expect(wrapper.findAll('.relay-lines li').map((item) => item.text())).toEqual(shown);
  });

  it.each<[Partial<ChatMessage>, string]>([
    [{ callingInfo: null, previewText: '[通话]' }, '[通话]'],
    [{ callingInfo: null, previewText: '' }, '通话'],
  ])('call record without call information shows %j', (fields, text) => {
    expect(mountIt(CallingMessageBubble, { message: custom(fields) }).find('.calling-text').text()).toBe(text);
  });

  it('shows failures of own call records', () => {
    const wrapper = mountIt(CallingMessageBubble, { message: custom({ isSelf: true, status: 'fail', callingInfo: { kind: 'video', content: '已取消' } as ChatMessage['callingInfo'] }) });
    expect(wrapper.find('[aria-label="发送失败"]').exists()).toBe(true);
  });
});

describe('mini-program card bubble', () => {
  const item: MiniProgramItem = { id: '1', title: '天气', icon: '', description: '', entryType: 'app', url: '', host: '', appId: 'weather', sort: 0 };

  it('fetches the list once for two quick clicks and opens the matched program', async () => {
    let release: (items: MiniProgramItem[]) => void = () => undefined;
    const fetchEnabled = vi.spyOn(MiniProgramApi, 'fetchEnabled').mockImplementation(() => new Promise((resolve) => (release = resolve)));
    const opened = vi.fn();
    window.addEventListener('vk:open-mini-program', opened);
    const wrapper = mountIt(MiniProgramMessageBubble, { message: custom({ miniProgram: { title: '天气', icon: '', description: '', entryType: 'app', appId: 'WEATHER ' } }) });
    expect(wrapper.find('.card-subtitle').text()).toBe('打开应用');
    await wrapper.trigger('click');
    await wrapper.trigger('click');
    release([item]);
    await flushPromises();
    expect(fetchEnabled).toHaveBeenCalledTimes(1);
    expect(fetchEnabled).toHaveBeenCalledWith({ force: true });
    expect((opened.mock.calls[0]![0] as CustomEvent).detail).toEqual({ item });
    window.removeEventListener('vk:open-mini-program', opened);
  });

  it.each<[string, () => Promise<MiniProgramItem[]>, string, string]>([
    ['a program no longer offered', async () => [], 'info', '该小程序已下架'],
    ['a failing list', async () => Promise.reject(new Error('获取小程序列表失败')), 'error', '获取小程序列表失败'],
  ])('tells about %s', async (_name, answer, kind, text) => {
    vi.spyOn(MiniProgramApi, 'fetchEnabled').mockImplementation(answer);
    const shown = vi.spyOn(toast, kind as 'info' | 'error').mockImplementation(() => undefined as never);
    const wrapper = mountIt(MiniProgramMessageBubble, { message: custom({ miniProgram: { title: 'x', icon: '', description: '', entryType: 'web', url: 'https://x.example.com' } }) });
    await wrapper.trigger('click');
    await flushPromises();
    expect(shown).toHaveBeenCalledWith(text);
  });
});

describe('location bubble and preview', () => {
  const place = () =>
    chatMessage({ type: 'TIMLocationElem', locationDescription: 'Building A\nNo. 5 Road\nCity', locationLatitude: 39.9, locationLongitude: 116.4 });

  it('titles the place by its first line and opens the shared preview', async () => {
    const wrapper = mountIt(LocationMessageBubble, { message: place() });
    expect(wrapper.find('.location-title').text()).toBe('Building A');
    expect(wrapper.find('.location-subtitle').text()).toBe('No. 5 Road City');
    expect(wrapper.find('.location-map img').exists()).toBe(false);
    await wrapper.trigger('click');
    expect(useLocationPreview().locationPreview.value).toEqual({ latitude: 39.9, longitude: 116.4, title: 'Building A', subtitle: 'No. 5 Road City' });
  });

  it('opens no preview without finite coordinates', async () => {
    const wrapper = mountIt(LocationMessageBubble, { message: chatMessage({ type: 'TIMLocationElem', locationDescription: 'x', locationLatitude: null, locationLongitude: 3 }) });
    await wrapper.trigger('click');
    expect(useLocationPreview().locationPreview.value).toBeNull();
  });

  it('opens the place in the map page and closes, and closes on Escape', async () => {
    shell = installFakeShell();
    shell.hub.handle('plugin:opener|open_url', () => null);
    mounted.push(mount(LocationPreviewDialog, { attachTo: document.body }));
    useLocationPreview().openLocationPreview({ latitude: 39.9, longitude: 116.4, title: ' 天安门 ' });
    await flushPromises();
    expect(document.body.querySelector('.location-preview-map')!.textContent).toContain('未配置地图预览');
    [...document.body.querySelectorAll<HTMLButtonElement>('button')].find((button) => button.textContent === '在地图中打开')!.click();
    await flushPromises();
    expect(shell.hub.callsOf('plugin:opener|open_url')[0]!.args['url']).toBe(buildMapMarkerPageUrl(39.9, 116.4, '天安门'));
    expect(buildMapMarkerPageUrl(39.9, 116.4, '天安门')).toContain('/marker?position=116.400000,39.900000&name=%E5%A4%A9');
    expect(useLocationPreview().locationPreview.value).toBeNull();

    useLocationPreview().openLocationPreview({ latitude: 1, longitude: 2 });
    const escape = new KeyboardEvent('keydown', { key: 'Escape', cancelable: true });
    window.dispatchEvent(escape);
    expect(escape.defaultPrevented).toBe(true);
    expect(useLocationPreview().locationPreview.value).toBeNull();
  });
});
