// The values the pilot dials into the simulator, checked on every real METAR in real Chromium:
// the page's decoder and card builders run in the page, and each shown value is held to what
// the report itself says:
// - a visibility the report gives is shown as given: no obscuration lowers it;
// - a visibility the report does not give is shown as not reported (or as the limit of an
//   obscuration the report names), and then only a ceiling may give a flight category;
// - no precipitation is shown for a report in which nothing falls.
// The exact figures (rates, categories) are the page tests' tables; here only what must hold
// for any report. Without the corpus (a fresh clone) the corpus test says so and is skipped;
// the hand-written fixture goes through the same checks everywhere.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useBrowser, openPage } from '../browser/browser.mjs';
import { readCards, rowValue } from '../cards.mjs';
import { fixtureDir, hasCorpus, NO_CORPUS, readMetars, splitMetar } from './corpus.mjs';

// The visibility in metres that a word gives, as the card shows it; or null.
function metresOf(word, before) {
  if (word === 'CAVOK' || /^9999(NDV)?$/.test(word)) return 9999;
  const meters = /^(\d{4})(NDV)?$/.exec(word);
  if (meters) return Number(meters[1]);
  const fraction = /^M?(\d)\/([1-9]\d?)SM$/.exec(word);
  if (fraction) {
    const miles = (/^\d$/.test(before ?? '') ? Number(before) : 0) + Number(fraction[1]) / Number(fraction[2]);
    return Math.round(miles * 1609.34);
  }
  const whole = /^[PM]?0*(\d{1,3})SM$/.exec(word);
  if (whole) return Math.round(Number(whole[1]) * 1609.34);
  return null;
}

// A word that names something falling (drizzle, rain, snow, grains, pellets, hail, unknown).
const FALLING = /DZ|RA|SN|SG|IC|PL|GR|GS|UP/;

// What the cards must show for one report, or the reasons they do not.
function problemsOf(metar, shown) {
  const problems = [];
  const words = splitMetar(metar).observation;
  // Two groups glued into one word ("20003KT3000NDV", "-RADZBKN005") are read as the page can.
  if (words.some((word) => /KT\S|\S(?:FEW|SCT|BKN|OVC)\d{3}/.test(word))) return problems;
  const readings = words.map((word, index) => metresOf(word, words[index - 1])).filter((meters) => meters !== null);
  const ceilingLayers = words.filter((word) => /^(?:BKN|OVC|VV)\d{3}/.test(word));

  if (readings.length > 0) {
    // Statute miles stand beside their metres, grouped: "16,093 m (10 SM)".
    const shownMeters = Number(/^(?:More than |Less than )?([\d,]+) m/.exec(shown.visibility)?.[1]?.replace(/,/g, ''));
    if (!readings.some((meters) => shownMeters === meters)) {
      problems.push(`visibility ${shown.visibility}, the report gives ${readings.join(' or ')} m`);
    }
  } else {
    const limit = /^2000 m \(not reported; limit for (\S+)\)$/.exec(shown.visibility);
    const named = limit && words.some((word) => word.includes(limit[1]));
    if (shown.visibility !== 'Not reported' && !named) problems.push(`visibility ${shown.visibility} though the report gives none`);
    if (shown.category !== 'N/A' && ceilingLayers.length === 0) {
      problems.push(`category ${shown.category} with neither a visibility nor a ceiling`);
    }
  }
  if (shown.precipitation !== '0.0 mm/h' && !words.some((word) => FALLING.test(word))) {
    problems.push(`precipitation ${shown.precipitation} though nothing falls`);
  }
  return problems;
}

// Runs in the page, given the shared card reader and row reader: the shown visibility,
// precipitation and category of each report.
function showBatch(readCards, rowValue, metars) {
  return metars.map((metar) => {
    const text = normaliseReport(metar);
    if (text.length > METAR_MAX_LENGTH) return null;
    const data = parseMetar(text);
    if (!data.observed) return null;
    const visibility = readCards(buildVisibilityCard(data));
    const station = readCards(buildStationCard(data, { elevation: 0, runwayHeading: null, transitionAltitude: 0 }));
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
      const shown = await page.evaluate(`(${showBatch})(${readCards}, ${rowValue}, ${JSON.stringify(batch)})`);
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

test('the hand-written fixture: no given visibility lowered, no category or precipitation without what gives it', async () => {
  assertNone(await offendersOf(readMetars(fixtureDir)));
});

test('every corpus METAR: no given visibility lowered, no category or precipitation without what gives it', { timeout: 300_000, skip: hasCorpus ? false : NO_CORPUS }, async () => {
  assertNone(await offendersOf(readMetars()));
});
