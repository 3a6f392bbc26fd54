// The airport table in the real page in Chromium: it arrives by itself once the sample's
// results are shown, never before, and the page's look-ups then answer.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { useBrowser, ORIGIN, PAGE_URL, pagePath } from './browser.mjs';

const browser = await useBrowser();
const srcFile = (name) => fileURLToPath(new URL(`../../src/${name}`, import.meta.url));

// The page and its scripts from src/, as the host serves them; everything else fails.
async function openWithScripts({ tableDelayMs = 0 } = {}) {
  const context = await browser.newContext({ viewport: { width: 800, height: 600 } });
  const requests = [];
  await context.route('**/*', async (route) => {
    const url = route.request().url();
    requests.push(url);
    if (url === PAGE_URL) return route.fulfill({ contentType: 'text/html; charset=utf-8', body: readFileSync(pagePath, 'utf8') });
    const name = url.startsWith(`${ORIGIN}/`) ? url.slice(ORIGIN.length + 1) : '';
    if (['magvar.js', 'airports.js', 'airports-table.js'].includes(name)) {
      if (name === 'airports-table.js' && tableDelayMs) await new Promise((resolve) => setTimeout(resolve, tableDelayMs));
      return route.fulfill({ contentType: 'text/javascript', body: readFileSync(srcFile(name), 'utf8') });
    }
    return route.abort('blockedbyclient');
  });
  const page = await context.newPage();
  await page.goto(PAGE_URL, { waitUntil: 'domcontentloaded' });
  return { page, requests, close: () => context.close() };
}

test('the table is asked for only after the load, and then look-ups answer', async () => {
  const { page, requests, close } = await openWithScripts();
  try {
    await page.waitForFunction(() => airportTableLoaded(), null, { timeout: 10_000 });
    const timing = await page.evaluate(() => {
      const [entry] = performance.getEntriesByType('resource').filter((e) => e.name.endsWith('/airports-table.js'));
      const [navigation] = performance.getEntriesByType('navigation');
      return { requested: entry.startTime, loaded: navigation.loadEventEnd, cards: document.querySelectorAll('.result-card').length };
    });
    assert.ok(timing.requested >= timing.loaded, `table asked for at ${timing.requested} ms, load ended at ${timing.loaded} ms`);
    assert.ok(timing.cards > 0);
    assert.equal(requests.filter((url) => url.endsWith('/airports-table.js')).length, 1);

    const found = await page.evaluate(() => {
      const heathrow = findAirport('EGLL');
      const end = findRunwayEnd(heathrow, '27L').end;
      return { name: heathrow.name, heading: end.headingTrue, variation: magneticVariation(heathrow.lat, heathrow.lon, new Date(Date.UTC(2026, 0, 1))) };
    });
    assert.equal(found.name, 'London Heathrow Airport');
    assert.equal(found.heading, 270);
    assert.ok(found.variation > 0.8 && found.variation < 1.2, `${found.variation}`);
  } finally {
    await close();
  }
});

test('a look-up before the table has arrived finds nothing, and the page hears when it comes', async () => {
  const { page, close } = await openWithScripts({ tableDelayMs: 1500 });
  try {
    const before = await page.evaluate(() => {
      window.tableOutcome = new Promise((resolve) => whenAirportTableLoaded(resolve));
      return [airportTableLoaded(), findAirport('EGLL')];
    });
    assert.deepEqual(before, [false, null]);
    assert.equal(await page.evaluate(() => window.tableOutcome), true);
    assert.equal(await page.evaluate(() => findAirport('KDEN').elevationFt), 5431);
  } finally {
    await close();
  }
});
