// The page skeleton in a real browser: login, header, menu, languages, module switch, new-version
// notice and logout.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { adminPassword, baseUrl, login, openBrowser, reloadsWith, screenshot } from '../lib/station.mjs';

const menus = {
  eng: ['Home', 'File Manager', 'Present', 'Settings'],
  deu: ['Home', 'Datei Manager', 'Präsentation', 'Einstellungen'],
  rus: ['Главное', 'Файлы', 'Презентация', 'Настройки'],
};
const logoutTexts = { eng: 'Logout', deu: 'Logout', rus: 'Выход' };
const languageNames = {
  eng: ['English', 'Russian', 'German'],
  deu: ['Englisch', 'Russisch', 'Deutsch'],
  rus: ['Английский', 'Русский', 'Немецкий'],
};

async function menuTexts(page) {
  return page.$$eval('.menu .menu-btn', (spans) => spans.map((s) => s.textContent));
}

describe('page skeleton', () => {
  let browser;
  before(async () => { browser = await openBrowser(); });
  after(async () => { await browser?.close(); });

  test('a new session gets the login page', async () => {
    const { page } = browser;
    await page.goto(baseUrl + '/');
    assert.equal(await page.title(), 'Authorization');
    assert.ok(await page.isVisible('form.auth input[name="user"]'));
    assert.equal(await page.getAttribute('form.auth input[type="submit"]', 'value'), 'Login');
    await screenshot(page, 'login');
  });

  test('a wrong password gives the login page again', async () => {
    const { page } = browser;
    await login(page, 'admin', adminPassword + 'x');
    assert.equal(await page.title(), 'Authorization');
  });

  test('the administrator logs in and sees the home skeleton', async () => {
    const { page, errors } = browser;
    await login(page, 'admin', adminPassword);
    assert.equal(await page.title(), 'HOME');
    assert.equal(await page.textContent('.appname'), 'Temberlo');
    assert.match(await page.textContent('.version'), /^v\. \d+(\.\d+){3}$/);
    assert.equal(await page.textContent('.uname'), 'admin');
    assert.deepEqual(await menuTexts(page), menus.eng);
    assert.equal(await page.inputValue('.top-panel select'), 'eng');
    // The style sheet and the images arrived.
    assert.equal(await page.$eval('#centered', (e) => getComputedStyle(e).width), '750px');
    assert.match(await page.$eval('.header', (e) => getComputedStyle(e).backgroundImage), /img\/hr-line\.png/);
    assert.equal(await page.evaluate(async () => (await fetch('img/powerpoint-logo.png')).status), 200);
    assert.equal(await page.evaluate(() => lastver_avail), false);
    assert.equal(await page.$$eval('script[src*="fresh_v"]', (s) => s.length), 0);
    assert.deepEqual(errors, []);
    await screenshot(page, 'home-eng');
  });

  test('the menu hover marks the button under the pointer', async () => {
    const { page } = browser;
    await page.hover('.menu-btn[module="present"]');
    assert.ok(await page.$eval('.menu-btn[module="present"]', (e) => e.classList.contains('menu-active')));
    await page.hover('.appname');
    assert.ok(!(await page.$eval('.menu-btn[module="present"]', (e) => e.classList.contains('menu-active'))));
  });

  for (const lang of ['deu', 'rus', 'eng']) {
    test(`switching the language to ${lang} translates the page`, async () => {
      const { page } = browser;
      await reloadsWith(page, () => page.selectOption('.top-panel select', lang));
      assert.equal(await page.title(), 'HOME');
      assert.deepEqual(await menuTexts(page), menus[lang]);
      assert.equal(await page.textContent('.ulogout'), logoutTexts[lang]);
      assert.equal(await page.inputValue('.top-panel select'), lang);
      assert.deepEqual(await page.$$eval('.top-panel option', (o) => o.map((x) => x.textContent)),
        languageNames[lang]);
      assert.equal(await page.textContent('.appname'), 'Temberlo');
      await screenshot(page, `home-${lang}`);
    });
  }

  test('the menu switches modules', async () => {
    const { page } = browser;
    await reloadsWith(page, () => page.click('.menu-btn[module="fileman"]'));
    assert.equal(await page.title(), 'File Manager');
    await reloadsWith(page, () => page.click('.menu-btn[module="settings"]'));
    assert.equal(await page.title(), 'Settings');
    await reloadsWith(page, () => page.evaluate(() => GoModule('home')));
    assert.equal(await page.title(), 'HOME');
  });

  test('the new-version notice compares version texts', async () => {
    const { page } = browser;
    const current = (await page.textContent('.version')).slice(3);
    // The update-notice script is stood in for by values set before the page's scripts run.
    await page.addInitScript(() => {
      const remote = sessionStorage.getItem('remote-version');
      if (remote !== null) {
        window.brevoldtemberlo_last_version = JSON.parse(remote);
        window.brevoldtemberlo_download_url = 'http://127.0.0.1/download';
      }
    });
    const bump = (text, index, by) => {
      const parts = text.split('.').map(Number);
      parts[index] += by;
      return parts.join('.');
    };
    const cases = [
      { remote: current, shown: false },
      { remote: bump(current, 2, 1), shown: true },
      { remote: bump(current, 3, 1), shown: current.split('.')[3] !== '9' },
      { remote: 2, shown: false },  // a number never compares as newer than a dotted text
    ];
    if (current === '1.0.1.96') cases.push({ remote: '1.0.1.100', shown: false });
    for (const { remote, shown } of cases) {
      await page.evaluate((r) => sessionStorage.setItem('remote-version', JSON.stringify(r)), remote);
      await page.goto(baseUrl + '/');
      assert.equal(await page.evaluate(() => lastver_avail), shown, `remote ${remote}`);
      const links = await page.$$eval('.download-new a', (a) => a.map((x) => ({
        text: x.textContent, href: x.getAttribute('href'), title: x.title, target: x.target })));
      assert.deepEqual(links, shown
        ? [{ text: String(remote), href: 'http://127.0.0.1/download', title: 'New version available', target: 'new' }]
        : [], `remote ${remote}`);
    }
    await page.evaluate(() => sessionStorage.removeItem('remote-version'));
  });

  test('logout returns to the login page', async () => {
    const { page } = browser;
    await page.goto(baseUrl + '/');
    await reloadsWith(page, () => page.click('.ulogout'));
    assert.equal(await page.title(), 'Authorization');
    await page.goto(baseUrl + '/');
    assert.equal(await page.title(), 'Authorization');
    await screenshot(page, 'logged-out');
  });
});
