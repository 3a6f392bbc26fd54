// The page in real Chromium: Copy through the real clipboard with its "Copied!" timing on
// Playwright's clock, report markup that must stay text, and a start-up that never waits for
// the web font.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useBrowser, openPage, parseIn, readCardsIn, cardIn, SAMPLE_METAR, SAMPLE_TAF } from './browser.mjs';
import { cardTitled, rowValue } from '../cards.mjs';

const browser = await useBrowser();

const SAMPLE = { metar: SAMPLE_METAR, taf: SAMPLE_TAF, elevation: '495', runway: '310', transition: '9000' };

// Counts the page's clipboard writes and lets the test await them, around the real clipboard.
function watchWrites(page) {
  return page.evaluate(() => {
    const clipboard = navigator.clipboard;
    const writeText = clipboard.writeText.bind(clipboard);
    window.clipboardWrites = [];
    clipboard.writeText = (text) => {
      const write = writeText(text);
      window.clipboardWrites.push(write.then(() => 'ok', (error) => error.name));
      return write;
    };
  });
}
const writesSettled = (page) => page.evaluate(() => Promise.all(window.clipboardWrites));

test('Copy puts the card\'s text on the clipboard and reads "Copied!" for 1500 ms', async () => {
  const { page, close } = await openPage(browser, { clipboard: true, clock: true });
  try {
    await parseIn(page, SAMPLE);
    await watchWrites(page);
    const cards = await readCardsIn(page);
    for (const card of [...cards.msfs, ...cards.info]) {
      const button = cardIn(page, card.title).locator('.copy-btn');
      await button.click();
      assert.deepEqual(await writesSettled(page).then((all) => all.at(-1)), 'ok');
      const copied = await page.evaluate(() => navigator.clipboard.readText());
      assert.equal(copied, card.copyText, card.title);
      // The sample's trend, and the runway the components are for, are the notes cards copy.
      const trend = card.title === 'Visibility & Phenomena' ? ['Trend: NOSIG'] : [];
      const runway = card.title === 'Takeoff & Landing Data'
        ? ['Runway heading: 310°, taken as true (no position of the station for the magnetic variation)'] : [];
      assert.equal(copied, [card.title, '---', ...runway, ...card.rows.map(([label, value]) => `${label}: ${value}`), ...trend].join('\n'));
      assert.equal(await button.textContent(), 'Copied!');
      await page.clock.runFor(1500);
      assert.equal(await button.textContent(), 'Copy', card.title);
    }

    // The timing of one button, step by step; the second click does not move the first return.
    const button = cardIn(page, 'Wind').locator('.copy-btn');
    const seen = [];
    const step = async (action) => {
      await action();
      seen.push(await button.textContent());
    };
    await step(async () => { await button.click(); await writesSettled(page); });
    await step(() => page.clock.runFor(1499));
    await step(() => page.clock.runFor(1));
    await step(async () => { await button.click(); await writesSettled(page); });
    await step(() => page.clock.runFor(1000));
    await step(async () => { await button.click(); await writesSettled(page); });
    await step(() => page.clock.runFor(499));
    await step(() => page.clock.runFor(1));
    await step(() => page.clock.runFor(999));
    await step(() => page.clock.runFor(1));
    assert.deepEqual(seen, ['Copied!', 'Copied!', 'Copy', 'Copied!', 'Copied!', 'Copied!', 'Copied!', 'Copy', 'Copy', 'Copy']);
  } finally {
    await close();
  }
});

test('markup in a report is shown and copied as plain characters', async () => {
  const { page, close } = await openPage(browser, { clipboard: true });
  try {
    const dialogs = [];
    page.on('dialog', (dialog) => { dialogs.push(dialog.message()); dialog.dismiss(); });
    const metar = '<b>x</b>&amp;<img/src=x/onerror=alert(1)> 111251Z 31012KT 9999 FEW050 24/13 Q1013 RMK AO2 <script>alert(2)</script>';
    await parseIn(page, { ...SAMPLE, metar });
    const icao = '<B>X</B>&AMP;<IMG/SRC=X/ONERROR=ALERT(1)>';
    const station = cardIn(page, 'Station Information');
    assert.equal(await station.locator('.result-item .value').first().textContent(), icao);
    await station.locator('.copy-btn').click();
    const copied = await page.evaluate(() => navigator.clipboard.readText());
    assert.ok(copied.startsWith(`Station Information\n---\nICAO: ${icao}\n`), copied);
    // The placeholder message of a failed parse is text too.
    await page.evaluate(() => {
      window.parseMetar = () => { throw new Error('<img src=y onerror=alert(3)>'); };
    });
    await parseIn(page, { metar: 'X' });
    assert.equal(await page.textContent('#placeholder'),
      'Error: <img src=y onerror=alert(3)>. Please check the METAR/TAF format.');
    // Give any image that should not exist the time to fail and fire its handler.
    await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 300)));
    // The page's own scripts stand in the body, and the airport table's loader in the head.
    assert.equal(await page.locator('img, b, script:not(body > script):not(head > script[src])').count(), 0);
    assert.deepEqual(dialogs, []);
  } finally {
    await close();
  }
});

test('a font host that never answers delays neither the first paint nor the start-up parse', async () => {
  const started = Date.now();
  const { page, fontRequests, close } = await openPage(browser, { fonts: 'hang' });
  try {
    // openPage returned at DOMContentLoaded: the sample is already parsed and painted.
    const state = await page.evaluate(() => ({
      readyState: document.readyState,
      painted: performance.getEntriesByType('paint').map((entry) => entry.name),
      msfs: document.querySelectorAll('#msfs-grid > .result-card').length,
      placeholderHidden: document.getElementById('placeholder').hidden,
      font: getComputedStyle(document.body).fontFamily,
    }));
    assert.equal(state.msfs, 4);
    assert.equal(state.placeholderHidden, true);
    assert.equal(state.font, 'Inter, sans-serif');
    assert.ok(Date.now() - started < 8000);
    // The load event is not held either, and the font is still asked for, once.
    await page.waitForLoadState('load', { timeout: 5000 });
    await page.waitForFunction(() => performance.getEntriesByType('paint').length > 0, null, { timeout: 5000 });
    await page.waitForFunction(() => document.querySelector('link[href*="fonts.googleapis.com"]'), null, { timeout: 5000 });
    assert.equal(fontRequests.length, 1);
    const url = new URL(fontRequests[0]);
    assert.equal(url.origin + url.pathname, 'https://fonts.googleapis.com/css2');
    assert.deepEqual([url.searchParams.get('family'), url.searchParams.get('display')], ['Inter:wght@400;500;700', 'swap']);
    // Parsing goes on while the font request hangs.
    await parseIn(page, { metar: 'EDDF 111220Z 25008KT 9999 FEW020 15/09 Q1015' });
    assert.equal(rowValue(cardTitled(await readCardsIn(page), 'Station Information'), 'ICAO'), 'EDDF');
  } finally {
    await close();
  }
});

test('the font style sheet applies once it arrives; without it the fall-back fonts serve', async () => {
  for (const fonts of ['serve', 'fail']) {
    const { page, close } = await openPage(browser, { fonts });
    try {
      const link = page.locator('link[href*="fonts.googleapis.com"]');
      await link.waitFor({ state: 'attached', timeout: 5000 });
      if (fonts === 'serve') {
        await page.waitForFunction(() => document.querySelector('link[href*="fonts.googleapis.com"]').media === 'all');
        const faces = await page.evaluate(() => [...document.fonts].map((face) => face.family));
        assert.deepEqual(faces, ['Inter']);
      } else {
        await page.waitForLoadState('load');
        assert.equal(await link.getAttribute('media'), 'print');
      }
      assert.equal(await page.locator('#msfs-grid > .result-card').count(), 4);
    } finally {
      await close();
    }
  }
});
