// Nothing runs off its card, in real Chromium: many weather codes, a long list of runway
// visual ranges, a station word as long as the METAR limit allows and a forecast full of long
// groups all wrap inside their cards at every window width from 360 px up, and the page
// never scrolls sideways.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useBrowser, openPage, parseIn, SAMPLE_METAR, SAMPLE_TAF } from './browser.mjs';

const WIDTHS = [360, 480, 800, 1280];

const LONG_WORD = 'X'.repeat(480);
const REPORTS = [
  ['four and more weather codes', {
    metar: 'VIDP 031200Z 29006KT 2500 +TSRAGR -SHRASN FZDZ BR HZ FU VCSH BLDU SS DS PO SQ FC BKN010 28/24 Q1002',
  }],
  ['a long list of runway visual ranges', {
    metar: `EGLL 031220Z 26005KT 0300 ${Array.from({ length: 20 }, (_, i) => `R${String(i + 1).padStart(2, '0')}L/0350V1200FT`).join(' ')} FG 05/05 Q1030`,
  }],
  ['a word as long as the limit allows, as the station', { metar: `${LONG_WORD} 9999 18/14 Q1008` }],
  ['a long trend', { metar: `${SAMPLE_METAR.replace(' NOSIG', '')} TEMPO ${'Y'.repeat(400)}` }],
  ['a forecast of long groups', {
    metar: SAMPLE_METAR,
    taf: `TAF LHBP 111100Z 1112/1212 27015KT 9999 ${'RA'.repeat(200)} BECMG 1112/1118 ${'+TSRAGR'.repeat(50)}`,
  }],
];

// What sticks out: the page's sideways overflow, and every element of a card that reaches
// past the card's padding box (its content must wrap inside).
function overflows() {
  const doc = document.documentElement;
  const found = [];
  if (doc.scrollWidth > doc.clientWidth) found.push(`the page scrolls sideways: ${doc.scrollWidth} > ${doc.clientWidth}`);
  for (const card of document.querySelectorAll('.result-card')) {
    const box = card.getBoundingClientRect();
    const title = card.querySelector('.card-header h2').textContent;
    if (box.right > doc.clientWidth + 0.5) found.push(`${title}: the card ends at ${box.right}`);
    for (const node of card.querySelectorAll('*')) {
      const rect = node.getBoundingClientRect();
      if (rect.width === 0) continue;
      if (rect.left < box.left - 0.5 || rect.right > box.right + 0.5) {
        found.push(`${title}: <${node.tagName.toLowerCase()} class="${node.getAttribute('class') ?? ''}"> `
          + `spans ${rect.left.toFixed(0)}..${rect.right.toFixed(0)} in a card of ${box.left.toFixed(0)}..${box.right.toFixed(0)}`);
        break;
      }
    }
    if (card.scrollWidth > card.clientWidth) found.push(`${title}: scrolls inside (${card.scrollWidth} > ${card.clientWidth})`);
  }
  return found;
}

const browser = await useBrowser();

for (const width of WIDTHS) {
  test(`nothing runs off its card at ${width} px`, async () => {
    const { page, close } = await openPage(browser, { width, height: 700 });
    try {
      assert.deepEqual(await page.evaluate(overflows), [], 'the sample');
      for (const [what, fields] of REPORTS) {
        await parseIn(page, { taf: SAMPLE_TAF, runway: '270', ...fields });
        const shown = await page.evaluate(() => document.getElementById('placeholder').hidden);
        assert.ok(shown, `${what}: the cards are shown`);
        assert.deepEqual(await page.evaluate(overflows), [], `${what} at ${width} px`);
      }
    } finally {
      await close();
    }
  });
}
