import { mkdirSync } from 'node:fs';
import { resolve } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { readableInBothPalettes, screenshotBothPalettes, signedInPage, startSignInWorld, toastAfter, type E2eWorld } from './support';

// Moments between two friends, favourites saved from a chat and forwarded, and the mini programs.
const SHOTS = resolve(__dirname, '../../build/e2e-shots/moments-favorites');
const PNG = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==', 'base64');
let world: E2eWorld;
let alice: Page;
let bob: Page;

const bothPalettes = (page: Page, name: string) => screenshotBothPalettes(page, `${SHOTS}/${name}`);
/** Screenshots of a pane in both palettes, whose texts must all be readable in each. */
const readableBothPalettes = (page: Page, name: string, pane: string) => readableInBothPalettes(page, `${SHOTS}/${name}`, pane);
const SMALLEST_WINDOW = { width: 980, height: 680 };
const USUAL_WINDOW = { width: 1280, height: 820 };

/** The elements matching `inner` that stick out of the nearest element matching `outer` around them. */
function stickingOut(page: Page, inner: string, outer: string): Promise<string[]> {
  return page.$$eval(
    inner,
    (elements, around) =>
      elements.flatMap((element) => {
        const box = element.getBoundingClientRect();
        const frame = element.closest(around)!.getBoundingClientRect();
        return box.left < frame.left || box.right > frame.right ? [`${Math.round(box.left)}-${Math.round(box.right)} outside ${Math.round(frame.left)}-${Math.round(frame.right)}`] : [];
      }),
    outer,
  );
}

const tab = (page: Page, name: string) => page.click(`.side-nav-button[data-tab="${name}"]`);
const card = (page: Page, text: string) => page.locator('.moments-feed-list .moment-card', { hasText: text });

beforeAll(async () => {
  mkdirSync(SHOTS, { recursive: true });
  world = await startSignInWorld();
  alice = await signedInPage(world, 'alice', 'Alice#2025');
  bob = await signedInPage(world, 'bob', 'Bob#2025');
}, 300_000);
afterAll(async () => world?.dispose());

describe('moments', () => {
  it('a moment with pictures for one friend gets his like and comment, the author sees the notices and deletes it', { timeout: 180_000 }, async () => {
    await tab(alice, 'moments');
    await alice.waitForSelector('.moment-column-empty >> text=还没有动态');
    await alice.fill('.moment-composer-text', '周末去爬山，山顶的风真大');
    const chooser = alice.waitForEvent('filechooser');
    await alice.click('.moment-composer-tools button >> text=添加图片');
    await (await chooser).setFiles([
      { name: 'peak.png', mimeType: 'image/png', buffer: PNG },
      { name: 'trail.png', mimeType: 'image/png', buffer: PNG },
    ]);
    await alice.waitForSelector('.moment-composer-tools >> text=图片 2/9');
    await alice.click('.moment-composer-audience');
    await alice.click('.moment-audience-rules button >> text=仅对指定好友可见');
    await alice.click('.moment-audience-friend >> text=Bob');
    await alice.waitForSelector('.moment-composer-audience >> text=仅对指定好友可见（1人）');
    await bothPalettes(alice, 'alice-composer');
    await alice.click('.moment-composer-publish');
    await card(alice, '山顶的风真大').waitFor();
    expect(await card(alice, '山顶的风真大').locator('.moment-card-cell').count()).toBe(2);

    // Any tab switch asks for the unread summary: the side bar's dot tells of the new moment. The
    // pane's own dot is only shown until its first feed load has marked the moment seen.
    await tab(bob, 'contacts');
    await bob.waitForSelector('.side-nav-button[data-tab="moments"] .side-nav-dot');
    await tab(bob, 'moments');
    const bobCard = card(bob, '山顶的风真大');
    await bobCard.waitFor();
    await bobCard.locator('.moment-card-action[title="点赞"]').click();
    await bobCard.locator('.moment-card-likes >> text=我').waitFor();
    await bobCard.locator('.moment-card-action[title="评论"]').click();
    await bob.locator('.moments-feed-composer textarea').fill('好看，下次带上我');
    await bob.keyboard.press('Shift+Enter');
    await bob.keyboard.type('山顶见');
    await bob.keyboard.press('Enter');
    await bobCard.locator('.moment-card-comment >> text=好看，下次带上我').waitFor();
    expect(await bobCard.locator('.moment-card-comment').innerText()).toContain('好看，下次带上我\n山顶见');
    await bothPalettes(bob, 'bob-feed');

    await alice.click('.moments-header-button >> text=刷新');
    await alice.waitForSelector('.moments-header-button em >> text=2');
    await alice.click('.moments-header-button >> text=通知');
    await alice.waitForSelector('.moment-notice-row >> text=赞了你的动态');
    await alice.waitForSelector('.moment-notice-row >> text=好看，下次带上我');
    await alice.waitForSelector('.moments-header-button em', { state: 'detached' });
    await alice.locator('.moment-notice-row', { hasText: '评论了你的动态' }).click();
    await alice.waitForSelector('.moment-notice-detail .moment-card >> text=好看，下次带上我');
    await readableBothPalettes(alice, 'alice-notices', '[data-pane="moments"]');
    // In the smallest window the notice centre leaves the feed a narrow column; the pictures shrink into their card.
    await alice.setViewportSize(SMALLEST_WINDOW);
    expect(await stickingOut(alice, '.moment-card-cell, .moment-card-foot > *', '.moment-card')).toEqual([]);
    await card(alice, '山顶的风真大').locator('.moment-card-action[title="评论"]').click();
    expect((await alice.locator('.moments-feed-composer .moment-comment-send').boundingBox())?.height, 'the send button keeps one line').toBeLessThan(40);
    await bothPalettes(alice, 'alice-notices-small');
    await alice.click('.moments-feed-composer .moment-comment-close');
    await alice.setViewportSize(USUAL_WINDOW);

    await card(alice, '山顶的风真大').locator('.moment-card-foot .moment-card-link >> text=删除').click();
    await alice.click('.vk-danger-dialog-actions button >> text=删除');
    await alice.waitForSelector('.moment-column-empty >> text=还没有动态');
    await bob.click('.moments-header-button >> text=刷新');
    await bob.waitForSelector('.moment-column-empty >> text=还没有动态');
  });
});

/** A second of red video, recorded in the page as a camera would give it. */
async function redVideo(page: Page): Promise<Buffer> {
  const bytes = await page.evaluate(async () => {
    const canvas = Object.assign(document.createElement('canvas'), { width: 160, height: 90 });
    const paint = canvas.getContext('2d')!;
    // Red before the recording starts: on a loaded machine its first frame may be taken before the loop's first paint.
    paint.fillStyle = '#d62828';
    paint.fillRect(0, 0, 160, 90);
    const recorder = new MediaRecorder(canvas.captureStream(25), { mimeType: 'video/webm;codecs=vp8' });
    const chunks: Blob[] = [];
    recorder.ondataavailable = (event) => chunks.push(event.data);
    const stopped = new Promise((resolve) => (recorder.onstop = resolve));
    recorder.start(100);
    for (let frame = 0; frame < 25; frame += 1) {
      paint.fillStyle = '#d62828';
      paint.fillRect(0, 0, 160, 90);
      await new Promise((resolve) => requestAnimationFrame(resolve));
    }
    recorder.stop();
    await stopped;
    return [...new Uint8Array(await new Blob(chunks).arrayBuffer())];
  });
  return Buffer.from(bytes);
}

describe('a video moment', () => {
  it('shows its first picture as the poster', { timeout: 120_000 }, async () => {
    await tab(alice, 'moments');
    await alice.fill('.moment-composer-text', '一段红色的视频');
    const chooser = alice.waitForEvent('filechooser');
    await alice.click('.moment-composer-tools button >> text=添加视频');
    await (await chooser).setFiles({ name: 'red.webm', mimeType: 'video/webm', buffer: await redVideo(alice) });
    await alice.waitForSelector('.moment-composer-tools >> text=已选视频');
    await alice.click('.moment-composer-publish');
    const poster = card(alice, '一段红色的视频').locator('.moment-card-video img');
    await poster.waitFor();
    // The poster comes from the file server: it is read again through a request the page may look into.
    const centre = await poster.evaluate(async (image: HTMLImageElement) => {
      const picture = await createImageBitmap(await (await fetch(image.src)).blob());
      const canvas = Object.assign(document.createElement('canvas'), { width: 8, height: 8 });
      const paint = canvas.getContext('2d')!;
      paint.drawImage(picture, 0, 0, 8, 8);
      return [...paint.getImageData(4, 4, 1, 1).data];
    });
    expect(centre[0], `poster centre ${centre.join(',')}`).toBeGreaterThan(150);
    await card(alice, '一段红色的视频').locator('.moment-card-foot .moment-card-link >> text=删除').click();
    await alice.click('.vk-danger-dialog-actions button >> text=删除');
    await alice.waitForSelector('.moment-column-empty >> text=还没有动态');
  });
});

describe('favourites and mini programs', () => {
  it('saves chat messages as favourites, filters them and forwards one', { timeout: 180_000 }, async () => {
    await tab(alice, 'chats');
    await alice.click('.conversation-row[data-conversation-id="C2C10002"]');
    await alice.waitForSelector('.home-center-slot[data-conversation-id="C2C10002"] .chat-composer');
    await alice.click('.chat-composer [contenteditable]');
    await alice.keyboard.insertText('明早九点在南门集合');
    await alice.keyboard.press('Enter');
    const chooser = alice.waitForEvent('filechooser');
    await alice.click('.chat-composer-tool[aria-label="图片"]');
    await (await chooser).setFiles({ name: 'map.png', mimeType: 'image/png', buffer: PNG });
    const textRow = alice.locator('.message-row', { hasText: '明早九点在南门集合' }).last();
    await textRow.waitFor();
    await alice.waitForSelector('.message-row .message-bubble img');
    for (const bubble of [textRow.locator('.message-bubble').first(), alice.locator('.message-row:has(.message-bubble img) .message-bubble').last()]) {
      await bubble.click({ button: 'right' });
      await toastAfter(alice, () => alice.locator('.message-context-item', { hasText: '收藏' }).click(), '已收藏');
    }

    await tab(alice, 'favorites');
    await alice.waitForSelector('.favorites-pill >> text=共 2 条');
    await alice.click('.favorites-chips button >> text=图片');
    await alice.waitForSelector('.favorites-pill >> text=共 1 条');
    expect(await alice.locator('.favorites-row').count()).toBe(1);
    await alice.waitForSelector('.favorite-detail .favorite-transfer >> text=已转存');
    // The chat's picture is one pixel: the preview still shows a box to click.
    expect((await alice.locator('.favorite-preview-image').boundingBox())?.height).toBeGreaterThanOrEqual(100);
    await readableBothPalettes(alice, 'alice-favorites', '[data-pane="favorites"]');
    // The smallest window keeps the summary column readable beside the detail panel.
    await alice.setViewportSize(SMALLEST_WINDOW);
    expect(await alice.$eval('.favorites-row .favorites-summary strong', (summary) => summary.clientWidth)).toBeGreaterThanOrEqual(90);
    await bothPalettes(alice, 'alice-favorites-small');
    await alice.setViewportSize(USUAL_WINDOW);
    await alice.click('.favorites-chips button >> text=全部');
    await alice.waitForSelector('.favorites-pill >> text=共 2 条');
    await alice.locator('.favorites-row', { hasText: '明早九点在南门集合' }).click();
    await alice.click('.favorite-detail-actions button >> text=转发收藏');
    const dialog = alice.locator('.forward-dialog-card');
    await dialog.waitFor();
    await dialog.locator('.forward-dialog-item', { hasText: 'Velm 演示群' }).click();
    await toastAfter(alice, () => dialog.locator('.forward-dialog-foot button', { hasText: '转发收藏' }).click(), '已转发收藏');
    await tab(bob, 'chats');
    await bob.click('.conversation-row[data-conversation-id="GROUPvelm-demo"]');
    await bob.waitForSelector('.message-row >> text=明早九点在南门集合');
  });

  it('saves a video just sent with its uploaded address, which the favourites service copies', { timeout: 120_000 }, async () => {
    await tab(alice, 'chats');
    await alice.click('.conversation-row[data-conversation-id="C2C10002"]');
    await alice.waitForSelector('.home-center-slot[data-conversation-id="C2C10002"] .chat-composer');
    const chooser = alice.waitForEvent('filechooser');
    await alice.click('.chat-composer-tool[aria-label="视频"]');
    await (await chooser).setFiles({ name: 'trail.webm', mimeType: 'video/webm', buffer: await redVideo(alice) });
    const videoRow = alice.locator('.message-row:has(video)').last();
    await videoRow.waitFor();
    await alice.waitForFunction(() => document.querySelector('.message-row:has(video) [aria-label="发送中"]') === null);
    await videoRow.locator('.message-bubble').first().click({ button: 'right' });
    await toastAfter(alice, () => alice.locator('.message-context-item', { hasText: '收藏' }).click(), '已收藏');
    await tab(alice, 'favorites');
    await alice.click('.favorites-chips button >> text=视频');
    await alice.waitForSelector('.favorites-pill >> text=共 1 条');
    await alice.waitForSelector('.favorite-detail .favorite-transfer >> text=已转存');
  });

  it('opens the mini programs: the weather panel and a web entry in a sandboxed frame', { timeout: 120_000 }, async () => {
    await tab(alice, 'mini-programs');
    await alice.waitForSelector('.mini-card >> text=天气');
    await alice.waitForSelector('.weather-now >> text=多云');
    await alice.waitForSelector('.weather-card >> text=大风蓝色预警');
    // Every condition icon comes from the configured icon host and is drawn.
    await alice.waitForFunction(() => {
      const icons = [...document.querySelectorAll<HTMLImageElement>('.weather-card img')];
      return icons.length >= 4 && icons.every((icon) => icon.complete && icon.naturalWidth > 0);
    });
    await bothPalettes(alice, 'alice-weather');
    // The weather card paints its own colours; the list beside it follows the palette.
    await readableBothPalettes(alice, 'alice-mini-list', '.mini-list');
    await alice.click('.mini-card >> text=便签');
    const frame = alice.locator('iframe.mini-frame');
    await frame.waitFor();
    expect(await frame.getAttribute('sandbox')).toBe('allow-scripts allow-same-origin allow-forms');
    await alice.frameLocator('iframe.mini-frame').locator('#notes-status').waitFor();
    await bothPalettes(alice, 'alice-mini-web');
    await alice.click('.mini-card >> text=我的收藏');
    await alice.click('.mini-detail-head button >> text=查看详情');
    await alice.waitForSelector('[data-pane="favorites"]');
  });
});
