// Every real report of the shared corpus through the page's own Parse, in real Chromium:
// each METAR (every other one beside the sample TAF) and each TAF (beside the sample METAR),
// with the airport numbers taken in turn from a few sets. A parse must not throw or reach
// the error message, must build every card it owes, and no card may show or copy a text
// that only a fault produces ("NaN", "undefined", ...). A METAR that reports no group at all,
// and a text over the page's length limit, must get their message instead. No weather row
// may hold a word that is not a present-weather code, and a METAR whose observation gives a
// visibility must not show its trend's. Without the corpus (a fresh clone) that test says so
// and is skipped; the hand-written fixture of tests/corpus/fixture goes through the same
// checks everywhere.
//
// jsdom builds about a card a millisecond, far too slow for 74,000 parses, so the reports go
// to Chromium in batches, one page.evaluate a batch (handed over as one JSON text, the
// cheapest form to pass), with the batches shared out over one page per core (CORPUS_PAGES
// overrides the count). The run prints how long it took.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { availableParallelism } from 'node:os';
import {
  useBrowser, openPage, SAMPLE_METAR, SAMPLE_TAF, MSFS_TITLES, INFO_TITLES, REMARKS_TITLE, TAF_TITLE,
} from '../browser/browser.mjs';
import { readCards, cardTitled, rowValue, rowValues } from '../cards.mjs';
import { readFileSync } from 'node:fs';
import { NO_CORPUS, asParse, fixtureDir, hasCorpus, readMetars, readTafs, splitMetar } from './corpus.mjs';

const BATCH = 1500;
const PAGES = Number(process.env.CORPUS_PAGES) || Math.max(1, Math.min(4, availableParallelism()));

// Elevation, runway heading, transition altitude, as typed in the number fields. Five sets,
// so that over the METARs (every other one with a TAF) each set meets both cases.
const NUMBER_SETS = [
  { elevation: '495', runway: '310', transition: '9000' },
  { elevation: '', runway: '', transition: '' },
  { elevation: '-1266', runway: '0', transition: '18000' },
  { elevation: '14000', runway: '360', transition: '0' },
  { elevation: '29029.7', runway: '95', transition: '1e4' },
];


// The page's own length limits, as its source states them.
const pageSource = readFileSync(new URL('../../src/index.html', import.meta.url), 'utf8');
const pageLimit = (name) => Number(new RegExp(`const ${name} = (\\d+);`).exec(pageSource)[1]);
const METAR_LIMIT = pageLimit('METAR_MAX_LENGTH');
const TAF_LIMIT = pageLimit('TAF_MAX_LENGTH');

// A present-weather group of the international code, written out here apart from the page's.
const PRESENT_WEATHER = '^(?:(?:[+-]|VC)?(?:MI|PR|BC|DR|BL|SH|TS|FZ)?'
  + '(?:(?:DZ|RA|SN|SG|IC|PL|GR|GS|UP)+|BR|FG|FU|VA|DU|SA|HZ|PY|PO|SQ|FC|SS|DS)|[+-]?TS|VCTS|VCSH)$';


// Remarks are owed when the report, as Parse reads it, has " RMK " with something after it.
function hasRemarks(metar) {
  return / RMK \S/.test(asParse(metar));
}


// Groups that report something: wind, visibility, RVR, sky, temperature, pressure.
const REPORTING_GROUP = new RegExp('(\\d{3}|VRB)\\d{2,3}(G\\d{2,3})?(KT|MPS|KMH)|^\\d{4}(NDV)?$|^CAVOK$|SM$'
  + '|^R\\d\\d[LRC]?\\/[PM]?\\d{4}|(FEW|SCT|BKN|OVC)\\d{3}|^VV(\\d{3}|\\/\\/\\/)$|^(SKC|CLR|NSC|NCD)$'
  + '|^M?\\d\\d\\/(M?\\d\\d)?$|[QA]\\d{4}');

// A TAF among the METARs: led by its TAF word, or a station, an issue time and a validity.
const FORECAST = /^(TAF( |$)|[A-Z][A-Z0-9]{3} (\d{6}Z )?\d{4}\/\d{4}( |$))/;

// A visibility group in metres as the page reads it, or null.
function visibilityMeters(token) {
  if (token === 'CAVOK') return 9999;
  const meters = /^(\d{4})(NDV)?$/.exec(token);
  if (meters) return Number(meters[1]);
  const miles = /^[PM]?(\d{1,3})SM$/.exec(token);
  if (miles) return Math.round(Number(miles[1]) * 1609.34);
  return null;
}
const firstVisibility = (tokens) => tokens.map(visibilityMeters).find((meters) => meters !== null) ?? null;

// What a job must end in: the message it owes ('METAR limit', 'TAF limit', 'nothing'), or
// the cards, and then the visibility a trend must not have set (null when there is no check).
function expectations(metar, taf) {
  if (asParse(metar).length > METAR_LIMIT) return { message: 'METAR limit' };
  if (asParse(taf).length > TAF_LIMIT) return { message: 'TAF limit' };
  if (FORECAST.test(asParse(metar))) return { message: 'TAF' };
  const { observation, trend } = splitMetar(metar);
  if (!observation.some((token) => REPORTING_GROUP.test(token))) return { message: 'nothing' };
  const present = firstVisibility(observation);
  const forecast = firstVisibility(trend);
  // Mist, haze, smoke and fog cap the shown metres at 2000, which a trend may name as well.
  const capped = observation.some((token) => /^[+-]?[A-Z]*(HZ|FU|BR|FG)/.test(token)) ? Math.min(present, 2000) : present;
  const check = present !== null && forecast !== null && forecast !== present && forecast !== capped;
  return { message: null, trendVisibility: check ? forecast : null };
}

function jobs(metars, tafs) {
  const list = [];
  metars.forEach((metar, index) => {
    const taf = index % 2 === 1 ? SAMPLE_TAF : '';
    list.push({ kind: 'METAR', index, metar, taf, ...NUMBER_SETS[index % NUMBER_SETS.length] });
  });
  tafs.forEach((taf, index) => {
    list.push({ kind: 'TAF', index, metar: SAMPLE_METAR, taf, ...NUMBER_SETS[index % NUMBER_SETS.length] });
  });
  for (const job of list) {
    Object.assign(job, expectations(job.metar, job.taf));
    job.infoTitles = [
      ...INFO_TITLES,
      ...(hasRemarks(job.metar) ? [REMARKS_TITLE] : []),
      ...(job.taf.trim() !== '' ? [TAF_TITLE] : []),
    ];
  }
  return list;
}

// Runs inside the page, given the shared card readers: parses each job of the batch through
// the fields, and returns the jobs that went wrong, each with what was wrong.
function checkBatch({ json, msfsTitles, presentWeather }, { readCards, cardTitled, rowValue, rowValues }) {
  const batch = JSON.parse(json);
  const weatherCode = new RegExp(presentWeather);
  const MESSAGES = {
    'METAR limit': /^This METAR is longer than \d+ characters/,
    'TAF limit': /^This TAF is longer than \d+ characters/,
    nothing: /^(No weather groups found in this METAR\.|This METAR is NIL: the station sent no report\.)$/,
    TAF: /^The METAR field holds a TAF, not a METAR\./,
  };
  const BAD_TEXT = /NaN|Infinity|undefined|null|\[object/;
  const field = (id) => document.getElementById(id);
  const results = field('results-container');
  const logged = [];
  const consoleError = console.error;
  console.error = (...args) => logged.push(args.map((arg) => String(arg)).join(' '));
  const offenders = [];
  try {
    for (const job of batch) {
      const problems = [];
      field('metarInput').value = job.metar;
      field('tafInput').value = job.taf;
      field('airportElevation').value = job.elevation;
      field('runwayHeading').value = job.runway;
      field('transitionAltitude').value = job.transition;
      logged.length = 0;
      try {
        handleParse();
      } catch (error) {
        problems.push(`Parse threw ${error && error.stack ? error.stack : error}`);
      }
      if (logged.length > 0) problems.push(`console.error: ${logged.join(' | ')}`);
      if (job.message) {
        const shown = field('placeholder').hidden ? '(cards)' : field('placeholder').textContent;
        if (!MESSAGES[job.message].test(shown)) problems.push(`owes the message "${job.message}", shows ${shown}`);
        if (!field('msfs-section').hidden || !field('info-section').hidden) problems.push('a result section is shown');
        if (problems.length > 0) {
          offenders.push({ kind: job.kind, index: job.index, metar: job.metar, taf: job.taf,
            numbers: [job.elevation, job.runway, job.transition], problems });
        }
        continue;
      }
      if (!field('placeholder').hidden) problems.push(`placeholder shown: ${field('placeholder').textContent}`);
      if (field('msfs-section').hidden || field('info-section').hidden) problems.push('a result section is hidden');

      const titles = (grid) => [...field(grid).children].map((card) => card.querySelector('.card-header h2')?.textContent);
      const msfs = titles('msfs-grid');
      const info = titles('info-grid');
      if (msfs.join('|') !== msfsTitles.join('|')) problems.push(`simulator cards ${JSON.stringify(msfs)}`);
      if (info.join('|') !== job.infoTitles.join('|')) problems.push(`information cards ${JSON.stringify(info)}`);

      const copyTexts = [...results.querySelectorAll('.result-card .copy-btn')].map((button) => button.dataset.copytext);
      [...msfs, ...info].forEach((title, index) => {
        const copyText = copyTexts[index];
        if (typeof copyText !== 'string' || !copyText.startsWith(`${title}\n---`)) {
          problems.push(`${title}: copy text ${JSON.stringify(copyText)}`);
        }
      });
      // Weather rows hold present-weather codes only: the METAR's (after each code's icon) and
      // each forecast piece's.
      let cards = { msfs: [], info: [] };
      try {
        cards = readCards(document);
      } catch (error) {
        problems.push(`a card the reader cannot read: ${error}`);
      }
      for (const value of [...cards.msfs, ...cards.info].flatMap((card) => rowValues(card, 'Weather'))) {
        // No code: none, not given, not observed ("//"), left unchanged by a change group, or
        // named as none.
        if (['None', 'N/A', 'Not observed', 'Unchanged', 'None (CAVOK)', 'No significant weather'].includes(value)) continue;
        for (const entry of value.split(', ')) {
          const code = entry.trim().split(' ').at(-1);
          if (!weatherCode.test(code)) problems.push(`weather row ${JSON.stringify(value)} holds ${JSON.stringify(code)}`);
        }
      }
      if (job.trendVisibility !== null && job.trendVisibility !== undefined) {
        const phenomena = cardTitled(cards, 'Visibility & Phenomena');
        if (phenomena && rowValue(phenomena, 'Visibility') === `${job.trendVisibility} m`) {
          problems.push(`shows the trend's visibility ${job.trendVisibility} m`);
        }
      }
      // All shown text, hover titles and copy texts at once; card by card only to say where.
      const tips = [...results.querySelectorAll('[title]')].map((node) => node.getAttribute('title'));
      if (BAD_TEXT.test([results.textContent, ...tips, ...copyTexts].join('\n'))) {
        for (const card of results.querySelectorAll('.result-card')) {
          const title = card.querySelector('.card-header h2')?.textContent;
          const texts = [card.textContent, card.querySelector('.copy-btn')?.dataset.copytext ?? ''];
          for (const node of card.querySelectorAll('[title]')) texts.push(node.getAttribute('title'));
          for (const text of texts) {
            const bad = BAD_TEXT.exec(text);
            if (bad) problems.push(`${title}: "${bad[0]}" in ${JSON.stringify(text)}`);
          }
        }
      }
      if (problems.length > 0) {
        offenders.push({ kind: job.kind, index: job.index, metar: job.metar, taf: job.taf,
          numbers: [job.elevation, job.runway, job.transition], problems });
      }
    }
  } finally {
    console.error = consoleError;
  }
  return offenders;
}

function describeOffender({ kind, index, metar, taf, numbers, problems }, files) {
  return [
    `${kind} ${index + 1} of ${files}/${kind === 'METAR' ? 'metars.txt' : 'tafs.txt'}`,
    `  METAR: ${JSON.stringify(metar)}`,
    `  TAF:   ${JSON.stringify(taf)}`,
    `  elevation/runway/transition: ${JSON.stringify(numbers)}`,
    ...problems.map((problem) => `  - ${problem}`),
  ].join('\n');
}

const browser = await useBrowser();

async function runJobs(all) {
  const batches = [];
  for (let start = 0; start < all.length; start += BATCH) {
    batches.push({ json: JSON.stringify(all.slice(start, start + BATCH)), msfsTitles: MSFS_TITLES, presentWeather: PRESENT_WEATHER });
  }
  const offenders = [];
  let next = 0;
  const worker = async () => {
    const { page, close } = await openPage(browser);
    try {
      while (next < batches.length) {
        const batch = batches[next++];
        const readers = `{ readCards: ${readCards}, cardTitled: ${cardTitled}, rowValue: ${rowValue}, rowValues: ${rowValues} }`;
        offenders.push(...await page.evaluate(`(${checkBatch})(${JSON.stringify(batch)}, ${readers})`));
      }
    } finally {
      await close();
    }
  };
  await Promise.all(Array.from({ length: Math.min(PAGES, batches.length) }, worker));
  offenders.sort((a, b) => (a.kind === b.kind ? a.index - b.index : a.kind.localeCompare(b.kind)));
  return offenders;
}

function assertNoOffenders(offenders, files) {
  assert.equal(offenders.length, 0,
    `${offenders.length} report(s) went wrong; the first ones:\n${offenders.slice(0, 10).map((o) => describeOffender(o, files)).join('\n')}`);
}

test('every report of the hand-written fixture parses right', async () => {
  const all = jobs(readMetars(fixtureDir), readTafs(fixtureDir));
  // The fixture holds METARs that report nothing, which owe the message, too.
  assert.ok(all.some((job) => job.message === 'nothing'));
  assertNoOffenders(await runJobs(all), 'tests/corpus/fixture');
});

test('every corpus report parses to all its cards with no fault texts', { timeout: 900_000, skip: hasCorpus ? false : NO_CORPUS }, async (t) => {
  const all = jobs(readMetars(), readTafs());
  const started = performance.now();
  const offenders = await runJobs(all);
  const seconds = (performance.now() - started) / 1000;

  const metars = all.filter((job) => job.kind === 'METAR').length;
  const messages = all.filter((job) => job.message);
  t.diagnostic(`${metars} METARs and ${all.length - metars} TAF blocks parsed in ${seconds.toFixed(1)} s `
    + `on ${PAGES} Chromium page(s) (${((seconds * 1000) / all.length).toFixed(2)} ms a parse); `
    + `${messages.filter((job) => job.message === 'nothing').length} METARs report nothing, `
    + `${messages.filter((job) => job.message.endsWith('limit')).length} texts are over the length limit`);
  assertNoOffenders(offenders, '../shared/corpus');
});
