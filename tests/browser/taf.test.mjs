// The forecast card's group headings in real Chromium: the kind of change in the headings'
// accent, bold, and its time set apart in the secondary text colour at normal weight, in
// both themes and after switching back.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useBrowser, openPage, setTheme, rgb } from './browser.mjs';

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
