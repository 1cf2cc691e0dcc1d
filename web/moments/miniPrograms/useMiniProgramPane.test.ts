// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { normalizeMiniProgramItem, type MiniProgramItem } from './miniProgramApi';
import { framedAddress, useMiniProgramPane } from './useMiniProgramPane';

const listed = [
  normalizeMiniProgramItem({ id: 'w', title: '天气', entryType: 'app', appId: 'weather' }),
  normalizeMiniProgramItem({ id: 'n', title: '便签', entryType: 'web', url: 'https://notes.example/app' }),
];

describe('the mini-program pane', () => {
  it('selects a requested entry by key and shows the server record of it, not the request', async () => {
    const programs = useMiniProgramPane({ fetchEnabled: async () => listed });
    programs.applyOpenRequest(normalizeMiniProgramItem({ id: 'n', title: '便签', entryType: 'web', url: 'https://elsewhere.example/' }));
    await programs.load(false);
    expect(programs.selected.value).toEqual(listed[1]);
  });

  it('ends on the first entry when the requested one is not listed, and keeps the list after a failed refresh', async () => {
    let fail = false;
    const programs = useMiniProgramPane({
      fetchEnabled: async () => {
        if (fail) throw new Error('');
        return listed;
      },
    });
    programs.applyOpenRequest({ ...listed[0]!, id: 'gone' } as MiniProgramItem);
    await programs.load(false);
    expect(programs.selected.value).toEqual(listed[0]);
    fail = true;
    await programs.load(true);
    expect(programs.pane).toMatchObject({ error: '获取小程序列表失败', items: listed });
  });

  it.each([
    { chosenBy: 'a click in the list', choose: (programs: ReturnType<typeof useMiniProgramPane>) => programs.select(listed[1]!) },
    { chosenBy: 'a card opened in a chat', choose: (programs: ReturnType<typeof useMiniProgramPane>) => programs.applyOpenRequest(listed[1]!) },
  ])('an entry chosen by $chosenBy while the list loads stays chosen when the list arrives', async ({ choose }) => {
    const answers: ((items: MiniProgramItem[]) => void)[] = [];
    const programs = useMiniProgramPane({ fetchEnabled: () => new Promise((resolve) => answers.push(resolve)) });
    const firstLoad = programs.load(false);
    answers[0]!(listed);
    await firstLoad;
    expect(programs.selected.value).toEqual(listed[0]);
    const refresh = programs.load(true);
    choose(programs);
    answers[1]!(listed);
    await refresh;
    expect(programs.selected.value).toEqual(listed[1]);
  });

  it.each([
    ['https://notes.example/app', 'https://notes.example/app'],
    ['HTTP://Notes.Example', 'http://notes.example/'],
    ['javascript:alert(1)', ''],
    ['velm://localhost/?settingsPopup=1', ''],
    ['/relative/page', ''],
    ['data:text/html,<p>x</p>', ''],
  ])('frames %j as %j', (url, framed) => {
    expect(framedAddress({ entryType: 'web', url })).toBe(framed);
  });
});
