// Whole-corpus properties of the standard groups, with the decoders in Node: no group of the
// code that a careful decoder reads is left in "Not decoded", and the end mark "=" of a
// report costs it no group, in a METAR or a TAF. The run prints the share of METARs that
// keep a "Not decoded" note and its most frequent leftovers.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadDecoders } from '../decoders.mjs';
import { NO_CORPUS, asParse, hasCorpus, readMetars, readTafs } from './corpus.mjs';

const { parseMetar, parseTaf } = loadDecoders();
const skip = hasCorpus ? false : NO_CORPUS;

// Groups of the code, written out here apart from the page's readers: report marks, groups
// sent as not reported, unmeasured cloud layers, recent weather, wind shear words, runway
// states, a directional visibility after the prevailing one, a second pressure.
const STANDARD_GROUPS = [
  /^(?:AUTO|COR|CC[A-Z])$/,
  /^\/\/$/, /^\/{4}(?:SM)?$/, /^\/{5,9}$/, /^(?=.*\/)[\d/]{5,6}(?:KT|MPS)$/, /^[QA]\/{4}$/,
  /^(?:\/\/|XX|M)\/(?:M?\d{2}|\/\/|XX|M)?$/,
  /^(?:FEW|SCT|BKN|OVC|\/\/\/)(?:\d{3}|\/\/\/)?(?:CB|TCU)?$/,
  /^RE(?:[+-]?(?:TS|SH|FZ|BL|DR)?(?:DZ|RA|SN|SG|PL|GR|GS|UP)+|TS|\/\/)$/,
  /^R\d{2}[LRC]?\/(?:[\d/]{6}|CLRD[\d/]{2})$/, /^R\/SNOCLO$/,
];

test('no standard group of a corpus METAR is left in "Not decoded"', { skip }, () => {
  let decoded = 0;
  let noted = 0;
  const leftovers = new Map();
  const problems = [];
  for (const metar of readMetars()) {
    const record = parseMetar(asParse(metar));
    if (!record.observed) continue;
    decoded += 1;
    if (record.undecoded.length === 0) continue;
    noted += 1;
    for (const word of new Set(record.undecoded)) leftovers.set(word, (leftovers.get(word) ?? 0) + 1);
    const standard = record.undecoded.filter((word) => STANDARD_GROUPS.some((group) => group.test(word)));
    if (standard.length > 0 && problems.length < 20) problems.push(`${metar} -> ${standard.join(' ')}`);
  }
  const top = [...leftovers].sort((a, b) => b[1] - a[1]).slice(0, 10).map(([word, n]) => `${word} ${n}`);
  console.log(`"Not decoded" on ${noted} of ${decoded} METARs (${((100 * noted) / decoded).toFixed(1)} %); most frequent: ${top.join(', ')}`);
  assert.deepEqual(problems, []);
});

test('the end mark "=" costs no corpus report a group', { skip }, () => {
  const problems = [];
  for (const metar of readMetars().filter((line) => line.trimEnd().endsWith('='))) {
    const bare = asParse(metar).replace(/ *=+$/, '');
    const marked = JSON.stringify(parseMetar(asParse(metar)));
    if (marked !== JSON.stringify(parseMetar(bare))) problems.push(metar);
  }
  for (const taf of readTafs().filter((block) => block.includes('='))) {
    const bare = taf.replace(/=+(?=\s|$)/g, '');
    if (JSON.stringify(parseTaf(taf)) !== JSON.stringify(parseTaf(bare))) problems.push(taf);
  }
  assert.deepEqual(problems.slice(0, 10), []);
});
