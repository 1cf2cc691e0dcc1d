// @vitest-environment node
import { mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { useFixtureBrowser } from './fixtureBrowser';

const SCREENSHOT_DIR = join(tmpdir(), 'velm-e2e');

const fixtures = useFixtureBrowser();

beforeAll(() => {
  mkdirSync(SCREENSHOT_DIR, { recursive: true });
});

async function openWith(page: Page, themeMode: string, lightThemeId = 'default'): Promise<void> {
  await page.goto(`${fixtures.address}e2e/theme-fixture.html`);
  await page.evaluate(([mode, id]) => {
    localStorage.setItem('ui_theme_mode', mode!);
    localStorage.setItem('ui_light_theme_id', id!);
  }, [themeMode, lightThemeId]);
  await page.reload();
  await page.waitForSelector('html[data-ui-theme-resolved] .vk-toast');
}

function appearance(page: Page) {
  return page.evaluate(() => ({
    resolved: document.documentElement.dataset['uiThemeResolved'],
    mode: document.documentElement.dataset['uiThemeMode'],
    body: getComputedStyle(document.body).backgroundColor,
    card: getComputedStyle(document.querySelector('.vk-danger-dialog')!).backgroundColor,
    title: getComputedStyle(document.querySelector('.vk-danger-dialog-title')!).color,
  }));
}

describe('theme switching in Chromium', () => {
  it('shows light, dark and the system preference, following the system while asked to', async () => {
    const page = await fixtures.browser.newPage({ viewport: { width: 900, height: 600 }, colorScheme: 'light' });

    await openWith(page, 'light', 'green');
    expect(await appearance(page)).toEqual({
      resolved: 'light',
      mode: 'light',
      body: 'rgb(216, 238, 226)',
      card: 'rgba(255, 255, 255, 0.92)',
      title: 'rgb(15, 23, 42)',
    });
    await page.screenshot({ path: join(SCREENSHOT_DIR, 'theme-light-green.png') });

    await openWith(page, 'dark', 'green');
    expect(await appearance(page)).toMatchObject({ resolved: 'dark', body: 'rgb(18, 29, 42)', card: 'rgba(39, 56, 77, 0.92)', title: 'rgb(248, 250, 252)' });
    await page.screenshot({ path: join(SCREENSHOT_DIR, 'theme-dark.png') });

    // A chosen theme ignores the system.
    await page.emulateMedia({ colorScheme: 'light' });
    expect((await appearance(page)).resolved).toBe('dark');

    await openWith(page, 'system');
    expect(await appearance(page)).toMatchObject({ resolved: 'light', mode: 'system', body: 'rgb(238, 244, 255)' });
    await page.emulateMedia({ colorScheme: 'dark' });
    await page.waitForSelector('html[data-ui-theme-resolved=dark]');
    expect(await appearance(page)).toMatchObject({ resolved: 'dark', mode: 'system', body: 'rgb(18, 29, 42)' });
    await page.screenshot({ path: join(SCREENSHOT_DIR, 'theme-system-dark.png') });
    await page.emulateMedia({ colorScheme: 'light' });
    await page.waitForSelector('html[data-ui-theme-resolved=light]');
    await page.close();
  }, 60000);

  it('scales nested text once at a stored font scale', async () => {
    const page = await fixtures.browser.newPage({ viewport: { width: 900, height: 600 } });
    await page.goto(`${fixtures.address}e2e/theme-fixture.html`);
    await page.evaluate(() => localStorage.setItem('ui_font_scale', '1.3'));
    await page.reload();
    await page.waitForSelector('html[data-ui-font-scale="1.30"] .vk-toast');
    const sizes = await page.evaluate(() => {
      const size = (selector: string) => getComputedStyle(document.querySelector(selector)!).fontSize;
      const inserted = document.createElement('span');
      inserted.className = 'inserted';
      inserted.innerHTML = '<b style="font-size: 0.5em">x</b>';
      document.querySelector('.theme-fixture-text')!.append(inserted);
      return new Promise<Record<string, string>>((resolve) =>
        requestAnimationFrame(() =>
          resolve({ text: size('.theme-fixture-text'), inserted: size('.inserted'), nested: size('.inserted b'), title: size('.vk-danger-dialog-title') }),
        ),
      );
    });
    // The paragraph is 16 px, the dialog title 18 px, the nested bold half of its parent.
    expect(sizes).toEqual({ text: '20.8px', inserted: '20.8px', nested: '10.4px', title: '23.4px' });
    await page.close();
  }, 60000);

  it.each([
    ['PingFang', '/fonts/PingFang-Medium.woff2'],
    ['AliFangYuan', '/fonts/AlimamaFangYuanTiVF-Thin.woff2'],
  ])('draws the page in the shipped %s face once it is chosen', async (family, file) => {
    const page = await fixtures.browser.newPage({ viewport: { width: 900, height: 600 } });
    const fetched: string[] = [];
    page.on('requestfinished', (request) => fetched.push(new URL(request.url()).pathname));
    await page.goto(`${fixtures.address}e2e/theme-fixture.html`);
    await page.evaluate((chosen) => localStorage.setItem('ui_font_family', chosen), family);
    await page.reload();
    await page.waitForSelector(`html[data-ui-font-family="${family}"] .vk-toast`);
    await page.waitForFunction(() => document.fonts.status === 'loaded');
    const faces = await page.evaluate(() => [...document.fonts].filter((face) => face.status === 'loaded').map((face) => face.family.replace(/["']/g, '')));
    expect(faces).toContain(family);
    expect(fetched).toContain(file);
    // The program's own texts are in the cut face, not left to a fallback.
    expect(await page.evaluate((chosen) => document.fonts.check(`16px "${chosen}"`, '网络线路不可用，是否重试？'), family)).toBe(true);
    await page.screenshot({ path: join(SCREENSHOT_DIR, `font-${family}.png`) });
    await page.close();
  }, 60000);
});
