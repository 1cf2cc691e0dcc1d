import { mkdirSync } from 'node:fs';
import { resolve } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { readableInBothPalettes, signedInPage, startSignInWorld, type E2eWorld } from './support';

// With the business API answering 500, a list that could not be read says so and offers 重试;
// it never reads as empty data. Once the API is back, 重试 shows what there is.
const SHOTS = resolve(__dirname, '../../build/e2e-shots/failed-loads');
const GROUP = 'GROUPvelm-demo';
let world: E2eWorld;
let alice: Page;

const readableBothPalettes = (page: Page, name: string, within: string) => readableInBothPalettes(page, `${SHOTS}/${name}`, within);

beforeAll(async () => {
  mkdirSync(SHOTS, { recursive: true });
  world = await startSignInWorld();
  alice = await signedInPage(world, 'alice', 'Alice#2025');
}, 300_000);
afterAll(async () => world?.dispose());

/** Makes the path answer 500 until the returned function lets it through again. */
async function failing(page: Page, path: string): Promise<() => Promise<void>> {
  const pattern = `**${path}**`;
  await page.route(pattern, (route) => route.fulfill({ status: 500, contentType: 'application/json', body: '{"code":500,"msg":"服务器开小差了"}' }));
  return () => page.unroute(pattern);
}

describe('a load that failed', () => {
  it('the friend-request history shows its error and 重试, not 暂无处理记录', async () => {
    const restore = await failing(alice, '/app/friend/request/history');
    await alice.click('.side-nav-button[data-tab="contacts"]');
    const error = '.contacts-load-error';
    await alice.waitForSelector(error);
    expect(await alice.locator('text=暂无处理记录').count()).toBe(0);
    await readableBothPalettes(alice, 'request-history', error);
    await restore();
    await alice.click(`${error} button >> text=重试`);
    await alice.waitForSelector(error, { state: 'detached' });
    await alice.waitForSelector('[data-card="history"], .vk-contact-empty >> text=暂无处理记录');
  });

  it('the favourites show their error and 重试, not 暂无收藏 and 共 0 条', async () => {
    const restore = await failing(alice, '/app/favorite/page');
    await alice.click('.side-nav-button[data-tab="favorites"]');
    const error = '[data-pane="favorites"] .tab-state.error';
    await alice.waitForSelector(`${error} button >> text=重试`);
    expect(await alice.locator('[data-pane="favorites"] >> text=暂无收藏').count()).toBe(0);
    expect(await alice.locator('.favorites-pill >> text=共 0 条').count()).toBe(0);
    await readableBothPalettes(alice, 'favorites', error);
    await restore();
    await alice.click(`${error} button >> text=重试`);
    await alice.waitForSelector(error, { state: 'detached' });
    await alice.waitForSelector('.favorites-pill >> text=/共 \\d+ 条/');
  });

  it('the group number reads 群号加载失败 with 重试, not 群号：-', async () => {
    const restore = await failing(alice, '/app/group/resolveByImGroupId');
    await alice.click('.side-nav-button[data-tab="chats"]');
    await alice.click(`.conversation-row[data-conversation-id="${GROUP}"]`);
    await alice.click('.chat-session-header button[aria-label="更多"]');
    const line = '.chat-session-card-line';
    await alice.waitForSelector(`${line} >> text=群号加载失败`);
    expect(await alice.locator(`${line} >> text=群号：-`).count()).toBe(0);
    await readableBothPalettes(alice, 'group-number', line);
    await restore();
    await alice.click(`${line} button >> text=重试`);
    await alice.waitForSelector(`${line} >> text=/群号：\\S+/`);
    expect(await alice.locator(`${line} >> text=群号加载失败`).count()).toBe(0);
  });
});
