import { createRequire } from 'node:module';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { PAGE_ORIGIN, servePage, startSignInWorld, type E2eWorld } from './support';

// The main views measured with axe-core against WCAG 2.1 A and AA, in both palettes: no serious
// or critical finding but the contrast of the accent fills the palettes prescribe.
const AXE_SCRIPT = createRequire(import.meta.url).resolve('axe-core/axe.min.js');
const WCAG_TAGS = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'];

/**
 * Findings accepted, by rule and the elements they fall on: the palettes' own accent pairs, text
 * in the accent colour on its soft tint and the toasts' white text on their fills.
 */
const ACCEPTED: readonly { rule: string; selector: string }[] = [
  { rule: 'color-contrast', selector: '.vk-toast-text' },
  { rule: 'color-contrast', selector: '.contacts-tabs button.active' },
  { rule: 'color-contrast', selector: '.moments-header-badge' },
  { rule: 'color-contrast', selector: '.emoji-center-chip.active' },
  { rule: 'color-contrast', selector: '.emoji-center-action' },
  { rule: 'color-contrast', selector: '.emoji-center-tags em' },
  { rule: 'color-contrast', selector: '.mini-count' },
  { rule: 'color-contrast', selector: '.mini-card.selected .mini-link' },
];

let world: E2eWorld;

beforeAll(async () => {
  world = await startSignInWorld();
}, 180_000);

afterAll(async () => {
  await world?.dispose();
});

interface AxeFinding {
  id: string;
  impact: string | null;
  nodes: { target: string[]; element: Element }[];
}

/** The serious and critical findings inside `scope` that are not accepted, one "rule selector" each. */
async function findings(page: Page, scope: string): Promise<string[]> {
  if (!(await page.evaluate(() => 'axe' in window))) await page.addScriptTag({ path: AXE_SCRIPT });
  return page.evaluate(
    async ({ scope, tags, accepted }) => {
      const axe = (window as unknown as { axe: { run(context: Element, options: unknown): Promise<{ violations: AxeFinding[] }> } }).axe;
      const result = await axe.run(document.querySelector(scope)!, { runOnly: { type: 'tag', values: tags }, resultTypes: ['violations'], elementRef: true });
      const acceptedFor = (rule: string, element: Element) => accepted.some((entry) => entry.rule === rule && element.matches(entry.selector));
      return result.violations
        .filter((violation) => violation.impact === 'serious' || violation.impact === 'critical')
        .flatMap((violation) => violation.nodes.filter((node) => !acceptedFor(violation.id, node.element)).map((node) => `${violation.id} ${node.target.join(' ')}`));
    },
    { scope, tags: WCAG_TAGS, accepted: ACCEPTED },
  );
}

const tab = (id: string) => `.home-side-nav .side-nav-button[data-tab="${id}"]`;

async function openTab(page: Page, id: string, shown: string): Promise<void> {
  await page.click(tab(id));
  await page.waitForSelector(shown);
}

describe.each(['light', 'dark'] as const)('the main views in the %s palette', (palette) => {
  it('have no serious or critical accessibility finding', { timeout: 180_000 }, async () => {
    const context = await world.browser.newContext({ viewport: { width: 1280, height: 820 } });
    if (palette === 'dark') await context.addInitScript(() => localStorage.setItem('ui_theme_mode', 'dark'));
    const page = await context.newPage();
    await servePage(page, world.distDir);
    const found: Record<string, string[]> = {};
    const measure = async (view: string, scope = 'body') => {
      const own = await findings(page, scope);
      if (own.length > 0) found[view] = own;
    };

    await page.goto(`${PAGE_ORIGIN}/`);
    await page.waitForSelector('.splash-overlay', { state: 'detached', timeout: 30_000 });
    await page.waitForSelector('[data-view="login"]');
    await measure('sign-in');

    await page.fill('input[placeholder="Velm · ID / 手机号"]', 'alice');
    await page.fill('input[placeholder="密码"]', 'Alice#2025');
    await page.click('.login-submit');
    await page.click('text=同意并继续');
    await page.waitForSelector('[data-view="home"]', { timeout: 30_000 });
    await page.waitForSelector('.home-entering-overlay', { state: 'detached', timeout: 30_000 });
    await page.locator('.conversation-row').first().click();
    await page.waitForSelector('.home-center-slot .chat-composer');
    await page.waitForSelector('.message-row');
    await measure('home with a conversation');

    await openTab(page, 'contacts', '.conversation-list-pane.contacts');
    await measure('contacts');
    await openTab(page, 'moments', '[data-pane="moments"]');
    await measure('moments');
    await openTab(page, 'emoji', '.emoji-center-card');
    await measure('sticker store');
    await openTab(page, 'mini-programs', '.mini-pane[data-pane="mini-programs"] .mini-card');
    await measure('mini programs');

    await page.click(tab('more'));
    await page.click('.side-nav-menu >> text=设置');
    await page.waitForSelector('.web-profile-modal-mask [data-view="settings-popup"]');
    await measure('settings', '.web-profile-modal-mask');

    await context.close();
    expect(found).toEqual({});
  });
});
