// @vitest-environment node
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { build } from 'vite';
import type { PopupWindowOptions } from '../shell/windows/popupWindows';
import type { DesktopProgram } from './desktopProgram';
import { ProgramHome, SHOTS } from './desktopWorld';
import { dragMovesWindow } from './pointerDrag';
import type { FixturePopupKind } from './popupsFixture';
import { startWindowManager, type WindowManager } from './windowManager';

const WEB_ROOT = resolve(import.meta.dirname, '..');
const FIXTURE_PATH = '/e2e-desktop/popups-fixture.html';
const ORIGIN = 'velm://localhost';
const REQUEST_EVENT = 'vk:im-profile-update-request';
const RESPONSE_EVENT = 'vk:im-profile-update-response';

interface PopupState {
  width: number;
  height: number;
  focused: boolean;
  visibility: string;
}

interface ShellAnswer {
  payload: { requestId?: string; ok?: boolean; error?: string };
  source: string;
}

let workDir = '';
let dist = '';
let windowManager: WindowManager | undefined;
let home: ProgramHome | undefined;
let program: DesktopProgram;

/** The whole front end with the fixture page beside index.html, which the popups load. */
async function buildFrontEnd(outDir: string): Promise<void> {
  const previous = process.env.VITE_VELM_CHAT_SDK;
  process.env.VITE_VELM_CHAT_SDK = 'stand-in';
  try {
    await build({
      root: WEB_ROOT,
      configFile: join(WEB_ROOT, 'vite.config.ts'),
      logLevel: 'error',
      build: {
        outDir,
        emptyOutDir: true,
        rollupOptions: { input: { index: join(WEB_ROOT, 'index.html'), popups: join(WEB_ROOT, 'e2e-desktop/popups-fixture.html') } },
      },
    });
  } finally {
    if (previous === undefined) delete process.env.VITE_VELM_CHAT_SDK;
    else process.env.VITE_VELM_CHAT_SDK = previous;
  }
}

beforeAll(async () => {
  workDir = mkdtempSync(join(tmpdir(), 'velm-desktop-popups-'));
  dist = join(workDir, 'dist');
  await buildFrontEnd(dist);
  windowManager = await startWindowManager();
}, 180_000);

afterAll(async () => {
  await home?.dispose();
  await windowManager?.stop();
  if (workDir) rmSync(workDir, { recursive: true, force: true });
});

// One program serves the file: before each test its popups go and its main window loads the
// fixture page afresh, so each test meets the program as just started. After a failure the
// next test gets a new program, which the failure cannot have left in a strange state.
beforeEach(async () => {
  if (!home) {
    home = new ProgramHome();
    program = home.start({ dist });
    await program.waitFor('main', 'window.__VELM_SHELL__', 30_000);
  } else {
    for (const label of (await labels()).filter((label) => label !== 'main')) {
      await program.invoke('main', 'plugin:window|destroy', { label });
      await program.waitForWindow(label, { gone: true });
    }
  }
  await program.run('main', `window.__leftPage = true; return 'ok';`);
  // The main window keeps its label and its shell bridge on the fixture page. Nothing runs in
  // its page until the new one is in: an order cut off by the page going is never answered.
  sendAway('main', `location.href = ${JSON.stringify(ORIGIN + FIXTURE_PATH)};`);
  await program.waitFor('main', `!window.__leftPage && location.href === ${JSON.stringify(ORIGIN + FIXTURE_PATH)} && window.__fixtureReady`);
}, 60_000);

afterEach(async (context) => {
  if (context.task.result?.state !== 'fail') return;
  console.error(home?.lastErrors());
  await home?.dispose();
  home = undefined;
}, 60_000);

/**
 * Runs the script in the window's page a moment after the order, without waiting for an
 * answer: the script ends the page or the window, which may take the answer with it.
 */
function sendAway(label: string, script: string): void {
  void program.run(label, `setTimeout(() => { ${script} }); return 'ok';`).catch(() => undefined);
}

/** Opens the popup as the main window asks for it; answers the request it made. */
async function openPopup(kind: FixturePopupKind, page = '/'): Promise<PopupWindowOptions> {
  const options = await program.value<PopupWindowOptions>('main', `window.__popups.popupOptions(${JSON.stringify(kind)}, ${JSON.stringify(page)})`);
  await program.value('main', `window.__popups.openPopupWindow(${JSON.stringify(options)})`);
  return options;
}

async function openProductPopup(kind: FixturePopupKind): Promise<PopupWindowOptions> {
  const options = await openPopup(kind);
  await program.waitForSelector(options.label, `[data-view="${kind}"]`);
  return options;
}

async function openFixturePopup(kind: FixturePopupKind): Promise<PopupWindowOptions> {
  const options = await openPopup(kind, FIXTURE_PATH);
  await program.waitFor(options.label, 'window.__fixtureReady');
  return options;
}

function popupState(label: string): Promise<PopupState> {
  return program.value<PopupState>(label, `({ width: innerWidth, height: innerHeight, focused: document.hasFocus(), visibility: document.visibilityState })`);
}

async function labels(): Promise<string[]> {
  return (await program.windows()).map((window) => window.label).sort();
}

async function waitForSize(label: string, width: number | string, height: number | string): Promise<void> {
  try {
    await program.waitFor(label, `innerWidth === ${width} && innerHeight === ${height}`);
  } catch (error) {
    throw new Error(`${String(error)} state ${JSON.stringify(await popupState(label))} screen ${await program.value(label, '[screen.width, screen.height, screen.availWidth, screen.availHeight]')}`);
  }
}

/** A click that closes the window it is in. */
function clickAway(label: string, selector: string): void {
  sendAway(label, `document.querySelector(${JSON.stringify(selector)}).click();`);
}

describe('popup windows of the desktop program', () => {
  it.each<[FixturePopupKind, string]>([
    ['about-popup', '关于我们'],
    ['settings-popup', '设置'],
    ['profile-edit-popup', '编辑资料'],
    ['avatar-picker-popup', '修改头像'],
  ])('opening the %s makes a window of its label, page, title and size, in front', async (kind, heading) => {
    const options = await openProductPopup(kind);
    const window = await program.waitForWindow(options.label);
    expect(window).toEqual({ label: options.label, url: `${ORIGIN}${options.url}`, title: `Velm - ${heading}`, visible: true });
    await waitForSize(options.label, options.width, options.height);
    expect(await program.invoke(options.label, 'plugin:window|inner_size')).toEqual({ width: options.width, height: options.height });
    await program.waitFor(options.label, 'document.hasFocus()');
    // Each window's page hears of its focus on its own.
    await program.waitFor('main', '!document.hasFocus()');
    expect(await labels()).toEqual(['main', options.label]);
    await program.shot(options.label, SHOTS, `popup-${kind}`);
  });

  it('each popup moves when its frameless title area is dragged', async () => {
    const grips: [FixturePopupKind, string][] = [
      ['settings-popup', '.pane-frame-header h2'],
      ['about-popup', '.pane-frame-site'],
      ['profile-edit-popup', '.profile-identity span'],
      ['avatar-picker-popup', '.avatar-title span'],
    ];
    for (const [kind, grip] of grips) {
      const options = await openProductPopup(kind);
      await waitForSize(options.label, options.width, options.height);
      await program.waitForSelector(options.label, grip);
      expect(await dragMovesWindow(program, options.label, grip), kind).toBe(true);
      if (kind !== 'settings-popup') continue;
      // Its content is a drag region too, but the scroll bar drawn over the content scrolls it.
      await program.run(options.label, `const pad = document.createElement('div'); pad.style.height = '3000px'; document.querySelector('.pane-frame-content').append(pad); return 'ok';`);
      expect(await dragMovesWindow(program, options.label, '.pane-frame-content', 'scroll-bar')).toBe(false);
      expect(await program.value<number>(options.label, `document.querySelector('.pane-frame-content').scrollTop`)).toBeGreaterThan(0);
    }
  });

  it('opening an open popup again keeps its one window and page, gives back its size and brings it to the front', async () => {
    const about = await openProductPopup('about-popup');
    await program.run(about.label, `window.__firstPage = true; return 'ok';`);
    const settings = await openProductPopup('settings-popup');
    await program.waitFor(settings.label, 'document.hasFocus()');
    await program.waitFor(about.label, '!document.hasFocus()');

    // The user made the about window smaller and put it away.
    await program.invoke('main', 'plugin:window|set_min_size', { label: about.label, width: 400, height: 300 });
    await program.invoke('main', 'plugin:window|set_size', { label: about.label, width: 600, height: 500 });
    await waitForSize(about.label, 600, 500);
    await program.invoke('main', 'plugin:window|minimize', { label: about.label });
    await program.waitFor(about.label, `document.visibilityState === 'hidden'`);

    await openPopup('about-popup');
    await program.waitFor(about.label, `document.visibilityState === 'visible' && document.hasFocus()`);
    await waitForSize(about.label, about.width, about.height);
    expect(await labels()).toEqual(['main', about.label, settings.label]);
    expect(await program.value<boolean>(about.label, 'window.__firstPage === true')).toBe(true);
    await program.waitFor(settings.label, `!document.hasFocus()`);
    expect((await popupState(settings.label)).visibility).toBe('visible');
  });

  it('the window controls row minimizes, maximizes and restores its own window', async () => {
    const picker = await openFixturePopup('avatar-picker-popup');
    await waitForSize(picker.label, picker.width, picker.height);

    await program.click(picker.label, '[aria-label="minimize"]');
    await program.waitFor(picker.label, `document.visibilityState === 'hidden'`);
    expect(await popupState('main')).toMatchObject({ visibility: 'visible' });
    expect(await labels()).toEqual(['main', picker.label]);
    await program.value('main', `window.__popups.raiseWindow({ label: ${JSON.stringify(picker.label)} })`);
    await program.waitFor(picker.label, `document.visibilityState === 'visible' && document.hasFocus()`);

    await program.click(picker.label, '[aria-label="toggle maximize"]');
    // Maximized: the whole width, and the screen's height less what the window manager keeps
    // for the window's frame.
    await program.waitFor(picker.label, `innerWidth === screen.width && innerHeight > screen.height - 40 && innerHeight > ${picker.height}`);
    await program.shot(picker.label, SHOTS, 'popup-maximized');
    await program.click(picker.label, '[aria-label="toggle maximize"]');
    await waitForSize(picker.label, picker.width, picker.height);
    await program.shot(picker.label, SHOTS, 'popup-restored');
    expect(await program.value(picker.label, 'window.__popup.presses')).toEqual([
      { button: 'minimize', outcome: 'ok' },
      { button: 'toggle-maximize', outcome: 'ok' },
      { button: 'toggle-maximize', outcome: 'ok' },
    ]);
    expect((await popupState('main')).width).toBe(320);
  });

  it.each<[string, FixturePopupKind, string, string, (label: string) => void]>([
    ['closeCurrentWindow in its page', 'avatar-picker-popup', FIXTURE_PATH, 'window.__fixtureReady', (label) => sendAway(label, 'void window.__popup.closeCurrentWindow();')],
    ['the close button of its controls row', 'avatar-picker-popup', FIXTURE_PATH, 'window.__fixtureReady', (label) => clickAway(label, '[aria-label="close"]')],
    [
      'the close button of the register window',
      'register-popup',
      '/',
      `document.querySelector('.desktop-window-control.close') && !document.querySelector('.register-mask')`,
      (label) => clickAway(label, '.desktop-window-control.close'),
    ],
  ])('%s closes that popup only', async (_name, kind, page, shown, close) => {
    const options = await openPopup(kind, page);
    const other = await openProductPopup('about-popup');
    await program.waitFor(options.label, shown);
    await program.shot(options.label, SHOTS, `closing-${kind}`);
    close(options.label);
    await program.waitForWindow(options.label, { gone: true });
    expect(await labels()).toEqual(['main', other.label]);
    expect(await popupState(other.label)).toMatchObject({ visibility: 'visible' });
  });
});

describe('profile changes that popups ask of the main window', () => {
  const VALID = { nick: '小明', gender: 1, birthday: 20000101, location: '上海', selfSignature: '你好', avatar: 'https://cdn.velm.test/a.jpg' };
  let nextRequest = 0;

  /** Each popup page keeps every profile answer it hears, with the window that sent it. */
  async function hearAnswers(label: string): Promise<void> {
    await program.run(
      label,
      `window.__answers = [];
       await window.__VELM_SHELL__.listen(${JSON.stringify(RESPONSE_EVENT)}, (event) => window.__answers.push({ payload: event.payload, source: event.source }));
       return 'ok';`,
    );
  }

  /** Sends the request as a popup page does, straight over the shell's events; answers its id. */
  async function sendRequest(label: string, payload: unknown): Promise<string> {
    nextRequest += 1;
    const requestId = `req-test-${nextRequest}`;
    await program.run(label, `await window.__VELM_SHELL__.emit(${JSON.stringify(REQUEST_EVENT)}, ${JSON.stringify({ requestId, payload })}); return 'ok';`);
    return requestId;
  }

  async function answerTo(label: string, requestId: string): Promise<ShellAnswer> {
    const find = `window.__answers.find((answer) => answer.payload?.requestId === ${JSON.stringify(requestId)})`;
    await program.waitFor(label, find);
    return program.value<ShellAnswer>(label, find);
  }

  function applied(): Promise<unknown[]> {
    return program.value<unknown[]>('main', 'window.__popups.chat.updates');
  }

  beforeEach(async () => {
    for (const kind of ['profile-edit-popup', 'about-popup'] as const) {
      const { label } = await openProductPopup(kind);
      await hearAnswers(label);
    }
  });

  it.each<[string, unknown, { ok: boolean; error?: string }, unknown[]]>([
    ['a whole profile change is applied', VALID, { ok: true }, [VALID]],
    ['clearing the birthday is applied', { birthday: null }, { ok: true }, [{ birthday: null }]],
    ['a nickname that is not text is refused', { nick: 42 }, { ok: false, error: '资料内容无效' }, []],
    ['an avatar that is not a web address is refused', { avatar: 'javascript:alert(1)' }, { ok: false, error: '资料内容无效' }, []],
    ['a member the chat profile does not have is refused', { nick: '小明', role: 'admin' }, { ok: false, error: '资料内容无效' }, []],
    ['a payload that is not a record is refused', ['nick', '小明'], { ok: false, error: '资料内容无效' }, []],
  ])('from the profile window, %s and answered in kind', async (_name, payload, answer, changes) => {
    const requestId = await sendRequest('modal-profile-edit', payload);
    expect(await answerTo('modal-profile-edit', requestId)).toEqual({ payload: { requestId, ...answer }, source: 'main' });
    expect(await applied()).toEqual(changes);
  });

  it('a chat change that fails is answered with its error', async () => {
    await program.run('main', `window.__popups.chat.failWith = 'IM同步失败'; return 'ok';`);
    const requestId = await sendRequest('modal-profile-edit', { nick: '小明' });
    expect((await answerTo('modal-profile-edit', requestId)).payload).toEqual({ requestId, ok: false, error: 'IM同步失败' });
    expect(await applied()).toEqual([]);
  });

  it('the same request from the about window is neither applied nor answered', async () => {
    const fromAbout = await sendRequest('modal-about', { nick: '冒名' });
    // Requests reach the main window in the order they were sent: once the later one is
    // answered, the about window's has been dealt with.
    const later = await sendRequest('modal-profile-edit', { nick: '小明' });
    expect((await answerTo('modal-profile-edit', later)).payload).toEqual({ requestId: later, ok: true });
    expect(await applied()).toEqual([{ nick: '小明' }]);
    for (const label of ['modal-about', 'modal-profile-edit']) {
      const heard = await program.value<ShellAnswer[]>(label, 'window.__answers');
      expect(heard.map((answer) => answer.payload.requestId)).not.toContain(fromAbout);
    }
  });

  it('the popup side of the bridge resolves on the main window’s answer and rejects with its error', async () => {
    const picker = await openFixturePopup('avatar-picker-popup');
    const request = (payload: unknown) =>
      program.value<string>(picker.label, `window.__popup.requestMainWindowImProfileUpdate(${JSON.stringify(payload)}).then(() => 'resolved', (error) => error.message)`);
    expect(await request({ avatar: 'https://cdn.velm.test/b.jpg' })).toBe('resolved');
    await program.run('main', `window.__popups.chat.failWith = 'IM同步失败'; return 'ok';`);
    expect(await request({ nick: '小红' })).toBe('IM同步失败');
    expect(await request({ gender: 1.5 })).toBe('资料内容无效');
    expect(await applied()).toEqual([{ avatar: 'https://cdn.velm.test/b.jpg' }]);
  });
});
