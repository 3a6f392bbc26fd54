// The forecast card in real Chromium: its group headings (the kind of change in the headings'
// accent, bold, and its time set apart in the secondary text colour at normal weight, in
// both themes and after switching back), and the pieces in force by the page's clock.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useBrowser, openPage, parseIn, readCardsIn, setTheme, computed, rgb } from './browser.mjs';
import { cardTitled, rowValue } from '../cards.mjs';

const browser = await useBrowser();

const PALETTE = {
  dark: { info: '#e0af68', secondary: '#a9b1d6' },
  light: { info: '#f59e0b', secondary: '#6b7280' },
};

// The start-up sample: base, TEMPO and BECMG pieces.
const HEADINGS = ['BASE (valid 11th 12:00z to 12th 12:00z)', 'TEMPORARY (between 11th 12:00z and 11th 18:00z)',
  'BECOMING (between 11th 18:00z and 11th 20:00z)'];

function readHeadings(page) {
  return page.$$eval('#info-grid .taf-period h3', (headings) => headings.map((heading) => {
    const time = heading.querySelector('.taf-time');
    const headingStyle = getComputedStyle(heading);
    const timeStyle = getComputedStyle(time);
    return {
      text: heading.textContent,
      color: headingStyle.color,
      weight: headingStyle.fontWeight,
      time: time.textContent,
      timeColor: timeStyle.color,
      timeWeight: timeStyle.fontWeight,
    };
  }));
}

test('forecast headings take the palette of each theme: kind in the accent, time secondary and normal', async () => {
  const { page, close } = await openPage(browser);
  try {
    for (const theme of ['dark', 'light', 'dark']) {
      await setTheme(page, theme === 'light');
      const { info, secondary } = PALETTE[theme];
      assert.deepEqual(await readHeadings(page), HEADINGS.map((text) => ({
        text,
        color: rgb(info),
        weight: '700',
        time: text.slice(text.indexOf('(')),
        timeColor: rgb(secondary),
        timeWeight: '400',
      })), theme);
    }
  } finally {
    await close();
  }
});

// The report's age and the pieces in force by the page's clock, and their mark in both themes.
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

// The timeline's now and At marks as Chromium lays them out, in view-box units: each name
// under the end of its line (never struck through by it) and inside the drawing, also where
// the mark stands in the last minute of the validity.
test('the timeline\'s marks name themselves under their lines, inside the drawing', async () => {
  const { page, close } = await openPage(browser, { clock: true });
  try {
    // The clock's 11th 12:01Z: six hours into the validity; the At time in its last minute.
    await parseIn(page, { metar: 'KDEN 111153Z 22010KT 10SM FEW080 M02/M12 A3012', runway: '34',
      taf: 'TAF KDEN 110520Z 1106/1212 22012KT P6SM SCT080 TEMPO 1108/1111 2SM -SN BKN015 FM111800 VRB03KT 3SM BKN025' });
    for (const at of ['1500', '121159']) {
      await page.fill('#atTime', at);
      const marks = await page.$eval('.taf-timeline', (svg) => {
        const width = svg.viewBox.baseVal.width;
        const height = svg.viewBox.baseVal.height;
        return ['now', 'at'].map((name) => {
          const line = svg.querySelector(`line.tl-mark-${name}`);
          const box = svg.querySelector(`text.tl-mark-${name}`).getBBox();
          return { name, lineEnd: line.y2.baseVal.value, top: box.y, bottom: box.y + box.height, left: box.x,
            right: box.x + box.width, width, height };
        });
      });
      assert.equal(marks.length, 2);
      for (const mark of marks) {
        assert.ok(mark.top >= mark.lineEnd, `${at}: ${JSON.stringify(mark)}`);
        assert.ok(mark.left >= 0 && mark.right <= mark.width && mark.bottom <= mark.height + 1,
          `${at}: ${JSON.stringify(mark)}`);
      }
    }
  } finally {
    await close();
  }
});
