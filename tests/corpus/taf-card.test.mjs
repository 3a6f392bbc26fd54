// The forecast card on every real TAF, in real Chromium: each piece shows every cloud layer
// with its type, its vertical visibility, every weather code, names NSC, NSW and CAVOK, reads
// VRB as variable, and a change group (BECMG, TEMPO, INTER, PROB) never shows "N/A" for what
// it leaves unchanged. The page cuts the text into pieces (its own cutting is tested apart);
// each piece's rows are checked here against the piece's own words, cut as the TAF's reader
// table (tests/taf-readers.js) cuts them. Without the corpus (a
// fresh clone) the corpus test says so and is skipped; the hand-written fixture runs everywhere.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { fileURLToPath } from 'node:url';
import { launchBrowser, openPage } from '../browser/browser.mjs';
import { fixtureDir, hasCorpus, NO_CORPUS, readTafs } from './corpus.mjs';

const PRESENT_WEATHER = new RegExp('^(?:(?:[+-]|VC)?(?:MI|PR|BC|DR|BL|SH|TS|FZ)?'
  + '(?:(?:DZ|RA|SN|SG|IC|PL|GR|GS|UP)+|BR|FG|FU|VA|DU|SA|HZ|PY|PO|SQ|FC|SS|DS)|[+-]?TS|VCTS|VCSH)$');

// What the card must show for one piece, against its words; the reasons it does not.
function problemsOf({ piece, opening, type, rows }) {
  const problems = [];
  const words = piece.split(' ');
  const [wind, , weather, clouds] = rows;
  for (const word of words) {
    const layer = /^(FEW|SCT|BKN|OVC)(\d{3})(CB|TCU)?/.exec(word);
    if (layer) {
      const want = `${layer[1]} at ${Number(layer[2]) * 100}ft${layer[3] ? ` (${layer[3]})` : ''}`;
      if (!clouds.split(', ').includes(want)) problems.push(`clouds "${clouds}" lack ${want}`);
    }
    const vertical = /^VV(\d{3})$/.exec(word);
    if (vertical && !clouds.split(', ').includes(`Obscured sky at ${Number(vertical[1]) * 100}ft`)) problems.push(`clouds "${clouds}" lack ${word}`);
    if (PRESENT_WEATHER.test(word) && !opening.includes(word) && !weather.split(', ').includes(word)) {
      problems.push(`weather "${weather}" lacks ${word}`);
    }
  }
  const has = (word) => words.includes(word);
  const noLayer = !words.some((word) => /^(?:FEW|SCT|BKN|OVC)\d{3}|^VV(?:\d{3}|\/\/\/)$/.test(word));
  const noCode = !words.some((word) => PRESENT_WEATHER.test(word) && !opening.includes(word));
  if (has('NSC') && noLayer && !clouds.startsWith('NSC')) problems.push(`NSC shown as "${clouds}"`);
  if (has('NSW') && noCode && weather !== 'No significant weather') problems.push(`NSW shown as "${weather}"`);
  if (has('CAVOK') && noLayer && !has('NSC') && !has('SKC') && !has('NCD') && !clouds.includes('CAVOK')) {
    problems.push(`CAVOK shown as "${clouds}"`);
  }
  if (/^VRB/.test(piece.match(/(?:\d{3}|VRB)\d{2,3}(?:G\d{2,3})?(?:KT|MPS|KMH)/)?.[0] ?? '') && !wind.startsWith('Variable')) {
    problems.push(`VRB wind shown as "${wind}"`);
  }
  if (!/^(BASE|FROM)$/.test(type) && rows.includes('N/A')) problems.push(`${type} piece shows N/A: ${rows.join(' | ')}`);
  return problems;
}

// Runs in the page: each forecast's pieces as the page cuts them, beside the rows of its card.
function showBatch(tafs) {
  return tafs.map((taf) => {
    const text = normaliseReport(taf);
    if (!text || text.length > TAF_MAX_LENGTH) return [];
    const flat = text.replace(TAF_WHITE_SPACE, ' ').trim();
    const pieces = flat.split(TAF_PIECE_BREAK).map((piece) => piece.trim()).filter(Boolean);
    const opening = tafOpeningTokens(flat);
    const periods = parseTaf(text);
    const card = buildTafCard(periods);
    return [...card.querySelectorAll(':scope > .taf-period')].map((group, index) => ({
      piece: pieces[index],
      opening,
      type: periods[index].type,
      rows: [...group.querySelectorAll('.result-item .value')].map((value) => value.textContent.trim()),
    }));
  });
}

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(() => browser?.close());

async function offendersOf(tafs) {
  const { page, close } = await openPage(browser);
  try {
    // The pieces and opening words as the TAF's reader table cuts them, beside the page's own.
    await page.addScriptTag({ path: fileURLToPath(new URL('../taf-readers.js', import.meta.url)) });
    const shown = await page.evaluate(showBatch, tafs);
    const offenders = [];
    shown.forEach((pieces, index) => {
      const problems = pieces.flatMap((piece) => problemsOf(piece).map((problem) => `${piece.piece}: ${problem}`));
      if (problems.length > 0) offenders.push(`TAF ${index + 1}: ${tafs[index].trim().slice(0, 80)}\n  - ${problems.join('\n  - ')}`);
    });
    return offenders;
  } finally {
    await close();
  }
}

function assertNone(offenders) {
  assert.equal(offenders.length, 0, `${offenders.length} forecast(s) show a piece wrong; the first ones:\n${offenders.slice(0, 10).join('\n')}`);
}

test('the hand-written fixture: every piece shows all its layers and codes', async () => {
  assertNone(await offendersOf(readTafs(fixtureDir)));
});

test('every corpus TAF: every piece shows all its layers and codes', { timeout: 300_000, skip: hasCorpus ? false : NO_CORPUS }, async () => {
  assertNone(await offendersOf(readTafs()));
});
