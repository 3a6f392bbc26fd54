// Property-based fuzzing of the whole page (jsdom): random reports and numbers through the
// fields and the Parse button. Every parse ends in all its cards (or the message for an empty
// METAR, a text over the length limit or a METAR that reports nothing),
// no card shows or copies a fault text, the report's own text never turns into markup, and
// white space and letter case in a report never change the cards.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fc from 'fast-check';
import { usePage, parse, readCards, MSFS_TITLES, INFO_TITLES } from '../page/load-page.mjs';
import { rowValue } from '../cards.mjs';
import {
  check, anyMetar, anyTaf, damagedMetar, damagedTaf, longMetar, longTaf, numberText, REAL_METARS, REAL_TAFS,
} from './arbitraries.mjs';

const { window, document } = await usePage();

const BAD_TEXT = /NaN|Infinity|undefined|null|\[object/;

// Everything the card builders create; an element, class, attribute or id outside these
// could only have come from a report's text read as markup.
const TAGS = new Set(['DIV', 'H2', 'H3', 'BUTTON', 'SPAN', 'P', 'svg', 'circle', 'text', 'line', 'polygon',
  // The TAF card's At field and timeline.
  'LABEL', 'INPUT', 'defs', 'pattern', 'rect', 'title']);
const CLASSES = new Set([
  'result-card', 'msfs-card', 'info-card', 'card-header', 'copy-btn', 'result-item', 'label', 'value',
  'info-icon', 'cloud-layer', 'taf-period', 'taf-time', 'note', 'weather-icon', 'wind-visualizer',
  'flight-category', 'vfr', 'mvfr', 'ifr', 'lifr', 'taf-now', 'report-age', 'old', 'stale', 'report-age-words',
  'taf-at-hint', 'taf-at', 'taf-at-note', 'taf-at-now', 'taf-timeline-box', 'taf-timeline', 'tl-hatch-line',
  'tl-row-name', 'tl-hour', 'tl-tick', 'tl-cell', 'tl-unknown', 'tl-figure', 'tl-blank', 'tl-mark', 'tl-mark-name',
  'tl-mark-now', 'tl-mark-at', ...['vfr', 'mvfr', 'ifr', 'lifr'].map((category) => `tl-${category}`),
]);
const ATTRIBUTES = new Set([
  'class', 'type', 'title', 'style', 'data-copytext', 'data-copy', 'id', 'viewBox', 'aria-label', 'role', 'tabindex',
  'cx', 'cy', 'r', 'x', 'y', 'x1', 'y1', 'x2', 'y2', 'text-anchor', 'font-size', 'points',
  'data-observed', 'for', 'placeholder', 'autocomplete', 'spellcheck', 'inputmode', 'width', 'height', 'fill',
  'patternUnits', 'patternTransform',
]);
const IDS = new Set(['wind-rose', 'atTime', 'timeline-hatch']);

function assertOnlyBuiltMarkup(where) {
  for (const node of document.querySelectorAll('#msfs-grid *, #info-grid *, #placeholder *')) {
    const what = `<${node.tagName}> ${where}`;
    assert.ok(TAGS.has(node.tagName), `element ${what}`);
    for (const name of node.getAttributeNames()) assert.ok(ATTRIBUTES.has(name), `attribute ${name} on ${what}`);
    for (const name of node.classList) assert.ok(CLASSES.has(name), `class ${name} on ${what}`);
    if (node.id) assert.ok(IDS.has(node.id), `id ${node.id} on ${what}`);
  }
}

// One parse through the fields, and all that must hold after it.
function parseProperty({ metar, taf, elevation, runway, transition }) {
  const where = `for ${JSON.stringify({ metar: metar.slice(0, 300), taf: taf.slice(0, 300), elevation, runway, transition })}`;
  parse(window, { metar, taf, elevation, runway, transition });
  assert.deepEqual(window.consoleErrors, [], where);

  // What the fields hold: the one-line METAR field drops line breaks from a value set by
  // script (HTML value sanitisation), so the text either side of one joins up.
  const normalised = window.normaliseReport(document.getElementById('metarInput').value);
  const tafText = window.normaliseReport(document.getElementById('tafInput').value);
  const placeholder = document.getElementById('placeholder');
  if (normalised === '') {
    assert.equal(placeholder.hidden, false, where);
    assert.equal(placeholder.textContent, 'Please enter a valid METAR code.', where);
    assert.ok(document.getElementById('msfs-section').hidden && document.getElementById('info-section').hidden, where);
    return;
  }
  if (/^[A-Z0-9]{4}$/.test(normalised)) {
    // A station code alone is asked of the host, not decoded (tests/page/station-flow.test.mjs).
    assert.equal(document.getElementById('fetchButton').getAttribute('aria-busy'), 'true', where);
    return;
  }
  if (/^[A-Z]{3}$/.test(normalised)) {
    // Three letters are told that a station code has four (tests/page/station-flow.test.mjs).
    assert.match(placeholder.textContent, /^A station code has four letters/, where);
    return;
  }
  const [metarLimit, tafLimit] = window.eval('[METAR_MAX_LENGTH, TAF_MAX_LENGTH]');
  const record = normalised.length > metarLimit ? null : window.parseMetar(normalised);
  let message = null;
  if (normalised.length > metarLimit) message = new RegExp(`^This METAR is longer than ${metarLimit} characters`);
  else if (tafText.length > tafLimit) message = new RegExp(`^This TAF is longer than ${tafLimit} characters`);
  else if (!record.observed) message = /^(No weather groups found in this METAR\.|This METAR is NIL: the station sent no report\.)$/;
  if (message) {
    assert.equal(placeholder.hidden, false, where);
    assert.match(placeholder.textContent, message, where);
    assert.ok(document.getElementById('msfs-section').hidden && document.getElementById('info-section').hidden, where);
    return;
  }
  assert.equal(placeholder.hidden, true, `placeholder "${placeholder.textContent}" ${where}`);

  const { msfs, info } = readCards(window);
  assert.deepEqual(msfs.map((card) => card.title), MSFS_TITLES, where);
  assert.deepEqual(info.map((card) => card.title), [
    ...INFO_TITLES,
    ...(record.remarks.raw ? ['Decoded Remarks (RMK)'] : []),
    ...(tafText !== '' ? ['TAF Forecast'] : []),
  ], where);

  for (const card of document.querySelectorAll('.result-card')) {
    const texts = [card.textContent, card.querySelector('.copy-btn').dataset.copytext];
    for (const node of card.querySelectorAll('[title]')) texts.push(node.getAttribute('title'));
    for (const text of texts) assert.doesNotMatch(text, BAD_TEXT, where);
  }
  // The identifier is the one free text of a report that reaches a card: it shows exactly.
  const icao = rowValue(info[0], 'ICAO');
  assert.equal(icao, record.icao === '' ? 'N/A' : record.icao, where);
  assertOnlyBuiltMarkup(where);
}

const fields = (metar, taf) => fc.record({
  metar,
  taf: fc.oneof(fc.constant(''), taf),
  elevation: numberText,
  runway: numberText,
  transition: numberText,
});

test('any reports and numbers give every card, sound texts and no markup of their own', () => {
  check(fc.property(fields(fc.oneof(anyMetar, damagedMetar, fc.constant(' \n\t ')), fc.oneof(anyTaf, damagedTaf)),
    parseProperty), 400);
});

test('reports of 100 KB', { timeout: 180_000 }, () => {
  check(fc.property(fields(longMetar, longTaf), parseProperty), 4);
});

// Splits at white space and joins again with random white space and random letter case.
// Line breaks only go into the TAF area: the one-line METAR field cannot hold them.
const ONE_LINE_SPACE = [' ', '  ', '\t', ' \u00a0', '\u2003', '\u3000'];
const respelt = (reports, spaces) => fc.tuple(
  fc.constantFrom(...reports),
  fc.array(fc.constantFrom(...spaces), { minLength: 1, maxLength: 17 }),
  fc.array(fc.boolean(), { minLength: 1, maxLength: 13 }),
).map(([report, separators, lower]) => {
  const tokens = report.split(/\s+/).filter(Boolean);
  const text = tokens.map((token, index) => (lower[index % lower.length] ? token.toLowerCase() : token)
    + separators[index % separators.length]).join('');
  return [report, `${separators.at(-1)}${text}`];
});

test('white space and letter case in a report do not change the cards', () => {
  check(fc.property(respelt(REAL_METARS, ONE_LINE_SPACE), respelt(REAL_TAFS, [...ONE_LINE_SPACE, '\n', '\r\n', '\n        ']), numberText, ([metar, metarVariant], [taf, tafVariant], runway) => {
    const numbers = { elevation: '495', runway, transition: '9000' };
    parse(window, { metar, taf, ...numbers });
    const want = readCards(window);
    parse(window, { metar: metarVariant, taf: tafVariant, ...numbers });
    assert.deepEqual(readCards(window), want, JSON.stringify([metarVariant, tafVariant]));
  }), 150);
});
