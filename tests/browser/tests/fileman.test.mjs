// The file manager in a real browser: uploading through the file input with the progress poll, the
// file table, refused uploads, deleting, names with markup, and a session that has expired.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { deckFile } from '../lib/deck.mjs';
import { call, dataDir, goModule, openModule, placeFile, texts } from '../lib/modpages.mjs';
import { adminPassword, openBrowser, reloadsWith, screenshot } from '../lib/station.mjs';

const fileInput = '#fileupload input[type="file"]';

async function fileNames(page) {
  return (await texts(page, '.filelist tbody td.filename')).sort();
}

// Chooses a file in the page's upload box and waits until the hidden frame has the answer.
async function upload(page, file) {
  const answered = page.waitForResponse((r) => r.url().endsWith('/upload_file'));
  await page.setInputFiles(fileInput, file);
  await answered;
  await page.waitForFunction(() => $('#uprogress').is(':hidden'));
}

describe('file manager', () => {
  let browser;
  before(async () => {
    browser = await openBrowser();
    await openModule(browser.page, 'admin', adminPassword, 'fileman');
    // Earlier suites may have left files: start from an empty folder.
    const files = await call(browser.page, 'getFileList');
    if (files.length) {
      await call(browser.page, 'DeleteFiles', { files: files.map((f) => `"${f.filename}"`).join(',') });
    }
    await goModule(browser.page, 'fileman');
  });
  after(async () => { await browser?.close(); });

  test('the page: header cells, footer with upload and delete, an empty table', async () => {
    const { page, errors } = browser;
    assert.equal(await page.title(), 'File Manager');
    assert.ok(await page.$eval('.menu-btn[module="fileman"]', (e) => e.classList.contains('menu-btn-active')));
    assert.deepEqual(await texts(page, '.filelist thead th'), ['', 'File name', 'File size', 'File time', '']);
    assert.equal(await page.textContent('.del-file-btn'), 'Delete File');
    assert.equal(await page.$$eval('.filelist tbody tr', (r) => r.length), 0);
    assert.equal(await page.getAttribute('#fileupload', 'target'), 'hframe');
    assert.equal(await page.inputValue('#fileupload input[name="dl_id"]'), '12');
    assert.ok(await page.isHidden('#uprogress'));
    assert.deepEqual(errors, []);
  });

  test('a slow upload shows its progress, then the file is in the list', async () => {
    const { page } = browser;
    const seen = [];
    await page.exposeFunction('progressSeen', (text) => seen.push(text));
    await page.evaluate(() => {
      new MutationObserver(() => { if ($('#uprogress').is(':visible')) progressSeen($('#uprogress').text()); })
        .observe(document.getElementById('uprogress'), { childList: true, attributes: true, characterData: true });
    });
    // About 3.5 s on the wire at 40 KiB/s: the page polls at least twice meanwhile.
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Network.enable');
    await cdp.send('Network.emulateNetworkConditions',
      { offline: false, latency: 0, downloadThroughput: -1, uploadThroughput: 40 * 1024 });
    try {
      await upload(page, deckFile('talk.pptx', { clicks: [1, 0, 2], padding: 140 * 1024 }));
    } finally {
      await cdp.send('Network.emulateNetworkConditions',
        { offline: false, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });
      await cdp.detach();
    }
    assert.ok(seen.length >= 1, 'the progress was shown');
    for (const text of seen) assert.match(text, /^(\d|[1-9]\d|100)%$/);
    const numbers = seen.map((t) => parseInt(t, 10));
    assert.deepEqual(numbers, [...numbers].sort((a, b) => a - b), 'the progress only grows');
    assert.ok(await page.isHidden('#uprogress'));
    await page.waitForSelector('.filelist tbody td.filename:text-is("talk.pptx")');
    const row = await page.$$eval('.filelist tbody tr', (rows) => rows.map((r) =>
      [...r.cells].map((c) => c.querySelector('input, button')?.outerHTML.match(/^<(\w+)/)[1] ?? c.textContent)));
    assert.equal(row.length, 1);
    assert.equal(row[0][0], 'input');
    assert.equal(row[0][1], 'talk.pptx');
    assert.ok(Number(row[0][2]) > 140 * 1024);
    assert.notEqual(row[0][3], '');
    assert.equal(row[0][4], 'button');
    assert.equal(await page.textContent('.filelist tbody button'), 'Present');
    await screenshot(page, 'fileman');
  });

  test('the progress text is cut to a whole percent and hidden while the size is 0', async () => {
    const { page } = browser;
    // The server's answers to the poll are stood in for, one per poll.
    const answers = [{ uSize: 0, fSize: 0 }, { uSize: 370, fSize: 1000 }, { uSize: 999, fSize: 1000 }];
    const shown = [];
    await page.route('**/json', async (route) => {
      if (!/func=GetFileUploadProgress/.test(route.request().postData() ?? '')) return route.continue();
      const answer = answers.shift() ?? { uSize: 999, fSize: 1000 };
      await route.fulfill({ contentType: 'application/json', body: JSON.stringify(answer) });
      setTimeout(async () => shown.push(await page.evaluate(() =>
        $('#uprogress').is(':visible') ? $('#uprogress').text() : 'hidden').catch(() => 'gone')), 100);
    });
    // The upload itself never answers while the polls run.
    let release;
    const held = new Promise((resolve) => { release = resolve; });
    await page.route('**/upload_file', async (route) => { await held; await route.continue(); });
    try {
      await page.setInputFiles(fileInput, deckFile('held.pptx'));
      await page.waitForFunction(() => $('#uprogress').text() === '99%', null, { timeout: 6000 });
      await new Promise((r) => setTimeout(r, 150));
      assert.deepEqual(shown.slice(0, 3), ['hidden', '37%', '99%']);
      release();
      await page.waitForSelector('.filelist tbody td.filename:text-is("held.pptx")');
      assert.ok(await page.isHidden('#uprogress'));
    } finally {
      release();
      await page.unroute('**/json');
      await page.unroute('**/upload_file');
    }
  });

  test('an upload under a name that is taken shows the server\'s refusal', async () => {
    const { page } = browser;
    await upload(page, deckFile('talk.pptx', { clicks: [0] }));
    await page.waitForSelector('.notice:visible');
    assert.equal(await page.textContent('.notice-text'), 'A file named talk.pptx already exists');
    assert.ok(await page.isHidden('.notice-login'));
    // The old file stays.
    assert.ok(Number(await page.textContent('.filelist tbody tr:has(td.filename:text-is("talk.pptx")) td:nth-child(3)')) > 140 * 1024);
    await screenshot(page, 'fileman-refused');
    await page.click('.notice');
    assert.ok(await page.isHidden('.notice'));
  });

  test('names with markup are shown as text', async () => {
    const { page, errors } = browser;
    // (No ';' or '/': the upload keeps what follows the last '/' and cuts its header at every ';'.)
    const name = '<img src=x onerror=window.hacked=1> <b>x.pptx';
    await upload(page, deckFile(name));
    await page.waitForFunction((n) => $('.filelist tbody td.filename').filter((i, e) => e.textContent === n).length === 1, name);
    assert.equal(await page.$$eval('.filelist tbody img', (i) => i.length), 0);
    assert.equal(await page.evaluate(() => window.hacked), undefined);
    assert.deepEqual(errors, []);
  });

  test('delete sends the ticked names quoted and reloads the list; nothing ticked sends nothing', async () => {
    const { page } = browser;
    placeFile('admin', 'say "hi".pptx');
    placeFile('admin', 'keep me.pptx');
    await goModule(page, 'fileman');
    await page.waitForSelector('.filelist tbody td.filename:text-is("keep me.pptx")');
    const sent = [];
    page.on('request', (r) => { if (r.url().endsWith('/json')) sent.push(new URLSearchParams(r.postData() ?? '')); });

    await page.click('.del-file-btn');
    await new Promise((r) => setTimeout(r, 300));
    assert.deepEqual(sent.filter((f) => f.get('func') === 'DeleteFiles'), []);

    const before = await fileNames(page);
    for (const name of ['say "hi".pptx', 'held.pptx']) {
      await page.check(`.filelist tbody tr:has(td.filename:text-is(${JSON.stringify(name)})) input[type="checkbox"]`);
    }
    // In table order, each name in double quotes (a quote inside a name doubled), single commas.
    const expected = (await page.$$eval('.filelist tbody tr:has(input:checked) td.filename', (c) => c.map((e) => e.textContent)))
      .map((n) => `"${n.replaceAll('"', '""')}"`).join(',');
    const reloaded = page.waitForResponse((r) => r.url().endsWith('/json') && /getFileList/.test(r.request().postData()));
    await page.click('.del-file-btn');
    await reloaded;
    await page.waitForFunction((n) => $('.filelist tbody tr').length === n, before.length - 2);
    const deletes = sent.filter((f) => f.get('func') === 'DeleteFiles');
    assert.equal(deletes.length, 1);
    assert.equal(deletes[0].get('files'), expected);
    assert.equal(expected.split(',').length, 2);
    assert.deepEqual(await fileNames(page), before.filter((n) => n !== 'held.pptx' && n !== 'say "hi".pptx'));
    assert.ok(!fs.existsSync(path.join(dataDir, 'admin', 'say "hi".pptx')));
    assert.ok(fs.existsSync(path.join(dataDir, 'admin', 'keep me.pptx')));
  });

  test('a session that has expired: the page shows the server\'s answer and leads to the login form', async () => {
    const { page, context } = browser;
    await context.clearCookies();
    await page.check('.filelist tbody tr:has(td.filename:text-is("keep me.pptx")) input[type="checkbox"]');
    await page.click('.del-file-btn');
    await page.waitForSelector('.notice:visible');
    assert.equal(await page.textContent('.notice-text'), 'not Ok');
    assert.equal(await page.textContent('.notice-login'), 'Login');
    await screenshot(page, 'fileman-expired');
    // An upload from the expired session is refused as well, and says so.
    await page.click('.notice');
    await page.setInputFiles(fileInput, deckFile('late.pptx', { padding: 300 * 1024 }));
    await page.waitForSelector('.notice:visible');
    assert.equal(await page.textContent('.notice-text'), 'not Ok');
    assert.ok(!fs.existsSync(path.join(dataDir, 'admin', 'late.pptx')));
    await reloadsWith(page, () => page.click('.notice-login'));
    assert.equal(await page.title(), 'Authorization');
    assert.ok(fs.existsSync(path.join(dataDir, 'admin', 'keep me.pptx')));
  });
});
