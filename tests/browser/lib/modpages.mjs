// What the module-page tests share: remote calls from a logged-in page, module switches, users,
// decks in the data folder, and the text of elements.
import fs from 'node:fs';
import path from 'node:path';

import { baseUrl, login, reloadsWith } from './station.mjs';

// The station's data folder, which run_browser_tests.sh made for this run.
export const dataDir = process.env.TEMBERLO_BROWSER_WORK
  ? path.join(process.env.TEMBERLO_BROWSER_WORK, 'data') : null;

// A remote call made with the page's session; answers the parsed JSON, or the text when it is not JSON.
export async function call(page, func, fields = {}) {
  return page.evaluate(async ({ func, fields }) => {
    const body = new URLSearchParams({ func, ...fields });
    const text = await (await fetch('/json', { method: 'POST', body })).text();
    try { return JSON.parse(text); } catch { return text; }
  }, { func, fields });
}

export async function goModule(page, module) {
  await reloadsWith(page, () => page.evaluate((m) => GoModule(m), module));
}

// Logs in and opens a module page.
export async function openModule(page, user, password, module) {
  await login(page, user, password);
  if (await page.title() === 'Authorization') throw new Error(`${user} could not log in`);
  await goModule(page, module);
}

// Makes sure an account exists, through an administrator's page.
export async function ensureUser(adminPage, name, password, isAdmin = false) {
  const answer = await call(adminPage, 'UpdateUser', { User: name, Password: password, isAdmin: String(isAdmin) });
  if (answer !== 'Ok') throw new Error(`UpdateUser ${name}: ${answer}`);
}

export async function texts(page, selector) {
  return page.$$eval(selector, (elements) => elements.map((e) => e.textContent));
}

// Puts a file straight into a user's folder (names the browser would not send as typed).
export function placeFile(user, name, content = 'x') {
  const folder = path.join(dataDir, user.toLowerCase());
  fs.mkdirSync(folder, { recursive: true });
  fs.writeFileSync(path.join(folder, name), content);
}

export { baseUrl };
