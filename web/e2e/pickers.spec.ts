// @vitest-environment node
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { useFixtureBrowser } from './fixtureBrowser';
import type * as Pickers from '../chat-service';

const fixtures = useFixtureBrowser();

type PickerWindow = Window & { velmPickers: typeof Pickers; picked?: unknown; asset?: unknown };

async function openFixture(): Promise<Page> {
  const page = await fixtures.browser.newPage();
  await page.goto(`${fixtures.address}e2e/pickers-fixture.html`);
  await page.waitForSelector('body[data-ready="true"]', { state: 'attached' });
  return page;
}

/** A real PNG of the given size, drawn by the browser. */
async function pngOf(page: Page, width: number, height: number): Promise<Buffer> {
  const dataUrl = await page.evaluate(
    ([w, h]) => {
      const canvas = document.createElement('canvas');
      canvas.width = w!;
      canvas.height = h!;
      const context = canvas.getContext('2d')!;
      context.fillStyle = '#3a7';
      context.fillRect(0, 0, w!, h!);
      return canvas.toDataURL('image/png');
    },
    [width, height],
  );
  return Buffer.from(dataUrl.split(',')[1]!, 'base64');
}

/** A real WebM clip recorded from a canvas; recording ends once two chunks of data have arrived. */
async function webmOf(page: Page, width: number, height: number): Promise<Buffer> {
  const base64 = await page.evaluate(
    async ([w, h]) => {
      const canvas = document.createElement('canvas');
      canvas.width = w!;
      canvas.height = h!;
      const context = canvas.getContext('2d')!;
      const recorder = new MediaRecorder(canvas.captureStream(30), { mimeType: 'video/webm' });
      const chunks: Blob[] = [];
      let frame = 0;
      const draw = () => {
        context.fillStyle = frame % 2 ? '#f60' : '#06f';
        context.fillRect(0, 0, w!, h!);
        frame += 1;
        if (recorder.state === 'recording') requestAnimationFrame(draw);
      };
      const done = new Promise<void>((resolve) => {
        recorder.ondataavailable = (event) => {
          if (event.data.size > 0) chunks.push(event.data);
          if (chunks.length >= 2 && recorder.state === 'recording') recorder.stop();
        };
        recorder.onstop = () => resolve();
      });
      recorder.start(100);
      draw();
      await done;
      const bytes = new Uint8Array(await new Blob(chunks, { type: 'video/webm' }).arrayBuffer());
      let binary = '';
      for (const byte of bytes) binary += String.fromCharCode(byte);
      return btoa(binary);
    },
    [width, height],
  );
  return Buffer.from(base64, 'base64');
}

describe('pickers in Chromium', () => {
  it('picks a picture through the hidden input and measures it', async () => {
    const page = await openFixture();
    const png = await pngOf(page, 37, 21);
    const chooser = page.waitForEvent('filechooser');
    await page.evaluate(() => {
      const win = window as unknown as PickerWindow;
      win.picked = win.velmPickers.pickImage().then(async (picked) => {
        const asset = await win.velmPickers.prepareImageAsset(picked!);
        const input = picked!.inputElement;
        const inDocument = input !== null && document.body.contains(input);
        picked!.dispose();
        return { ...asset, file: null, inDocument, afterDispose: input !== null && document.body.contains(input) };
      });
    });
    await (await chooser).setFiles({ name: 'sunset:1.png', mimeType: 'image/png', buffer: png });
    const asset = await page.evaluate(() => (window as unknown as PickerWindow).picked);
    expect(asset).toMatchObject({
      fileName: 'sunset_1.png',
      mimeType: 'image/png',
      extension: 'png',
      fileSize: png.byteLength,
      imageWidth: 37,
      imageHeight: 21,
      sourcePath: '',
      inDocument: true,
      afterDispose: false,
    });
    expect((asset as { localImageUrl: string }).localImageUrl).toMatch(/^blob:/);
    await page.close();
  });

  it.each([
    ['pickImage', 'a file that is not a picture', { name: 'notes.txt', mimeType: 'text/plain', buffer: Buffer.from('hello') }, '请选择图片文件'],
    ['pickFile', 'a file without an extension', { name: 'report', mimeType: 'application/octet-stream', buffer: Buffer.from('x') }, '无法发送：文件缺少扩展名'],
  ] as const)('%s refuses %s with its reason and removes its input', async (picker, _what, file, reason) => {
    const page = await openFixture();
    const chooser = page.waitForEvent('filechooser');
    await page.evaluate((pick) => {
      const win = window as unknown as PickerWindow;
      win.picked = win.velmPickers[pick]().catch((error: Error) => error.message);
    }, picker);
    await (await chooser).setFiles(file);
    expect(await page.evaluate(() => (window as unknown as PickerWindow).picked)).toBe(reason);
    expect(await page.locator('input[type=file]').count()).toBe(0);
    await page.close();
  });

  it('picks a recorded video, measures it and names its poster', async () => {
    const page = await openFixture();
    const clip = await webmOf(page, 64, 48);
    const chooser = page.waitForEvent('filechooser');
    await page.evaluate(() => {
      const win = window as unknown as PickerWindow;
      win.picked = win.velmPickers.pickVideoAsset().then((asset) => ({
        ...asset!,
        file: null,
        snapshotFile: { name: asset!.snapshotFile.name, type: asset!.snapshotFile.type, size: asset!.snapshotFile.size },
        videosLeft: document.querySelectorAll('video').length,
        inputsLeft: document.querySelectorAll('input[type=file]').length,
      }));
    });
    await (await chooser).setFiles({ name: 'clip.final.webm', mimeType: 'video/webm', buffer: clip });
    const asset = await page.evaluate(() => (window as unknown as PickerWindow).picked);
    expect(asset).toMatchObject({
      fileName: 'clip.final.webm',
      mimeType: 'video/webm',
      extension: 'webm',
      videoWidth: 64,
      videoHeight: 48,
      snapshotWidth: 64,
      snapshotHeight: 48,
      snapshotUrl: '',
      snapshotFile: { name: 'clip.final.jpg', type: 'image/jpeg', size: 0 },
      videosLeft: 0,
      inputsLeft: 0,
    });
    expect((asset as { durationSeconds: number }).durationSeconds).toBeGreaterThanOrEqual(1);
    await page.close();
  });

  it('fails the preparation of a picture the browser cannot decode', async () => {
    const page = await openFixture();
    const message = await page.evaluate(async () => {
      const win = window as unknown as PickerWindow;
      const file = new File(['not an image'], 'broken.png', { type: 'image/png' });
      return win.velmPickers.prepareImageAsset({ file, sourcePath: '' }).catch((error: Error) => error.message);
    });
    expect(message).toBe('wait load failed');
    await page.close();
  });
});
