// The presentation remote in a real browser: started from the file manager, stepped with the
// buttons, the thumbnails and the large picture; watched by another user who cannot move it; used
// on a phone; stopped.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { deckFile } from '../lib/deck.mjs';
import { ensureUser, goModule, openModule, texts } from '../lib/modpages.mjs';
import { adminPassword, openBrowser, reloadsWith, screenshot } from '../lib/station.mjs';

const deck = 'remote.pptx';
const clicks = [1, 0, 2];  // slide 1 has one click, slide 3 two

async function status(page) {
  return { fnm: await page.textContent('#fnm'), scnt: await page.textContent('#scnt'),
    cclicks: await page.textContent('#cclicks') };
}

async function selectedThumbs(page) {
  return texts(page, '.pres-thumbs .thumb-cntr.sel-slide .sl-num');
}

// Clicks and waits until the page shows the status that the call answered.
async function step(page, selector, method = 'click') {
  const answered = page.waitForResponse((r) => r.url().endsWith('/json') && r.request().method() === 'POST');
  await page[method](selector);
  await (await answered).finished();
  await page.evaluate(() => new Promise((r) => setTimeout(r, 0)));
  return status(page);
}

async function thumbnailsLoaded(page, count) {
  await page.waitForFunction((n) => {
    const images = [...document.querySelectorAll('.pres-thumbs .thumb-cntr img')];
    return images.length === n && images.every((i) => i.complete && i.naturalWidth > 0);
  }, count);
}

// The alert's text; it is accepted at once, since an open alert holds up the page and the click.
async function alertOf(page, action) {
  const message = new Promise((resolve) => {
    page.once('dialog', async (dialog) => {
      await dialog.accept();
      resolve(dialog.message());
    });
  });
  await action();
  return message;
}

describe('presentation remote', () => {
  let owner;
  let viewer;
  const makeImgCalls = [];
  before(async () => {
    owner = await openBrowser();
    viewer = await openBrowser();
    await openModule(owner.page, 'admin', adminPassword, 'fileman');
    await ensureUser(owner.page, 'bob', 'bob-secret');
    owner.page.on('request', (r) => {
      if (r.url().endsWith('/json') && /func=MakeImg/.test(r.postData() ?? '')) makeImgCalls.push(r.postData());
    });
  });
  after(async () => {
    await owner?.close();
    await viewer?.close();
  });

  test('a file is presented from the file manager', async () => {
    const { page, errors } = owner;
    const answered = page.waitForResponse((r) => r.url().endsWith('/upload_file'));
    await page.setInputFiles('#fileupload input[type="file"]', deckFile(deck, { clicks }));
    await answered;
    const row = `.filelist tbody tr:has(td.filename:text-is("${deck}"))`;
    await page.waitForSelector(row);
    await reloadsWith(page, () => page.click(`${row} button`));
    assert.equal(await page.title(), 'Present');
    assert.ok(await page.$eval('.menu-btn[module="present"]', (e) => e.classList.contains('menu-btn-active')));
    await page.waitForFunction(() => $('#fnm').text() !== '');
    assert.deepEqual(await status(page), { fnm: deck, scnt: '1/3', cclicks: '0/1' });
    assert.deepEqual(await texts(page, '.st-lab'), ['File name:', 'Slide:', 'Clicks:']);
    await thumbnailsLoaded(page, 3);
    assert.deepEqual(await texts(page, '.pres-thumbs .sl-num'), ['1', '2', '3']);
    assert.deepEqual(makeImgCalls.map((d) => new URLSearchParams(d).get('Idx')).sort(), ['1', '2', '3']);
    assert.deepEqual(await selectedThumbs(page), ['1']);
    assert.equal(await page.getAttribute('.pres-main img', 'src'), `/getslide?file=${deck}&idx=1`);
    await page.waitForFunction(() => document.querySelector('.pres-main img').naturalWidth > 0);
    assert.deepEqual(errors, []);
    await screenshot(page, 'present');
  });

  test('"Next", thumbnails, the large picture and "Skip Animation" step the show', async () => {
    const { page } = owner;
    const steps = [
      { action: '#next', expect: { scnt: '1/3', cclicks: '1/1' }, selected: '1' },
      { action: '#next', expect: { scnt: '2/3', cclicks: '0/0' }, selected: '2' },
      { action: '.thumb-cntr:nth-child(3)', expect: { scnt: '3/3', cclicks: '0/2' }, selected: '3' },
      { action: '#skip-anim', expect: { scnt: '3/3', cclicks: '2/2' }, selected: '3' },
      { action: '.thumb-cntr:nth-child(1)', expect: { scnt: '1/3', cclicks: '0/1' }, selected: '1' },
      { action: '.pres-main img', expect: { scnt: '1/3', cclicks: '1/1' }, selected: '1' },
      { action: '.pres-main', expect: { scnt: '2/3', cclicks: '0/0' }, selected: '2' },
    ];
    for (const { action, expect, selected } of steps) {
      assert.deepEqual(await step(page, action), { fnm: deck, ...expect }, action);
      assert.deepEqual(await selectedThumbs(page), [selected], action);
      assert.equal(await page.getAttribute('.pres-main img', 'src'),
        `/getslide?file=${deck}&idx=${expect.scnt.split('/')[0]}`, action);
    }
    await page.hover('.thumb-cntr:nth-child(3)');
    assert.deepEqual(await texts(page, '.hover-slide .sl-num'), ['3']);
    await page.hover('#fnm');
    assert.deepEqual(await texts(page, '.hover-slide .sl-num'), []);
    assert.equal(makeImgCalls.length, 3, 'the page does not ask for pictures again');
  });

  test('another user sees the show on the home and presentation pages but cannot move or stop it', async () => {
    const { page, errors } = viewer;
    await login(page);
    assert.equal(await page.title(), 'HOME');
    await page.waitForFunction(() => $('#curr-pres').text() !== '');
    assert.equal(await page.textContent('#curr-pres'), deck);
    assert.equal(await page.textContent('#curr-user'), 'admin');
    assert.equal(await page.getAttribute('.current img', 'src'), `/getslide?file=${deck}&idx=1`);
    assert.ok(await page.isVisible('.current'));
    assert.ok(await page.isHidden('.download'));
    await screenshot(page, 'home-current');

    await goModule(page, 'present');
    await page.waitForFunction(() => $('#fnm').text() !== '');
    const seen = await status(page);
    assert.deepEqual(seen, { fnm: deck, scnt: '2/3', cclicks: '0/0' });
    await thumbnailsLoaded(page, 3);  // the owner's pictures exist: the viewer is shown them
    for (const action of ['#next', '#skip-anim', '.thumb-cntr:nth-child(1)', '.pres-main']) {
      assert.deepEqual(await step(page, action), seen, action);
      assert.deepEqual(await selectedThumbs(page), ['2'], action);
    }
    assert.equal(await alertOf(page, () => page.click('#stop')), 'You can not stop presentation !');
    assert.equal(await page.title(), 'Present');
    assert.deepEqual(errors, []);
  });

  test('on a phone the remote fits the screen and its buttons are large enough to tap', async () => {
    const phone = await openBrowser({ viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true,
      deviceScaleFactor: 2 });
    try {
      const { page, errors } = phone;
      await openModule(page, 'admin', adminPassword, 'present');
      await page.waitForFunction(() => $('#fnm').text() !== '');
      await thumbnailsLoaded(page, 3);
      assert.equal(await page.evaluate(() => window.innerWidth), 390);
      // (A mobile browser widens its layout to what sticks out, so the phone's width is the measure.)
      assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= 390),
        'nothing sticks out sideways');
      for (const selector of ['#skip-anim', '#next', '#stop', '.thumb-cntr:nth-child(3)', '.menu-btn[module="fileman"]', '.ulogout']) {
        const box = await page.locator(selector).boundingBox();
        assert.ok(box.height >= 40, `${selector} is ${box.height} px tall`);
        assert.ok(box.x >= 0 && box.x + box.width <= 390 && box.y >= 0 && box.y + box.height <= 844,
          `${selector} lies on the first screen: ${JSON.stringify(box)}`);
      }
      const picture = await page.locator('.pres-main img').boundingBox();
      assert.ok(picture.width >= 300, `the large picture is ${picture.width} px wide`);
      await screenshot(page, 'present-phone');
      assert.deepEqual(await step(page, '#next', 'tap'), { fnm: deck, scnt: '3/3', cclicks: '0/2' });
      assert.deepEqual(await step(page, '.thumb-cntr:nth-child(2)', 'tap'), { fnm: deck, scnt: '2/3', cclicks: '0/0' });
      // The other pages fit the phone's width as well.
      for (const module of ['home', 'fileman', 'settings']) {
        await goModule(page, module);
        await page.waitForLoadState('networkidle');
        assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= 390), module);
        await screenshot(page, `${module}-phone`);
      }
      assert.deepEqual(errors, []);
    } finally {
      await phone.close();
    }
  });

  test('"Stop" ends the show and leads to the file manager; then no show is announced', async () => {
    const { page } = owner;
    await reloadsWith(page, () => page.click('#stop'));
    assert.equal(await page.title(), 'File Manager');

    const other = viewer.page;
    await goModule(other, 'present');
    await other.waitForFunction(() => $('#fnm').text() !== '');
    assert.deepEqual(await status(other), { fnm: 'none', scnt: '-1/0', cclicks: '0/0' });
    assert.equal(await other.textContent('.pres-main h1'), 'No Presentation Started !');
    assert.equal(await other.$$eval('.pres-thumbs .thumb-cntr, .pres-main img', (e) => e.length), 0);
    await screenshot(other, 'present-none');
    assert.equal(await alertOf(other, () => other.click('#stop')), 'You can not stop presentation !');

    await goModule(other, 'home');
    await other.waitForFunction(() => $('.current').is(':hidden'));
  });

  async function login(page) {
    await openModule(page, 'bob', 'bob-secret', 'home');
  }
});
