// What every browser test shares: the running station's address and admin password (from
// run_browser_tests.sh), a fresh headless Chromium per test, screenshots, and logging in.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';

export const baseUrl = process.env.TEMBERLO_URL;
export const adminPassword = process.env.TEMBERLO_ADMIN_PASSWORD;
const screenshotDir = process.env.TEMBERLO_SCREENSHOTS;
if (!baseUrl || !adminPassword) {
  throw new Error('Run the browser tests through tests/browser/run_browser_tests.sh');
}

const launchArgs = [
  '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
];

// A browser with a profile of its own; close() also removes the profile. `options` are added to
// the context's (a phone's viewport, for instance).
export async function openBrowser(options = {}) {
  const parent = process.env.TEMBERLO_BROWSER_WORK || os.tmpdir();
  const profile = fs.mkdtempSync(path.join(parent, 'chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: launchArgs,
    viewport: { width: 1000, height: 700 },
    ...options,
  });
  // The pages must not reach outside the station.
  await context.route(/^(?!https?:\/\/127\.0\.0\.1[:/])/, (route) => route.abort());
  const page = context.pages()[0] ?? await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(String(error)));
  return {
    context,
    page,
    errors,
    async close() {
      await context.close();
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}

export async function screenshot(page, name) {
  if (!screenshotDir) return;
  fs.mkdirSync(screenshotDir, { recursive: true });
  await page.screenshot({ path: path.join(screenshotDir, `${name}.png`), fullPage: true });
}

// Runs an action that makes the page post its form, and waits until the answer has loaded.
export async function reloadsWith(page, action) {
  const loaded = page.waitForEvent('load');
  await action();
  await loaded;
}

export async function login(page, user, password) {
  await page.goto(baseUrl + '/');
  await page.fill('form.auth input[name="user"]', user);
  await page.fill('form.auth input[name="passw"]', password);
  await reloadsWith(page, () => page.click('form.auth input[type="submit"]'));
}
