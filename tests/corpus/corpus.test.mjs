// Every real report of the shared corpus through the page's own Parse, in real Chromium:
// each METAR (every other one beside the sample TAF) and each TAF (beside the sample METAR),
// with the airport numbers taken in turn from a few sets. A parse must not throw or reach
// the error message, must build every card it owes, and no card may show or copy a text
// that only a fault produces ("NaN", "undefined", ...).
//
// jsdom builds about a card a millisecond, far too slow for 74,000 parses, so the reports go
// to Chromium in batches, one page.evaluate a batch (handed over as one JSON text, the
// cheapest form to pass), with the batches shared out over one page per core (CORPUS_PAGES
// overrides the count). The run prints how long it took.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { availableParallelism } from 'node:os';
import { launchBrowser, openPage, SAMPLE_METAR, SAMPLE_TAF } from '../browser/browser.mjs';
import { readMetars, readTafs } from './corpus.mjs';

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

const MSFS_TITLES = ['Wind', 'Atmosphere', 'Visibility & Phenomena', 'Clouds'];
const INFO_TITLES = ['Station Information', 'Takeoff & Landing Data', 'Calculated Atmospherics'];
const REMARKS_TITLE = 'Decoded Remarks (RMK)';
const TAF_TITLE = 'TAF Forecast';

// Remarks are owed when the report, as Parse reads it, has " RMK " with something after it.
function hasRemarks(metar) {
  return / RMK \S/.test(metar.replace(/\s+/g, ' ').trim().toUpperCase());
}

function jobs() {
  const list = [];
  readMetars().forEach((metar, index) => {
    const taf = index % 2 === 1 ? SAMPLE_TAF : '';
    list.push({ kind: 'METAR', index, metar, taf, ...NUMBER_SETS[index % NUMBER_SETS.length] });
  });
  readTafs().forEach((taf, index) => {
    list.push({ kind: 'TAF', index, metar: SAMPLE_METAR, taf, ...NUMBER_SETS[index % NUMBER_SETS.length] });
  });
  for (const job of list) {
    job.infoTitles = [
      ...INFO_TITLES,
      ...(hasRemarks(job.metar) ? [REMARKS_TITLE] : []),
      ...(job.taf.trim() !== '' ? [TAF_TITLE] : []),
    ];
  }
  return list;
}

// Runs inside the page: parses each job of the batch through the fields, and returns the
// jobs that went wrong, each with what was wrong.
function checkBatch({ json, msfsTitles }) {
  const batch = JSON.parse(json);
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

function describeOffender({ kind, index, metar, taf, numbers, problems }) {
  return [
    `${kind} ${index + 1} of ${kind === 'METAR' ? 'metars.txt' : 'tafs.txt'}`,
    `  METAR: ${JSON.stringify(metar)}`,
    `  TAF:   ${JSON.stringify(taf)}`,
    `  elevation/runway/transition: ${JSON.stringify(numbers)}`,
    ...problems.map((problem) => `  - ${problem}`),
  ].join('\n');
}

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(() => browser?.close());

test('every corpus report parses to all its cards with no fault texts', { timeout: 300_000 }, async (t) => {
  const all = jobs();
  const batches = [];
  for (let start = 0; start < all.length; start += BATCH) {
    batches.push({ json: JSON.stringify(all.slice(start, start + BATCH)), msfsTitles: MSFS_TITLES });
  }

  const started = performance.now();
  const offenders = [];
  let next = 0;
  const worker = async () => {
    const { page, close } = await openPage(browser);
    try {
      while (next < batches.length) {
        const batch = batches[next++];
        offenders.push(...await page.evaluate(checkBatch, batch));
      }
    } finally {
      await close();
    }
  };
  await Promise.all(Array.from({ length: PAGES }, worker));
  const seconds = (performance.now() - started) / 1000;

  const metars = all.filter((job) => job.kind === 'METAR').length;
  t.diagnostic(`${metars} METARs and ${all.length - metars} TAF blocks parsed in ${seconds.toFixed(1)} s `
    + `on ${PAGES} Chromium page(s) (${((seconds * 1000) / all.length).toFixed(2)} ms a parse)`);

  offenders.sort((a, b) => (a.kind === b.kind ? a.index - b.index : a.kind.localeCompare(b.kind)));
  assert.equal(offenders.length, 0,
    `${offenders.length} report(s) went wrong; the first ones:\n${offenders.slice(0, 10).map(describeOffender).join('\n')}`);
});
