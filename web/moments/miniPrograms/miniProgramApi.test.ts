// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { signedInClient } from '../../contacts/services/serviceTestSupport';
import { useStandInServer } from '../../test-support/standIn';
import type { MiniProgramPayload } from '../../chat-service';
import { createMiniProgramApi, findMiniProgram, normalizeMiniProgramItem, normalizeMiniProgramUrl, type MiniProgramItem } from './miniProgramApi';

const server = useStandInServer();

const item = (fields: Partial<MiniProgramItem>): MiniProgramItem => normalizeMiniProgramItem({ title: 'x', ...fields });
const webCard = (url: string, title = '便签'): MiniProgramPayload => ({ title, icon: '', description: '', entryType: 'web', url, appId: '' }) as MiniProgramPayload;

describe('MiniProgramApi', () => {
  it('lists the enabled mini programs sorted, from the cache within five minutes unless forced', async () => {
    const { client, seen } = await signedInClient(server());
    const clock = { now: 0 };
    const api = createMiniProgramApi(client, () => clock.now);
    const items = await api.fetchEnabled();
    expect(items.map((entry) => entry.appId || entry.entryType)).toEqual(['weather', 'favorites', 'web', 'calendar']);
    clock.now = 299_999;
    expect(await api.fetchEnabled()).toBe(items);
    await api.fetchEnabled({ force: true });
    expect(seen.filter((request) => request.url.includes('/app/miniProgram/list'))).toHaveLength(2);
  });

  it('drops entries without what their kind needs and keeps server order for equal sorts', async () => {
    const rows = [{ title: 'b', entryType: 'web', url: 'https://b', sort: 2 }, 'x', { title: 'a', entryType: 'APP', appId: 'weather', sort: '1' }, { title: '', url: 'https://c' }, { title: 'd', entryType: 'app' }, { title: 'z', url: 'https://z', sort: 'x' }];
    const api = createMiniProgramApi({ get: async () => ({ data: { code: 200, data: rows } }) as never });
    expect((await api.fetchEnabled()).map((entry) => entry.title)).toEqual(['z', 'a', 'b']);
    const refusing = createMiniProgramApi({ get: async () => ({ data: { code: 200, data: {} } }) as never });
    await expect(refusing.fetchEnabled()).rejects.toThrow('小程序接口 data 不是数组');
  });

  it.each([
    ['trailing slashes, case, default port and fragment', 'HTTPS://Notes.Example.com:443/app///#top', true],
    ['another path', 'https://notes.example.com/other', false],
  ])('matches a web card by address despite %s', (_name, url, matches) => {
    const listed = item({ title: '便签', entryType: 'web', url: 'https://notes.example.com/app' });
    expect(findMiniProgram([listed], webCard(url)) === listed).toBe(matches);
  });

  it('tells two custom-scheme cards with equal paths apart, and still matches the same one', () => {
    const notes = item({ title: '便签', entryType: 'web', url: 'notes://open/page?id=1' });
    const maps = item({ title: '地图', entryType: 'web', url: 'maps://open/page?id=1' });
    expect(findMiniProgram([notes, maps], webCard('maps://open/page?id=1', '别的'))).toBe(maps);
    expect(findMiniProgram([notes, maps], webCard('notes://open/page?id=1/', '别的'))).toBe(notes);
    expect(findMiniProgram([notes], webCard('other://open/page?id=1', '别的'))).toBeNull();
  });

  it('falls back to the stated host only with equal titles, and matches app cards by id in any case', () => {
    const listed = item({ title: '便签', entryType: 'web', url: 'https://notes.example.com/app?v=1', host: 'Notes.Example.com' });
    expect(findMiniProgram([listed], webCard('https://notes.example.com/app?v=2'))).toBe(listed);
    expect(findMiniProgram([listed], webCard('https://notes.example.com/app?v=2', '别的'))).toBeNull();
    const weather = item({ entryType: 'app', appId: 'weather' });
    expect(findMiniProgram([listed, weather], { title: '', icon: '', description: '', entryType: 'app', appId: ' Weather ' } as MiniProgramPayload)).toBe(weather);
    expect(normalizeMiniProgramUrl('not a url//')).toBe('not a url');
  });
});
