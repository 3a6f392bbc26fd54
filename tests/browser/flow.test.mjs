// The flow around a parse in real Chromium, at the window's 800 x 600: results come into
// view after a parse the pilot started (and only then), smoothly unless reduced motion is
// asked for; a fetch through a stand-in for the host shows its busy state and its results;
// a TAF pasted after the METAR moves to its field on Enter.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useBrowser, openPage, parseIn, readCardsIn, cardIn, SAMPLE_METAR, waitFor } from './browser.mjs';
import { cardTitled, rowValues } from '../cards.mjs';

const DENVER = {
  station: 'KDEN',
  metar: 'KDEN 171353Z 22010KT 10SM FEW080 SCT200 M02/M12 A3012 RMK AO2 SLP226',
  taf: 'TAF KDEN 171120Z 1712/1818 22012KT P6SM SCT080 FM171800 25015G25KT P6SM BKN100',
  elevationFt: 5430,
};

// The host's command channel, standing in: each call waits until the test answers it.
const HELD_HOST = `
  window.hostCalls = [];
  window.__nimbra = { invoke: (command, args) => new Promise((resolve, reject) => {
    window.hostCalls.push({ command, args: JSON.parse(JSON.stringify(args)), resolve, reject });
  }) };
`;

const browser = await useBrowser();

// Where the first result heading and the message stand in the viewport, and the scroll.
function view(page) {
  return page.evaluate(() => {
    const top = (selector) => {
      const node = document.querySelector(selector);
      if (!node || node.closest('[hidden]')) return null;
      const box = node.getBoundingClientRect();
      // Only a box wholly inside the window counts as in view.
      return box.top >= 0 && box.bottom <= window.innerHeight ? Math.round(box.top) : -Math.round(box.top) - 1;
    };
    return { scrollY: Math.round(window.scrollY), heading: top('#msfs-section .section-title'),
      placeholder: top('#placeholder') };
  });
}

const inView = (top) => top !== null && top >= 0;

test('the start-up parse does not scroll; a pilot\'s parse brings the results into view', async () => {
  const { page, close } = await openPage(browser, { reducedMotion: 'reduce' });
  try {
    const start = await view(page);
    assert.equal(start.scrollY, 0);
    assert.ok(!inView(start.heading), `the results start below the window (${start.heading})`);

    await page.click('#parseButton');
    const parsed = await view(page);
    assert.ok(inView(parsed.heading), `heading at ${parsed.heading} after Parse, without waiting (reduced motion)`);

    // Enter in a number field parses too, and an error message comes into view the same way.
    await page.evaluate(() => window.scrollTo(0, 0));
    await page.fill('#metarInput', '');
    await page.press('#transitionAltitude', 'Enter');
    const failed = await view(page);
    assert.equal(failed.heading, null);
    assert.ok(inView(failed.placeholder), `message at ${failed.placeholder}`);
  } finally {
    await close();
  }
});

test('the scroll is smooth unless reduced motion is asked for', async () => {
  // Records how the page asks for each scroll.
  const RECORD_SCROLLS = `
    window.scrolls = [];
    const scrollIntoView = Element.prototype.scrollIntoView;
    Element.prototype.scrollIntoView = function (options) {
      window.scrolls.push({ target: this.id || this.className, behavior: options?.behavior });
      return scrollIntoView.call(this, options);
    };
  `;
  for (const [reducedMotion, behavior] of [['no-preference', 'smooth'], ['reduce', 'auto']]) {
    const { page, close } = await openPage(browser, { initScript: RECORD_SCROLLS, reducedMotion });
    try {
      assert.deepEqual(await page.evaluate(() => window.scrolls), [], 'the start-up parse does not scroll');
      await page.press('#metarInput', 'Enter');
      assert.deepEqual(await page.evaluate(() => window.scrolls), [{ target: 'section-title', behavior }]);
      const arrived = await waitFor(async () => inView((await view(page)).heading), { timeoutMs: 5000 });
      assert.ok(arrived, `heading at ${(await view(page)).heading} 5 s after Enter (${reducedMotion})`);
    } finally {
      await close();
    }
  }
});

test('a station code fetches through the host: busy while it runs, then its results in view', async () => {
  const { page, close } = await openPage(browser, { initScript: HELD_HOST, reducedMotion: 'reduce' });
  try {
    await page.fill('#metarInput', 'kden');
    await page.press('#metarInput', 'Enter');
    await page.click('#fetchButton');
    await page.press('#airportElevation', 'Enter');
    const calls = await page.evaluate(() => window.hostCalls.map(({ command, args }) => ({ command, args })));
    assert.deepEqual(calls, [{ command: 'station_reports', args: { station: 'KDEN' } }], 'one request only');
    const button = page.locator('#fetchButton');
    assert.equal(await button.getAttribute('aria-busy'), 'true');
    assert.equal(await button.textContent(), 'Fetching\u2026');
    assert.equal((await view(page)).scrollY, 0, 'nothing moves until the answer is in');

    await page.evaluate((reports) => window.hostCalls[0].resolve(reports), DENVER);
    await page.waitForFunction(() => document.getElementById('fetchButton').textContent === 'Fetch');
    assert.equal(await page.inputValue('#metarInput'), DENVER.metar);
    assert.equal(await page.inputValue('#airportElevation'), '5430');
    assert.ok(inView((await view(page)).heading));
    assert.equal(await page.locator('#info-grid .result-item .value').first().textContent(), 'KDEN');
  } finally {
    await close();
  }
});

test('keys typed while a fetch runs make its answer stale: what the pilot typed stays', async () => {
  const { page, close } = await openPage(browser, { initScript: HELD_HOST, reducedMotion: 'reduce' });
  try {
    await page.fill('#metarInput', 'KDEN');
    await page.press('#metarInput', 'Enter');
    await page.focus('#runwayHeading');
    await page.keyboard.press('Control+A');
    await page.keyboard.type('170');
    const button = page.locator('#fetchButton');
    assert.equal(await button.textContent(), 'Fetch', 'the answer can no longer fill the fields');
    await page.evaluate((reports) => window.hostCalls[0].resolve(reports), DENVER);
    await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 100)));
    assert.deepEqual(await Promise.all(['#metarInput', '#runwayHeading'].map((id) => page.inputValue(id))),
      ['KDEN', '170']);
  } finally {
    await close();
  }
});

test('a failed fetch shows its message in view and keeps every field', async () => {
  const { page, close } = await openPage(browser, { initScript: HELD_HOST, reducedMotion: 'reduce' });
  try {
    await parseIn(page, { metar: SAMPLE_METAR, elevation: '495', runway: '310', transition: '9000' });
    await page.fill('#metarInput', 'ZZZZ');
    await page.click('#fetchButton');
    await page.evaluate(() => window.hostCalls[0].reject(new Error('No METAR found for ZZZZ')));
    await page.waitForFunction(() => !document.getElementById('placeholder').hidden);
    assert.equal(await page.textContent('#placeholder'), 'No METAR found for ZZZZ');
    assert.ok(inView((await view(page)).placeholder));
    assert.deepEqual(await Promise.all(['#metarInput', '#tafInput', '#airportElevation', '#runwayHeading',
      '#transitionAltitude'].map((id) => page.inputValue(id))), ['ZZZZ', '', '495', '310', '9000']);
  } finally {
    await close();
  }
});

test('a METAR and its TAF pasted into the METAR field, then Enter: the TAF moves to its field', async () => {
  const { page, close } = await openPage(browser);
  try {
    const metar = 'EGLC 272220Z 24008KT 9999 FEW030 08/04 Q1012';
    const taf = 'TAF EGLC 272300Z 2800/2812 24008KT 9999 FEW030 TEMPO 2806/2812 4000 -SHSN FEW008 BKN014';
    await page.fill('#tafInput', '');
    await page.fill('#metarInput', `${metar} ${taf}`);
    await page.press('#metarInput', 'Enter');
    assert.equal(await page.inputValue('#metarInput'), metar);
    assert.equal(await page.inputValue('#tafInput'), taf);
    const cards = await readCardsIn(page);
    assert.equal(rowValues(cardTitled(cards, 'Clouds'), 'Coverage').length, 1, 'one present layer');
    assert.equal(cards.info.at(-1).title, 'TAF Forecast');
    assert.equal(await cardIn(page, 'TAF Forecast').locator('.note').textContent(),
      'The TAF pasted after the METAR was moved to the TAF field.');

    await page.fill('#metarInput', taf);
    await page.press('#metarInput', 'Enter');
    assert.equal(await page.textContent('#placeholder'),
      'The METAR field holds a TAF, not a METAR. Paste the TAF into the TAF field and the METAR into the METAR field.');
    assert.equal(await page.isVisible('#msfs-section'), false);
  } finally {
    await close();
  }
});
