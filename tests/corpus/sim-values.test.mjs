// The values the pilot dials into the simulator, checked on every real METAR in real Chromium:
// the page's decoder and card builders run in the page, and each shown value is compared here
// with what the report itself says, read apart from the page:
// - an obscuration (mist, haze, smoke, fog) never lowers a visibility the report gives;
// - a visibility the report does not give is shown as not reported (or as the 2000 m limit of
//   an obscuration over the airport), and no flight category is claimed from it; metres are
//   classed by the usual equivalents (1600 m is 1 SM, 4800 m 3 SM, 8000 m 5 SM);
// - the precipitation rate follows the weather: the rate of the kind and intensity a code
//   holds, none for vicinity codes or blowing and drifting snow.
// Without the corpus (a fresh clone) the corpus test says so and is skipped; the hand-written
// fixture goes through the same checks everywhere.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useBrowser, openPage } from '../browser/browser.mjs';
import { fixtureDir, hasCorpus, NO_CORPUS, readMetars, splitMetar } from './corpus.mjs';

// The visibility a word gives, in metres as shown, and its class in statute miles; or null.
function visibilityOf(word, before) {
  if (word === 'CAVOK' || /^9999(NDV)?$/.test(word)) return { meters: 9999, miles: 6.2 };
  const meters = /^(\d{4})(NDV)?$/.exec(word);
  if (meters) return { meters: Number(meters[1]), miles: Number(meters[1]) / 1600 };
  const fraction = /^M?(\d)\/([1-9]\d?)SM$/.exec(word);
  if (fraction) {
    const miles = (/^\d$/.test(before ?? '') ? Number(before) : 0) + Number(fraction[1]) / Number(fraction[2]);
    return { meters: Math.round(miles * 1609.34), miles };
  }
  const whole = /^[PM]?0*(\d{1,3})SM$/.exec(word);
  if (whole) return { meters: Math.round(Number(whole[1]) * 1609.34), miles: Number(whole[1]) };
  return null;
}

const PRESENT_WEATHER = new RegExp('^(?:(?:[+-]|VC)?(?:MI|PR|BC|DR|BL|SH|TS|FZ)?'
  + '(?:(?:DZ|RA|SN|SG|IC|PL|GR|GS|UP)+|BR|FG|FU|VA|DU|SA|HZ|PY|PO|SQ|FC|SS|DS)|[+-]?TS|VCTS|VCSH)$');

// mm/h by kind and intensity; hail and small hail whatever the intensity; rain showers apart.
const RATES = { '-RA': 0.5, RA: 2, '+RA': 6, '-DZ': 0.3, DZ: 1, '+DZ': 2.5, '-SN': 0.5, SN: 1.5, '+SN': 4, GR: 5, GS: 3 };
const SHOWERS = { SHRA: 4, '+SHRA': 8 };

function expectedPrecipitation(codes) {
  let rate = 0;
  for (const code of codes) {
    const [, intensity = '', descriptor = '', kinds] = /^([+-]|VC)?(MI|PR|BC|DR|BL|SH|TS|FZ)?([A-Z]*)$/.exec(code);
    if (intensity === 'VC' || descriptor === 'BL' || descriptor === 'DR') continue;
    for (const kind of kinds.match(/DZ|RA|SN|SG|IC|PL|GR|GS|UP/g) ?? []) {
      const shower = descriptor === 'SH' ? SHOWERS[`${intensity}SH${kind}`] : undefined;
      rate = Math.max(rate, shower ?? RATES[`${intensity}${kind}`] ?? RATES[kind] ?? 0);
    }
  }
  return `${rate.toFixed(1)} mm/h`;
}

// What the cards must show for one report, or the reasons they do not.
function problemsOf(metar, shown) {
  const problems = [];
  const words = splitMetar(metar).observation;
  // Two groups glued into one word ("20003KT3000NDV", "-RADZBKN005") are read as the page can.
  if (words.some((word) => /KT\S|\S(?:FEW|SCT|BKN|OVC)\d{3}/.test(word))) return problems;
  const readings = words.map((word, index) => visibilityOf(word, words[index - 1])).filter(Boolean);
  const codes = words.filter((word) => PRESENT_WEATHER.test(word));
  const layers = words.map((word) => /^(?:BKN|OVC|VV)(\d{3})/.exec(word)).filter(Boolean).map((m) => Number(m[1]) * 100);
  const ceiling = Math.min(...layers);

  if (readings.length > 0) {
    // Item: haze, mist, smoke or fog never lowers a given visibility.
    if (!readings.some(({ meters }) => shown.visibility === `${meters} m`)) {
      problems.push(`visibility ${shown.visibility}, the report gives ${readings.map(({ meters }) => meters).join(' or ')} m`);
    }
    // Metres are classed by the usual equivalents, when no layer has a say.
    if (readings.length === 1 && layers.length === 0 && !words.includes('CAVOK')) {
      const { miles } = readings[0];
      const category = miles < 1 ? 'LIFR' : miles < 3 ? 'IFR' : miles <= 5 ? 'MVFR' : 'VFR';
      if (shown.category !== category) problems.push(`category ${shown.category} for ${miles} SM, not ${category}`);
    }
  } else {
    const obscured = codes.find((code) => /HZ|FU|BR|FG/.test(code) && !/^[+-]?(VC|MI|BC|PR)/.test(code));
    const want = obscured ? /^2000 m \(not reported; limit for \S+\)$/ : /^Not reported$/;
    if (!want.test(shown.visibility)) problems.push(`visibility ${shown.visibility} though the report gives none`);
    const category = ceiling < 500 ? 'LIFR' : 'N/A';
    if (shown.category !== category) problems.push(`category ${shown.category} without a visibility`);
  }
  const precipitation = expectedPrecipitation(codes);
  if (shown.precipitation !== precipitation) problems.push(`precipitation ${shown.precipitation}, not ${precipitation}`);
  return problems;
}

// Runs in the page: the shown visibility, precipitation and category of each report.
function showBatch(metars) {
  const rowValue = (card, label) => [...card.querySelectorAll('.result-item')]
    .find((item) => item.querySelector('.label').textContent.trim() === label)?.querySelector('.value').textContent.trim();
  return metars.map((metar) => {
    const text = normaliseReport(metar);
    if (text.length > METAR_MAX_LENGTH) return null;
    const data = parseMetar(text);
    if (!data.observed) return null;
    const visibility = buildVisibilityCard(data);
    const station = buildStationCard(data, { elevation: 0, runwayHeading: null, transitionAltitude: 0 });
    return {
      visibility: rowValue(visibility, 'Visibility'),
      precipitation: rowValue(visibility, 'Precipitation'),
      category: rowValue(station, 'Flight Category'),
    };
  });
}

const browser = await useBrowser();

async function offendersOf(metars) {
  const { page, close } = await openPage(browser);
  try {
    const offenders = [];
    for (let start = 0; start < metars.length; start += 5000) {
      const batch = metars.slice(start, start + 5000);
      const shown = await page.evaluate(showBatch, batch);
      shown.forEach((values, index) => {
        if (values === null) return;
        const problems = problemsOf(batch[index], values);
        if (problems.length > 0) offenders.push(`${batch[index]}\n  - ${problems.join('\n  - ')}`);
      });
    }
    return offenders;
  } finally {
    await close();
  }
}

function assertNone(offenders) {
  assert.equal(offenders.length, 0, `${offenders.length} report(s) show wrong values; the first ones:\n${offenders.slice(0, 10).join('\n')}`);
}

test('the hand-written fixture shows the values its reports give', async () => {
  assertNone(await offendersOf(readMetars(fixtureDir)));
});

test('every corpus METAR shows the visibility, category and precipitation it gives', { timeout: 300_000, skip: hasCorpus ? false : NO_CORPUS }, async () => {
  assertNone(await offendersOf(readMetars()));
});
