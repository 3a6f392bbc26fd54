// Keyboard and screen reader in real Chromium: an axe-core audit of WCAG 2.1 A and AA in
// both themes and in each state the page can be in, names and states of the controls,
// the live region, and a visible focus mark on every control reached with Tab.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import {
  useBrowser, openPage, parseIn, setTheme, settleTransitions, SAMPLE_METAR, SAMPLE_TAF,
} from './browser.mjs';

const axeSource = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

// Colour contrast that the fixed palette and styles of the page fall short on; each is
// listed in the README. [text colour, background colour, where] as axe measures them.
const KNOWN_CONTRAST = [
  ['#8188a8', '#24283b', 'dark: "(Optional)", "(ft)", "(°)" marks (secondary text at 70 % opacity) on the input section'],
  ['#ffffff', '#7aa2f7', 'dark: Parse button text on the accent; light: MVFR badge text'],
  ['#6b7280', '#f0f2f5', 'light: the header\'s sub-heading and the message placeholder on the page background'],
  ['#979ca6', '#ffffff', 'light: "(Optional)", "(ft)", "(°)" marks on the input section'],
  ['#ffffff', '#3b82f6', 'light: Parse button text on the accent'],
  ['#9ece6a', '#ffffff', 'light: cloud-layer headings'],
  ['#ffffff', '#9ece6a', 'light: VFR badge text'],
  ['#f59e0b', '#ffffff', 'light: forecast period headings'],
  ['#ffffff', '#f7768e', 'light: IFR badge text'],
  ['#ffffff', '#bb9af7', 'light: LIFR badge text'],
];
const WCAG_21_A_AA = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'];

// The host's command channel, standing in: station_reports never answers, so a fetch
// stays busy for as long as the test looks at it.
const PENDING_HOST = `window.__nimbra = { invoke: () => new Promise(() => {}) };`;

const browser = await useBrowser();

// The airport table, which the page loads by itself after its first results when served.
const tableArrived = (page) => page.waitForFunction(() => airportTableLoaded(), null, { timeout: 20_000 });

async function audit(page) {
  if (!(await page.evaluate(() => typeof window.axe === 'object'))) await page.addScriptTag({ content: axeSource });
  // The colours as they settle: a button still fading into its enabled colours would be read
  // half-way.
  await settleTransitions(page);
  const result = await page.evaluate((tags) => window.axe.run(document, { runOnly: { type: 'tag', values: tags } }),
    WCAG_21_A_AA);
  const other = result.violations.filter((violation) => violation.id !== 'color-contrast')
    .map((violation) => `${violation.id}: ${violation.nodes.map((node) => node.target.join(' ')).join(', ')}`);
  const contrast = result.violations.filter((violation) => violation.id === 'color-contrast')
    .flatMap((violation) => violation.nodes)
    .map((node) => ({ target: node.target.join(' '), ...node.any[0].data }));
  return { other, contrast };
}

// A host whose station_reports answers at once with these three stations: Denver with a TAF,
// Colorado Springs two hours old and without one, Pueblo without a METAR.
const BRIEFING_STATIONS = [
  { station: 'KDEN', name: 'Denver Intl, CO, US', elevationFt: 5430, tafProblem: null, ageSeconds: 0,
    metar: 'METAR KDEN 111153Z 22010G22KT 10SM FEW080 SCT200 M02/M12 A3012 RMK AO2',
    taf: 'TAF KDEN 110520Z 1106/1212 22012KT P6SM SCT080 TEMPO 1108/1111 2SM -SN BKN015 FM111800 VRB03KT 3SM BKN025 '
      + 'PROB30 1200/1204 1/2SM FG VV002' },
  { station: 'KCOS', name: 'Colorado Springs Muni, CO, US', elevationFt: 6171, tafProblem: null, ageSeconds: 0,
    metar: 'KCOS 110954Z 18008KT 3SM BR OVC009 M01/M02 A3010', taf: null },
  { station: 'KPUB', error: 'No METAR found for KPUB' },
];

async function showBriefing(page) {
  // The clock's 11 January 2024 runs on from 12:01 UTC: the TAF is six hours into its validity.
  await page.clock.resume();
  await page.evaluate((stations) => {
    window.__nimbra = { invoke: async () => ({ stations }) };
  }, BRIEFING_STATIONS);
  await page.fill('#metarInput', 'KDEN KCOS KPUB');
  await page.click('#parseButton');
  await page.waitForSelector('#briefing-section tr[aria-current="true"]');
}

// Each state the pilot can bring about: [what, how, the page's options].
const STATES = [
  ['the sample\'s results', async () => {}],
  ['a report with remarks and a TAF of another station', (page) => parseIn(page, {
    metar: 'KORD 111251Z 31005KT 1 1/2SM R28L/2400FT -SN BR OVC008 M05/M07 A2992 RMK AO2 SLP134 T10501072',
    taf: SAMPLE_TAF, elevation: '672', runway: '280', transition: '18000',
  })],
  ['MVFR, then LIFR', async (page) => {
    await parseIn(page, { metar: 'EDDF 111220Z 25008KT 9999 BKN020 15/09 Q1015' });
    await parseIn(page, { metar: 'EDDF 111220Z 25008KT 0400 FG OVC003 15/09 Q1015' });
  }],
  ['an error message', (page) => parseIn(page, { metar: '   ' })],
  ['a tooltip mark in focus', async (page) => {
    await parseIn(page, { metar: SAMPLE_METAR, elevation: '495', runway: '310', transition: '9000' });
    await page.focus('.info-icon');
  }],
  ['the Runways card of an airport in the table, a Use button in focus', async (page) => {
    await tableArrived(page);
    await parseIn(page, { metar: 'KDEN 171353Z 22010G18KT 10SM FEW080 M02/M12 A3012', runway: '34L', transition: '18000' });
    await page.focus('.use-runway');
  }, { airportTable: true }],
  ['a briefing of three stations, a row in focus, the TAF timeline with its At mark', async (page) => {
    await showBriefing(page);
    await page.fill('#atTime', '1500');
    await page.focus('#briefing-section tr[tabindex="0"]');
  }, { clock: true }],
  ['a fetch under way', async (page) => {
    await page.fill('#metarInput', 'KDEN');
    await page.click('#fetchButton');
  }],
];

test('axe finds no WCAG 2.1 A or AA violation in either theme, other than the known contrast of the palette',
  async (t) => {
    for (const light of [false, true]) {
      for (const [name, bringAbout, options = {}] of STATES) {
        await t.test(`${light ? 'light' : 'dark'}: ${name}`, async () => {
          const { page, close } = await openPage(browser, { initScript: PENDING_HOST, ...options });
          try {
            await setTheme(page, light);
            await bringAbout(page);
            const { other, contrast } = await audit(page);
            assert.deepEqual(other, []);
            const unknown = contrast.filter((item) => !KNOWN_CONTRAST.some(([fg, bg]) => item.fgColor === fg
              && item.bgColor === bg));
            assert.deepEqual(unknown, [], 'contrast outside the known palette items');
          } finally {
            await close();
          }
        });
      }
    }
  });

// Relative luminance and contrast ratio by WCAG 2.1, of 'rgb(r, g, b)' colours.
function luminance(colour) {
  const [r, g, b] = colour.match(/\d+(\.\d+)?/g).slice(0, 3).map((value) => {
    const channel = Number(value) / 255;
    return channel <= 0.03928 ? channel / 12.92 : ((channel + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}
const contrastRatio = (a, b) => (Math.max(luminance(a), luminance(b)) + 0.05) / (Math.min(luminance(a), luminance(b)) + 0.05);

// axe leaves the contrast of SVG text undecided (it cannot tell what lies behind it), so the
// timeline's words and figures are measured here against the card they are drawn on.
test('the TAF timeline\'s words and figures hold AA contrast on the card in both themes', async () => {
  const { page, close } = await openPage(browser, { initScript: PENDING_HOST, clock: true });
  try {
    await showBriefing(page);
    await page.fill('#atTime', '1500');
    for (const light of [false, true]) {
      await setTheme(page, light);
      const texts = await page.$$eval('.taf-timeline text', (nodes) => nodes.map((node) => ({
        text: node.textContent, kind: node.getAttribute('class'), fill: getComputedStyle(node).fill,
        card: getComputedStyle(node.closest('.result-card')).backgroundColor })));
      const kinds = new Set(texts.map(({ kind }) => kind));
      for (const kind of ['tl-row-name', 'tl-hour', 'tl-figure', 'tl-mark-name tl-mark-now', 'tl-mark-name tl-mark-at']) {
        assert.ok(kinds.has(kind), kind);
      }
      const low = texts.filter(({ fill, card }) => contrastRatio(fill, card) < 4.5)
        .map(({ text, kind, fill, card }) => `${text} (${kind}): ${fill} on ${card}, ${contrastRatio(fill, card).toFixed(2)}`);
      assert.deepEqual(low, [], light ? 'light' : 'dark');
    }
  } finally {
    await close();
  }
});

test('controls have names and states a screen reader can tell', async () => {
  const { page, close } = await openPage(browser);
  try {
    const themeSwitch = page.getByRole('switch', { name: 'Light theme' });
    assert.equal(await themeSwitch.count(), 1);
    assert.equal(await themeSwitch.isChecked(), false);
    await setTheme(page, true);
    assert.equal(await themeSwitch.isChecked(), true);

    const copyNames = await page.getByRole('button', { name: /^Copy / }).evaluateAll((buttons) => buttons
      .map((button) => button.getAttribute('aria-label')));
    assert.deepEqual(copyNames, ['Copy Wind', 'Copy Atmosphere', 'Copy Visibility & Phenomena', 'Copy Clouds',
      'Copy Station Information', 'Copy Takeoff & Landing Data', 'Copy Calculated Atmospherics', 'Copy TAF Forecast']);
    assert.equal(await page.getByRole('button', { name: 'Copy Wind', exact: true }).count(), 1);

    assert.equal(await page.getByRole('img', { name: 'Pressure at airfield level, from the QNH and the elevation by the ICAO standard atmosphere.' }).count(), 1);
    assert.equal(await page.getByRole('img',
      { name: 'Wind rose: wind from 270° at 15 kt, runway heading 310°' }).count(), 1);
    await parseIn(page, { metar: 'LHBP 111200Z VRB04KT 9999 Q1008', runway: '180' });
    assert.equal(await page.getByRole('img',
      { name: 'Wind rose: variable wind at 4 kt, runway heading 180°' }).count(), 1);
    assert.equal(await page.getByRole('button', { name: 'Fetch' }).count(), 1);
    for (const label of ['METAR Code', 'TAF Code (Optional)', 'Airport Elev. (ft)', 'Runway (or HDG °)',
      'Transition Alt. (ft)']) {
      assert.equal(await page.getByLabel(label, { exact: true }).count(), 1, label);
    }
  } finally {
    await close();
  }
});

test('with the airport table, each Use button is named for its runway end', async () => {
  const { page, close } = await openPage(browser, { airportTable: true });
  try {
    // The elevation field is described by where its value came from.
    await tableArrived(page);
    await parseIn(page, { metar: 'KDEN 171353Z 22010KT 10SM FEW080 M02/M12 A3012', runway: '34L', transition: '18000' });
    const useNames = await page.getByRole('button', { name: /^Use runway / }).evaluateAll((buttons) => buttons
      .map((button) => button.getAttribute('aria-label')));
    assert.deepEqual(useNames, ['07', '25', '08', '26', '16L', '34R', '16R', '34L', '17L', '35R', '17R', '35L']
      .map((runway) => `Use runway ${runway}`));
    assert.equal(await page.getByRole('img', { name: /^Wind rose: wind from 220° at 10 kt, runway 34L, heading 1° true$/ }).count(), 1);
    assert.equal(await page.getByRole('spinbutton', { name: 'Airport Elev. (ft)' })
      .evaluate((field) => field.ariaDescribedByElements?.[0]?.textContent ?? document.getElementById(field.getAttribute('aria-describedby')).textContent),
    'from the airport table');
  } finally {
    await close();
  }
});

test('results, messages and copies are announced through a polite live region', async () => {
  const { page, close } = await openPage(browser, { clipboard: true });
  try {
    const status = page.getByRole('status');
    assert.equal(await status.getAttribute('aria-live'), 'polite');
    assert.equal(await status.textContent(), '', 'the start-up parse is not announced');
    await parseIn(page, { metar: 'EDDF 111220Z 25008KT 9999 SCT030 15/09 Q1015' });
    assert.equal(await status.textContent(), 'Results for EDDF are shown.');
    await parseIn(page, { metar: '' });
    assert.equal(await status.textContent(), 'Please enter a valid METAR code.');
    // The same message again is announced again: the region's text changes.
    const before = await status.textContent();
    await parseIn(page, { metar: '' });
    assert.notEqual(await status.textContent(), before);
    assert.equal((await status.textContent()).trim(), 'Please enter a valid METAR code.');

    await parseIn(page, { metar: SAMPLE_METAR });
    await page.getByRole('button', { name: 'Copy Wind' }).click();
    await page.waitForFunction(() => document.getElementById('announcer').textContent.includes('copied'));
    assert.equal(await status.textContent(), 'Wind copied to the clipboard.');
  } finally {
    await close();
  }
});

// What marks the element in focus: its own outline or ring, or for the invisible checkbox
// of the theme switch, its slider's outline.
function focusMark(page) {
  return page.evaluate(() => {
    const focused = document.activeElement;
    if (!focused || focused === document.body) return { id: 'body' };
    const marked = focused.id === 'theme-toggle' ? focused.nextElementSibling : focused;
    const style = getComputedStyle(marked);
    return {
      id: focused.id || focused.className,
      outline: style.outlineStyle === 'none' ? null : `${style.outlineWidth} ${style.outlineStyle} ${style.outlineColor}`,
      ring: style.boxShadow === 'none' ? null : style.boxShadow,
      tooltip: focused.classList.contains('info-icon') ? getComputedStyle(focused, '::after').content : null,
      title: focused.title,
    };
  });
}

test('Tab reaches every control, each with a visible focus mark in both themes', async () => {
  for (const [light, accent] of [[false, 'rgb(122, 162, 247)'], [true, 'rgb(59, 130, 246)']]) {
    const { page, close } = await openPage(browser);
    try {
      // Switched from script, so that Tab starts from the top of the page.
      if (light) await page.evaluate(() => document.getElementById('theme-toggle').click());
      await settleTransitions(page);
      const stops = [];
      for (let i = 0; i < 40; i += 1) {
        await page.keyboard.press('Tab');
        await settleTransitions(page);
        const mark = await focusMark(page);
        // Past the last control focus leaves the page (the body), or wraps round.
        if (mark.id === 'body' || (mark.id === 'theme-toggle' && stops.length > 0)) break;
        stops.push(mark);
      }
      const ids = stops.map((stop) => stop.id);
      assert.deepEqual(ids.slice(0, 8), ['theme-toggle', 'metarInput', 'fetchButton', 'tafInput', 'airportElevation',
        'runwayHeading', 'transitionAltitude', 'parseButton']);
      assert.equal(ids.filter((id) => id === 'copy-btn').length, 8);
      const marks = await page.locator('.info-icon').count();
      assert.ok(marks > 0);
      assert.equal(ids.filter((id) => id === 'info-icon').length, marks, 'every tooltip mark');
      for (const stop of stops) {
        if (stop.outline) {
          assert.equal(stop.outline, `2px solid ${accent}`, stop.id);
        } else {
          assert.match(stop.ring ?? '', /0px 0px 0px 3px/, `${stop.id} shows neither outline nor ring`);
        }
        // A tooltip mark in focus shows its text, as hovering shows the title.
        if (stop.id === 'info-icon') assert.equal(stop.tooltip, JSON.stringify(stop.title));
      }
    } finally {
      await close();
    }
  }
});
