// The pilot's values in real Chromium: the report's time and the forecast pieces in force by
// the page's clock, the mark of those pieces in both themes, a TAF pasted after the METAR and
// moved on Enter, and a calm wind drawn without an arrow.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useBrowser, openPage, parseIn, readCardsIn, cardIn, setTheme, computed, rgb } from './browser.mjs';
import { cardTitled, rowValue, rowValues } from '../cards.mjs';

const browser = await useBrowser();

test('by the clock of 11 January 2024, 12:01 UTC: the sample is a minute old, its base and TEMPO hold', async () => {
  const { page, close } = await openPage(browser, { clock: true });
  try {
    // The start-up parse ran at 12:00; parse again once the clock has moved on.
    await page.click('#parseButton');
    const cards = await readCardsIn(page);
    assert.equal(rowValue(cardTitled(cards, 'Station Information'), 'Observed'), '11th 12:00Z, 1 min ago');
    const taf = cardTitled(cards, 'TAF Forecast');
    assert.deepEqual(taf.rows.slice(0, 2), [['Issued', '11th 11:00Z, 1 h 1 min ago'], ['Valid', '11th 12:00Z to 12th 12:00Z']]);
    const marked = await page.$$eval('#info-grid .taf-period', (groups) => groups
      .filter((group) => group.querySelector('.taf-now'))
      .map((group) => group.querySelector('h3').textContent.split(' (')[0]));
    assert.deepEqual(marked, ['BASE', 'TEMPORARY']);
    for (const [light, text] of [[false, '#c0caf5'], [true, '#1f2937']]) {
      await setTheme(page, light);
      assert.deepEqual(await computed(page, '.taf-now', ['color', 'border-left-color']),
        { color: rgb(text), 'border-left-color': rgb('#9ece6a') });
    }
    // The copy text carries the times, not the mark.
    assert.doesNotMatch(taf.copyText, /In force now/);
    assert.match(taf.copyText, /^TAF Forecast\n---\nIssued: 11th 11:00Z, 1 h 1 min ago\nValid: /);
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

test('a calm wind: Calm, and the rose shows the runway alone', async () => {
  const { page, close } = await openPage(browser);
  try {
    await parseIn(page, { metar: 'KGUL 272225Z AUTO 00000KT 9SM CLR 22/18 A3010 RMK A01', runway: '170' });
    const cards = await readCardsIn(page);
    assert.equal(rowValue(cardTitled(cards, 'Wind'), 'Direction'), 'Calm');
    assert.deepEqual(cardTitled(cards, 'Takeoff & Landing Data').rows, [['Wind', 'Calm']]);
    assert.equal(await page.locator('#wind-rose polygon').count(), 0);
    assert.equal(await page.locator('#wind-rose line').count(), 2);
  } finally {
    await close();
  }
});
