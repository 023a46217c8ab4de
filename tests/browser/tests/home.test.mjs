// The home page in a real browser: the last upload and its button, uploading, the box of the
// running show with its stop button, and the new-version box.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { deckFile } from '../lib/deck.mjs';
import { baseUrl, call, ensureUser, goModule, openModule } from '../lib/modpages.mjs';
import { adminPassword, openBrowser, reloadsWith, screenshot } from '../lib/station.mjs';

describe('home page', () => {
  let admin;
  let user;
  before(async () => {
    admin = await openBrowser();
    user = await openBrowser();
    await openModule(admin.page, 'admin', adminPassword, 'home');
    await call(admin.page, 'StopPresent');  // whatever an earlier suite left running
    await ensureUser(admin.page, 'carol', 'carol-secret');
    await openModule(user.page, 'carol', 'carol-secret', 'home');
  });
  after(async () => {
    await admin?.close();
    await user?.close();
  });

  test('a user without files: "no file", no show, and the button asks for "no file"', async () => {
    const { page, errors } = user;
    assert.equal(await page.title(), 'HOME');
    assert.ok(await page.$eval('.menu-btn[module="home"]', (e) => e.classList.contains('menu-btn-active')));
    await page.waitForFunction(() => $('#rec-pres').text() === 'no file' && $('.current').is(':hidden'));
    assert.ok(await page.isHidden('.download'));
    assert.equal(await page.textContent('.recent button'), 'Present...');

    const sent = page.waitForRequest((r) => r.url().endsWith('/json') && /StartPresent/.test(r.postData()));
    // The alert is accepted at once: an open alert holds up the page and the click.
    const alerted = new Promise((resolve) => {
      page.once('dialog', async (dialog) => {
        await dialog.accept();
        resolve(dialog.message());
      });
    });
    await page.click('.recent button');
    assert.equal(new URLSearchParams((await sent).postData()).get('pfile'), 'no file');
    assert.notEqual(await alerted, '');
    assert.equal(await page.title(), 'HOME');
    await call(admin.page, 'StopPresent');  // a start that failed leaves the application open
    assert.deepEqual(errors, []);
  });

  test('an upload from the home page becomes the last upload and is presented from there', async () => {
    const { page, errors } = user;
    await goModule(page, 'home');
    const answered = page.waitForResponse((r) => r.url().endsWith('/upload_file'));
    await page.setInputFiles('#fileupload input[type="file"]', deckFile('home deck.pptx', { clicks: [0, 0] }));
    await answered;
    await page.waitForFunction(() => $('#rec-pres').text() === 'home deck.pptx');
    assert.ok(await page.isHidden('.notice'));
    await screenshot(page, 'home');

    await reloadsWith(page, () => page.click('.recent button'));
    assert.equal(await page.title(), 'Present');
    await page.waitForFunction(() => $('.pres-thumbs img').length === 2 && $('.pres-thumbs img').get().every((i) => i.naturalWidth > 0));
    assert.equal(await page.textContent('#fnm'), 'home deck.pptx');
    assert.deepEqual(errors, []);
  });

  test('the box of the running show names it and its presenter, and stops it', async () => {
    const { page } = user;
    await goModule(page, 'home');
    await page.waitForFunction(() => $('#curr-pres').text() !== '');
    assert.equal(await page.textContent('#curr-pres'), 'home deck.pptx');
    assert.equal(await page.textContent('#curr-user'), 'carol');
    assert.ok(await page.isVisible('.current'));
    assert.equal(await page.getAttribute('.current img', 'src'), '/getslide?file=home%20deck.pptx&idx=1');
    await page.waitForFunction(() => document.querySelector('.current img').naturalWidth > 0);

    await reloadsWith(page, () => page.click('#stop-btn'));
    assert.equal(await page.title(), 'File Manager');
    await goModule(page, 'home');
    await page.waitForFunction(() => $('.current').is(':hidden'));
    assert.deepEqual((await call(page, 'GetCurrPresRec')).PresName, 'none');
  });

  test('a new version is announced in a box whose button opens the download page', async () => {
    const { page, context } = admin;
    await page.addInitScript((url) => {
      window.brevoldtemberlo_last_version = '99.0';
      window.brevoldtemberlo_download_url = url;
    }, baseUrl + '/download-page');
    await page.goto(baseUrl + '/');
    await page.waitForSelector('.download:visible');
    assert.equal(await page.textContent('.download .ver'), '99.0');
    assert.equal(await page.$eval('.download', (e) => e.textContent.replace(/\s+/g, ' ').trim()),
      'New version is available v.99.0! Download');
    const opened = context.waitForEvent('page');
    await page.click('.download button');
    assert.equal((await opened).url(), baseUrl + '/download-page');
    await screenshot(page, 'home-new-version');
  });
});
