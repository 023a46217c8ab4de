// Speed of the presentation remote in a real browser, run like a browser test:
//   tests/browser/run_browser_tests.sh build/temberlo tests/browser/bench/pages.bench.mjs
// Prints the time from a "Next" click to the new status on the page, and the time until all
// thumbnails of a 30-slide deck are shown, with and without slide pictures to export.
import { after, before, describe, test } from 'node:test';

import { deckFile } from '../lib/deck.mjs';
import { goModule, openModule } from '../lib/modpages.mjs';
import { adminPassword, openBrowser, reloadsWith } from '../lib/station.mjs';

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};
const summary = (values) =>
  `median ${median(values).toFixed(1)} ms, min ${Math.min(...values).toFixed(1)}, max ${Math.max(...values).toFixed(1)} (n=${values.length})`;

const slides = Array(30).fill(0);

// Uploads a deck and starts it from the file manager; answers the milliseconds from the start of
// the presentation page's load until every thumbnail shows its picture (total), and the part of
// them after the document was ready (afterReady).
async function presentAndTimeThumbnails(page, name) {
  await goModule(page, 'fileman');
  const answered = page.waitForResponse((r) => r.url().endsWith('/upload_file'));
  await page.setInputFiles('#fileupload input[type="file"]', deckFile(name, { clicks: slides }));
  await answered;
  const row = `.filelist tbody tr:has(td.filename:text-is("${name}"))`;
  await page.waitForSelector(row);
  await reloadsWith(page, () => page.click(`${row} button`));
  return thumbnailsShownAt(page);
}

async function thumbnailsShownAt(page) {
  const handle = await page.waitForFunction((n) => {
    const images = [...document.querySelectorAll('.pres-thumbs img')];
    const done = images.length === n && images.every((i) => i.complete && i.naturalWidth > 0);
    const ready = performance.getEntriesByType('navigation')[0].domContentLoadedEventEnd;
    return done ? { total: performance.now(), afterReady: performance.now() - ready } : false;
  }, slides.length, { polling: 'raf', timeout: 60000 });
  return handle.jsonValue();
}

describe('presentation remote speed', () => {
  let browser;
  before(async () => {
    browser = await openBrowser();
    await openModule(browser.page, 'admin', adminPassword, 'fileman');
  });
  after(async () => { await browser?.close(); });

  test('all thumbnails of a 30-slide deck', async () => {
    const { page } = browser;
    const exported = [];
    const cached = [];
    for (let run = 0; run < 3; run++) {
      exported.push(await presentAndTimeThumbnails(page, `thirty-${Date.now()}-${run}.pptx`));
      // The same show once more: the pictures exist, MakeImg only checks them.
      await page.reload();
      cached.push(await thumbnailsShownAt(page));
    }
    // Where the time of the last run went: the remote calls, then the pictures.
    const spans = await page.evaluate(() => {
      const ready = performance.getEntriesByType('navigation')[0].domContentLoadedEventEnd;
      const span = (part) => {
        const entries = performance.getEntriesByType('resource').filter((e) => e.name.includes(part));
        return { count: entries.length, first: Math.min(...entries.map((e) => e.startTime)) - ready,
          last: Math.max(...entries.map((e) => e.responseEnd)) - ready,
          medianDuration: entries.map((e) => e.duration).sort((a, b) => a - b)[entries.length >> 1] };
      };
      return { json: span('/json'), slides: span('/getslide') };
    });
    const describeSpan = (s) => `${s.count} requests from ${s.first.toFixed(0)} to ${s.last.toFixed(0)} ms after ready, ` +
      `median ${s.medianDuration.toFixed(1)} ms each`;
    console.log(`  remote calls: ${describeSpan(spans.json)}`);
    console.log(`  pictures:     ${describeSpan(spans.slides)}`);
    console.log(`thumbnails, pictures exported:  ${summary(exported.map((t) => t.total))}`);
    console.log(`  of which after the page was ready: ${summary(exported.map((t) => t.afterReady))}`);
    console.log(`thumbnails, pictures exist:     ${summary(cached.map((t) => t.total))}`);
    console.log(`  of which after the page was ready: ${summary(cached.map((t) => t.afterReady))}`);
  });

  test('"Next" click to the new status', async () => {
    const { page } = browser;
    await page.reload();
    await thumbnailsShownAt(page);
    await page.click('.thumb-cntr:nth-child(1)');
    await page.waitForFunction(() => $('#scnt').text().startsWith('1/'));
    const driven = [];
    const inPage = [];
    for (let i = 0; i < 20; i++) {
      // Playwright's view: the click, then the status text seen to change.
      const before = await page.textContent('#scnt');
      const start = performance.now();
      await page.click('#next');
      await page.waitForFunction((b) => $('#scnt').text() !== b, before, { polling: 'raf' });
      driven.push(performance.now() - start);
    }
    await page.click('.thumb-cntr:nth-child(1)');
    await page.waitForFunction(() => $('#scnt').text().startsWith('1/'));
    for (let i = 0; i < 20; i++) {
      // The page's own view: from the click event to the changed status element.
      inPage.push(await page.evaluate(() => new Promise((resolve) => {
        const status = document.getElementById('scnt');
        const observer = new MutationObserver(() => {
          observer.disconnect();
          resolve(performance.now() - start);
        });
        observer.observe(status, { childList: true, characterData: true, subtree: true });
        const start = performance.now();
        document.getElementById('next').click();
      })));
    }
    console.log(`Next to status, Playwright:     ${summary(driven)}`);
    console.log(`Next to status, in the page:    ${summary(inPage)}`);
  });
});
