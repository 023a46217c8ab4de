// The settings page in a real browser: the side menu, the user table with adding, updating and
// deleting accounts (and a refused name), and the server port.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { call, dataDir, goModule, openModule, texts } from '../lib/modpages.mjs';
import { adminPassword, login, openBrowser, screenshot } from '../lib/station.mjs';

async function userRows(page) {
  return page.$$eval('#ulist tbody tr', (rows) => rows.map((r) => [...r.cells].map((c) => c.textContent)));
}

// Clicks a button whose call reloads the user table, and waits for the new table.
async function changeUsers(page, button) {
  const reloaded = page.waitForResponse((r) => r.url().endsWith('/json') && /getUserList/.test(r.request().postData()));
  await page.click(button);
  await (await reloaded).finished();
  await page.waitForFunction(() => new Promise((r) => setTimeout(() => r(true), 0)));
}

describe('settings page', () => {
  let browser;
  const name = 'Tom &amp; Jerry';  // shown as typed, never as markup
  before(async () => {
    browser = await openBrowser();
    await openModule(browser.page, 'admin', adminPassword, 'settings');
  });
  after(async () => { await browser?.close(); });

  test('the general section shows the port; the side menu switches sections', async () => {
    const { page, errors } = browser;
    assert.equal(await page.title(), 'Settings');
    assert.ok(await page.$eval('.menu-btn[module="settings"]', (e) => e.classList.contains('menu-btn-active')));
    await page.waitForFunction(() => $('#servport').val() !== '');
    assert.equal(await page.inputValue('#servport'), String((await call(page, 'GetConfig')).ServerPort));
    assert.ok(await page.isVisible('.setts-main[settssec="general"]'));
    assert.ok(await page.isHidden('.setts-main[settssec="users"]'));
    assert.ok(await page.isHidden('#awinauth'));
    await screenshot(page, 'settings-general');

    await page.click('.smenu-item[settssec="users"]');
    assert.ok(await page.isHidden('.setts-main[settssec="general"]'));
    assert.ok(await page.isVisible('.setts-main[settssec="users"]'));
    assert.deepEqual(await texts(page, '.smenu-item.smenu-item-active'), ['Users']);
    assert.deepEqual(await texts(page, '.smenu-item-hover'), ['Users']);  // the pointer is on it
    await page.hover('#ulist thead');
    assert.deepEqual(await texts(page, '.smenu-item-hover'), []);
    assert.deepEqual(await texts(page, '#ulist thead th'), ['User:', 'Admin Rights']);
    assert.deepEqual(errors, []);
  });

  test('the user table lists every account once; a row click fills the form', async () => {
    const { page } = browser;
    const accounts = await call(page, 'getUserList');
    await page.waitForFunction((n) => $('#ulist tbody tr').length === n, accounts.length);
    assert.deepEqual(await userRows(page), accounts.map((a) => [a.UserName, a.UserIsAdmin ? 'X' : '']));
    await page.click('#ulist tbody tr:has(td:text-is("admin"))');
    assert.equal(await page.inputValue('#uname'), 'admin');
    assert.ok(await page.isChecked('#aright'));
    await page.hover('#ulist tbody tr:has(td:text-is("admin"))');
    assert.equal(await page.$$eval('#ulist tbody tr.hover', (r) => r.length), 1);
  });

  test('adding, updating and deleting a user', async () => {
    const { page } = browser;
    await page.fill('#uname', name);
    await page.fill('#upass', 'first-pass');
    await page.check('#aright');
    await changeUsers(page, '#uadd');
    assert.deepEqual((await userRows(page)).filter((r) => r[0] === name), [[name, 'X']]);
    await screenshot(page, 'settings-users');

    // A click on a non-administrator clears the tick; on the new administrator it sets it.
    await page.fill('#upass', '');
    await page.click(`#ulist tbody tr:has(td:text-is("${name}"))`);
    assert.equal(await page.inputValue('#uname'), name);
    assert.ok(await page.isChecked('#aright'));
    assert.equal(await page.inputValue('#upass'), '');

    await page.uncheck('#aright');
    await page.fill('#upass', 'second-pass');
    await changeUsers(page, '#uadd');
    assert.deepEqual((await userRows(page)).filter((r) => r[0] === name), [[name, '']]);
    await page.check('#aright');
    await page.click(`#ulist tbody tr:has(td:text-is("${name}"))`);
    assert.ok(!(await page.isChecked('#aright')));

    // The new password is the one that counts.
    const other = await openBrowser();
    try {
      await login(other.page, name, 'second-pass');
      assert.equal(await other.page.title(), 'HOME');
      assert.equal(await other.page.textContent('.uname'), name);
    } finally {
      await other.close();
    }

    await page.fill('#uname', name);
    await changeUsers(page, '#udel');
    assert.deepEqual((await userRows(page)).filter((r) => r[0] === name), []);
  });

  test('a refused name: the server\'s reason is shown and the table stays', async () => {
    const { page } = browser;
    const before = await userRows(page);
    await page.fill('#uname', 'eve<');
    await page.fill('#upass', 'pass');
    await page.click('#uadd');
    await page.waitForSelector('.notice:visible');
    assert.equal(await page.textContent('.notice-text'), 'The user name must not contain any of < > " | ? *');
    assert.deepEqual(await userRows(page), before);
    await screenshot(page, 'settings-refused');
  });

  test('the port is saved into the settings file', async () => {
    const { page } = browser;
    const original = (await call(page, 'GetConfig')).ServerPort;
    await page.click('.smenu-item[settssec="general"]');
    try {
      await page.fill('#servport', '8090');
      const sent = page.waitForRequest((r) => r.url().endsWith('/json') && /SetConfig/.test(r.postData()));
      const answered = page.waitForResponse((r) => r.url().endsWith('/json') && /SetConfig/.test(r.request().postData()));
      await page.click('#gsave');
      const fields = new URLSearchParams((await sent).postData());
      assert.deepEqual([...fields], [['func', 'SetConfig'], ['AllowWinAuth', 'false'], ['ServerPort', '8090']]);
      assert.equal(await (await answered).json(), 'Ok');
      assert.match(fs.readFileSync(path.join(dataDir, 'settings.ini'), 'utf8'), /^ServerPort=8090\r?$/m);
      await goModule(page, 'settings');
      await page.waitForFunction(() => $('#servport').val() !== '');
      assert.equal(await page.inputValue('#servport'), '8090');
    } finally {
      await call(page, 'SetConfig', { AllowWinAuth: 'false', ServerPort: String(original) });
    }
  });
});
