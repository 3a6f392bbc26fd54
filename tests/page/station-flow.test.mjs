// Reports by station code as the page sees them (a stand-in for the host's command
// channel), and the notes that keep the cards from passing off another station's numbers.
import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import {
  usePage, parse, readCards, findCard, cardElement, recordingBridge, SAMPLE_METAR, SAMPLE_TAF,
} from './load-page.mjs';
import { cardTitled, rowValue } from '../cards.mjs';

const DENVER_METAR = 'KDEN 171353Z 22010KT 10SM FEW080 SCT200 M02/M12 A3012 RMK AO2 SLP226';
const DENVER_TAF = 'TAF KDEN 171120Z 1712/1818 22012KT P6SM SCT080\n  FM171800 25015G25KT P6SM BKN100';
const DENVER = { station: 'KDEN', metar: DENVER_METAR, taf: DENVER_TAF, elevationFt: 5430 };

const { window, document } = await usePage();

// The host's side of the channel: every call is kept, and answered when the test says.
let calls;
beforeEach(() => {
  calls = recordingBridge(window);
});

const field = (id) => document.getElementById(id);
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
const placeholderText = () => (field('placeholder').hidden ? null : field('placeholder').textContent);
const notesOf = (title) => {
  const card = cardElement(window, title);
  return card ? [...card.querySelectorAll('.note')].map((note) => note.textContent) : null;
};

function fill(values) {
  for (const [id, value] of Object.entries(values)) field(id).value = value;
}

function typeAndEnter(text, id = 'metarInput') {
  field('metarInput').value = text;
  field(id).dispatchEvent(new window.KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }));
}

test('a station code alone fetches its reports, fills the fields as received and parses', async () => {
  fill({ tafInput: SAMPLE_TAF, airportElevation: '495', runwayHeading: '250', transitionAltitude: '18000' });
  typeAndEnter('  kden ');
  assert.equal(calls.length, 1);
  assert.deepEqual([calls[0].command, calls[0].args], ['station_reports', { station: 'KDEN' }]);
  assert.equal(field('fetchButton').getAttribute('aria-busy'), 'true');
  assert.equal(field('fetchButton').textContent, 'Fetching\u2026');
  assert.equal(field('announcer').textContent, 'Fetching the latest reports for KDEN\u2026');

  calls[0].resolve(DENVER);
  await settle();
  assert.equal(field('metarInput').value, DENVER_METAR);
  assert.equal(field('tafInput').value, DENVER_TAF, 'the TAF keeps its line breaks in the field');
  assert.equal(field('airportElevation').value, '5430');
  assert.equal(field('fetchButton').getAttribute('aria-busy'), 'false');
  assert.equal(field('fetchButton').textContent, 'Fetch');
  const cards = readCards(window);
  assert.equal(rowValue(cardTitled(cards, 'Station Information'), 'ICAO'), 'KDEN');
  // QFE from A3012 (1020 hPa) at 5430 ft by the standard atmosphere: 835.3 (not 1020 - 5430 / 27).
  assert.equal(rowValue(cardTitled(cards, 'Calculated Atmospherics'), 'Pressure (QFE)'), '835 hPa');
  assert.equal(cards.info.at(-1).title, 'TAF Forecast');
  assert.equal(field('announcer').textContent, 'Results for KDEN are shown.');
});

test('the Fetch button fetches for a typed code or for the station of the METAR in the field', async () => {
  for (const [text, station] of [['egll', 'EGLL'], [SAMPLE_METAR, 'LHBP'], [`METAR ${DENVER_METAR}`, 'KDEN']]) {
    calls.length = 0;
    field('metarInput').value = text;
    field('fetchButton').click();
    assert.deepEqual(calls.map((call) => call.args.station), [station], text);
    calls[0].reject(new Error('stop here'));
    await settle();
  }
  calls.length = 0;
  field('metarInput').value = 'HELLO WORLD';
  field('fetchButton').click();
  assert.equal(calls.length, 0);
  assert.equal(placeholderText(), 'Type a station code such as EGLL in the METAR field, then Fetch.');
});

test('a second request for a station being fetched is not started', async () => {
  typeAndEnter('KDEN');
  typeAndEnter('KDEN', 'runwayHeading');
  field('fetchButton').click();
  field('parseButton').click();
  assert.equal(calls.length, 1);
  calls[0].resolve(DENVER);
  await settle();
  assert.equal(field('metarInput').value, DENVER_METAR);
  typeAndEnter('KDEN');
  assert.equal(calls.length, 2, 'once the first has answered, a new fetch asks again');
  calls[1].reject(new Error('stop here'));
  await settle();
});

test('every failure is a message in the placeholder, and the fields keep what the pilot typed', async () => {
  const failures = [
    [(call) => call.reject(new Error('No METAR found for ZZZZ')), 'No METAR found for ZZZZ'],
    [(call) => call.reject(new Error('Could not reach the weather service. Check the network connection and try again.')),
      'Could not reach the weather service. Check the network connection and try again.'],
    [(call) => call.resolve({ station: 'ZZZZ', metar: '', taf: null, elevationFt: null }),
      'The answer for ZZZZ could not be used.'],
    [(call) => call.resolve({ station: 'EGLL', metar: 'EGLL 1', taf: null, elevationFt: null }),
      'The answer for ZZZZ could not be used.'],
    [(call) => call.resolve({ station: 'ZZZZ', metar: 'ZZZZ 1', taf: 7, elevationFt: null }),
      'The answer for ZZZZ could not be used.'],
    [(call) => call.resolve({ station: 'ZZZZ', metar: 'ZZZZ 1', taf: null, elevationFt: 12.5 }),
      'The answer for ZZZZ could not be used.'],
    [(call) => call.resolve(null), 'The answer for ZZZZ could not be used.'],
  ];
  for (const [answer, message] of failures) {
    fill({ tafInput: SAMPLE_TAF, airportElevation: '495', runwayHeading: '310', transitionAltitude: '9000' });
    typeAndEnter('zzzz');
    answer(calls.at(-1));
    await settle();
    assert.equal(placeholderText(), message);
    assert.equal(field('msfs-section').hidden, true);
    assert.deepEqual(['metarInput', 'tafInput', 'airportElevation', 'runwayHeading', 'transitionAltitude'].map(field)
      .map((node) => node.value), ['zzzz', SAMPLE_TAF, '495', '310', '9000'], message);
    assert.equal(field('announcer').textContent.trim(), message);
  }
});

test('without the host the page says that fetching needs the app', async () => {
  delete window.__nimbra;
  typeAndEnter('KDEN');
  await settle();
  assert.equal(placeholderText(), 'Reports by station code need the nimbra app. Paste the METAR instead.');
  assert.equal(field('metarInput').value, 'KDEN');
});

test('a station without a TAF empties the TAF field and decodes the METAR; no elevation leaves the field', async () => {
  fill({ tafInput: SAMPLE_TAF, airportElevation: '495' });
  typeAndEnter('KDEN');
  calls[0].resolve({ ...DENVER, taf: null, elevationFt: null });
  await settle();
  assert.equal(field('tafInput').value, '');
  assert.equal(field('airportElevation').value, '495');
  assert.ok(readCards(window).info.every((card) => card.title !== 'TAF Forecast'));
  assert.equal(placeholderText(), null);
});

test('an answer that comes after the pilot has moved on fills nothing', async () => {
  typeAndEnter('KDEN');
  parse(window, { metar: SAMPLE_METAR, elevation: '495' });
  // The pilot's own parse above went through the button: its turn is the latest.
  calls[0].resolve(DENVER);
  await settle();
  assert.equal(field('metarInput').value, SAMPLE_METAR);
  assert.equal(field('fetchButton').getAttribute('aria-busy'), 'false');
});

test('the TAF card notes a TAF of another station', () => {
  const cases = [
    [DENVER_METAR, SAMPLE_TAF, ['This TAF is for LHBP; the METAR is for KDEN.']],
    [DENVER_METAR, 'TAF AMD LHBP 111100Z 1112/1212 27015KT', ['This TAF is for LHBP; the METAR is for KDEN.']],
    [SAMPLE_METAR, SAMPLE_TAF, []],
    [SAMPLE_METAR, 'LHBP 111100Z 1112/1212 27015KT', []],
    // Nothing to compare: no note rather than a wrong one.
    [SAMPLE_METAR, 'TAF 111100Z 1112/1212 27015KT', []],
    ['HELLO 111200Z 27015KT 9999 Q1008', SAMPLE_TAF, []],
  ];
  for (const [metar, taf, notes] of cases) {
    parse(window, { metar, taf, elevation: '495', runway: '310', transition: '9000' });
    assert.deepEqual(notesOf('TAF Forecast'), notes, `${metar} / ${taf}`);
  }
});

test('numbers entered for an earlier station are noted until they are edited or fetched', async () => {
  const ATMOSPHERICS = 'Calculated Atmospherics';
  const TAKEOFF = 'Takeoff & Landing Data';
  // Values that differ from what the fields held are entered now, for LHBP.
  parse(window, { metar: SAMPLE_METAR, elevation: '496', runway: '311', transition: '9001' });
  const staleOf = (title) => notesOf(title).filter((note) => note.includes('entered'));
  assert.deepEqual([notesOf(ATMOSPHERICS), staleOf(TAKEOFF)], [[], []]);

  // KDEN parsed with LHBP's numbers left as they were.
  parse(window, { metar: DENVER_METAR, elevation: '496', runway: '311', transition: '9001' });
  assert.deepEqual(notesOf(ATMOSPHERICS),
    ['Airport elevation and transition altitude were entered for LHBP; the METAR is for KDEN.']);
  assert.deepEqual(notesOf(TAKEOFF).at(-1), 'Runway heading was entered for LHBP; the METAR is for KDEN.');
  // The notes are not part of what the cards copy.
  assert.doesNotMatch(findCard(window, ATMOSPHERICS).copyText, /LHBP/);

  // Parsing KDEN again does not make LHBP's elevation Denver's.
  parse(window, { metar: DENVER_METAR, elevation: '496', runway: '170', transition: '9001' });
  assert.deepEqual(notesOf(ATMOSPHERICS),
    ['Airport elevation and transition altitude were entered for LHBP; the METAR is for KDEN.']);
  assert.equal(staleOf(TAKEOFF).length, 0, 'the runway was edited for KDEN');

  // A fetch keeps the elevation the pilot typed, and says how far it is from the station's.
  typeAndEnter('KDEN');
  calls[0].resolve(DENVER);
  await settle();
  assert.equal(field('airportElevation').value, '496');
  assert.deepEqual(notesOf(ATMOSPHERICS), [
    "Airport elevation 496 ft differs from the weather service's 5430 ft by 4934 ft.",
    'Airport elevation and transition altitude were entered for LHBP; the METAR is for KDEN.']);
  // An emptied field it fills, which clears that part of the note.
  type('airportElevation', '');
  typeAndEnter('KDEN');
  calls[1].resolve(DENVER);
  await settle();
  assert.equal(field('airportElevation').value, '5430');
  assert.deepEqual(notesOf(ATMOSPHERICS), ['Transition altitude was entered for LHBP; the METAR is for KDEN.']);

  // An empty field was entered for nobody.
  const staleNotes = () => [...notesOf(ATMOSPHERICS), ...notesOf(TAKEOFF)].filter((note) => note.includes('entered'));
  parse(window, { metar: SAMPLE_METAR, elevation: '', runway: '', transition: '' });
  assert.deepEqual(staleNotes(), []);
  parse(window, { metar: DENVER_METAR, elevation: '', runway: '', transition: '' });
  assert.deepEqual(staleNotes(), []);
});

// The pilot's typing, as the field reports it.
function type(id, value) {
  field(id).value = value;
  field(id).dispatchEvent(new window.Event('input', { bubbles: true }));
}
const busy = () => field('fetchButton').getAttribute('aria-busy');

test('the latest fetch wins: "Fetching…" follows it, and an earlier answer changes nothing', async () => {
  typeAndEnter('SLOW');
  typeAndEnter('KDEN');
  assert.deepEqual(calls.map((call) => call.args.station), ['SLOW', 'KDEN']);
  // The host gives up the first when the second comes, and says so.
  calls[0].reject(new Error('superseded by a newer fetch'));
  await settle();
  assert.equal(busy(), 'true', 'still fetching KDEN');
  assert.equal(field('metarInput').value, 'KDEN');
  calls[1].resolve(DENVER);
  await settle();
  assert.equal(field('metarInput').value, DENVER_METAR);
  assert.equal(busy(), 'false');

  // Back to a station asked for before the latest: asked again, not joined to the old one.
  typeAndEnter('SLOW');
  typeAndEnter('KDEN');
  typeAndEnter('SLOW');
  assert.deepEqual(calls.slice(2).map((call) => call.args.station), ['SLOW', 'KDEN', 'SLOW']);
  calls[3].reject(new Error('superseded by a newer fetch'));
  calls[2].reject(new Error('superseded by a newer fetch'));
  await settle();
  assert.equal(busy(), 'true');
  calls[4].reject(new Error('No METAR found for SLOW'));
  await settle();
  assert.equal(placeholderText(), 'No METAR found for SLOW');
  assert.equal(busy(), 'false');
});

test('typing in any field while a fetch runs makes its answer stale: nothing is overwritten', async () => {
  const typed = { metarInput: 'EGLL 171350Z 24012KT 9999 FEW030 12/08 Q1012', tafInput: 'TAF EGLL 171100Z 1712/1818 24012KT',
    airportElevation: '83', runwayHeading: '270', transitionAltitude: '6000' };
  for (const [id, value] of Object.entries(typed)) {
    fill({ metarInput: 'KDEN', tafInput: SAMPLE_TAF, airportElevation: '495', runwayHeading: '310', transitionAltitude: '9000' });
    typeAndEnter('KDEN');
    type(id, value);
    assert.equal(busy(), 'false', `${id}: the fetch can no longer fill the fields`);
    const shownBefore = field('info-grid').textContent;
    calls.at(-1).resolve(DENVER);
    await settle();
    const expected = { metarInput: 'KDEN', tafInput: SAMPLE_TAF, airportElevation: '495', runwayHeading: '310',
      transitionAltitude: '9000', [id]: value };
    assert.deepEqual(Object.fromEntries(Object.keys(expected).map((name) => [name, field(name).value])), expected, id);
    assert.equal(field('info-grid').textContent, shownBefore, `${id}: nothing parsed`);
  }
  // Enter after typing fetches again, and that answer is taken.
  typeAndEnter('KDEN');
  calls.at(-1).resolve(DENVER);
  await settle();
  assert.equal(field('metarInput').value, DENVER_METAR);
});

test('a failed TAF leaves the METAR shown, the TAF field as it was, and a note that says why', async () => {
  fill({ tafInput: SAMPLE_TAF, airportElevation: '' });
  typeAndEnter('KDEN');
  const problem = 'No TAF for KDEN. The weather service did not send it in time.';
  calls[0].resolve({ ...DENVER, taf: null, tafProblem: problem });
  await settle();
  assert.equal(placeholderText(), null);
  assert.equal(field('metarInput').value, DENVER_METAR);
  assert.equal(field('tafInput').value, SAMPLE_TAF);
  assert.equal(field('airportElevation').value, '5430');
  assert.deepEqual(notesOf('TAF Forecast'), [`${problem} The TAF field keeps what it had.`,
    'This TAF is for LHBP; the METAR is for KDEN.']);

  fill({ tafInput: '' });
  typeAndEnter('KDEN');
  calls[1].resolve({ ...DENVER, taf: null, tafProblem: problem });
  await settle();
  assert.equal(notesOf('TAF Forecast'), null);
  assert.ok(notesOf('Station Information').includes(`${problem} The TAF field keeps what it had.`));
  assert.doesNotMatch(findCard(window, 'Station Information').copyText, /No TAF/, 'the note is not copied');
});

test('the page reads the station of a fetched METAR and TAF by the host\'s rules', async () => {
  const cases = [
    [{ metar: `METAR COR ${DENVER_METAR}`, taf: DENVER_TAF }, true],
    [{ metar: `SPECI ${DENVER_METAR}`, taf: 'TAF AMD COR KDEN 171120Z 1712/1818 22012KT' }, true],
    [{ metar: DENVER_METAR, taf: 'TAF RTD\nKDEN 171120Z 1712/1818 22012KT' }, true],
    [{ metar: DENVER_METAR, taf: 'KXYZ TAF KDEN 171120Z 1712/1818 22012KT' }, false],
    [{ metar: DENVER_METAR, taf: SAMPLE_TAF }, false],
    [{ metar: 'COR KDEN 171353Z 22010KT', taf: null }, false],
    [{ metar: SAMPLE_METAR, taf: null }, false],
    [{ metar: DENVER_METAR, taf: null, name: 7 }, false],
    [{ metar: DENVER_METAR, taf: null, tafProblem: {} }, false],
  ];
  for (const [reply, usable] of cases) {
    typeAndEnter('KDEN');
    calls.at(-1).resolve({ ...DENVER, ...reply });
    await settle();
    assert.equal(placeholderText(), usable ? null : 'The answer for KDEN could not be used.', JSON.stringify(reply));
  }
});

test('the Station card names a fetched station; three letters are told a station code has four', async () => {
  typeAndEnter('KDEN');
  calls[0].resolve({ ...DENVER, name: 'Denver Intl, CO, US' });
  await settle();
  assert.deepEqual(findCard(window, 'Station Information').rows.slice(0, 2), [['ICAO', 'KDEN'], ['Name', 'Denver Intl, CO, US']]);
  // Kept for the station when it is parsed again; the table's names stay as they are.
  parse(window, { metar: DENVER_METAR });
  assert.equal(rowValue(findCard(window, 'Station Information'), 'Name'), 'Denver Intl, CO, US');
  typeAndEnter('LHBP');
  calls[1].resolve({ station: 'LHBP', metar: SAMPLE_METAR, taf: null, elevationFt: null, name: 'Budapest/Ferihegy' });
  await settle();
  assert.equal(rowValue(findCard(window, 'Station Information'), 'Name'), 'Budapest Ferenc Liszt Intl');
  // A name is text, never markup.
  typeAndEnter('K0CO');
  calls[2].resolve({ station: 'K0CO', metar: 'K0CO 171355Z AUTO 27025G38KT 1SM -SN OVC016 M12/M14 A3002', taf: null,
    elevationFt: null, name: '<img src=x onerror="window.hacked=1">' });
  await settle();
  assert.equal(rowValue(findCard(window, 'Station Information'), 'Name'), '<img src=x onerror="window.hacked=1">');
  assert.equal(document.querySelector('#info-grid img'), null);

  const message = 'A station code has four letters: DEN has three. In the United States it begins with K, as in KDEN.';
  for (const press of [() => typeAndEnter(' den '), () => {
    field('metarInput').value = 'den';
    field('fetchButton').click();
  }]) {
    const asked = calls.length;
    press();
    await settle();
    assert.equal(placeholderText(), message);
    assert.equal(calls.length, asked);
  }
});

test('an airport number typed again for a new station, even the same digits, is no longer stale', () => {
  const ATMOSPHERICS = 'Calculated Atmospherics';
  const TAKEOFF = 'Takeoff & Landing Data';
  const stale = () => [...notesOf(ATMOSPHERICS), ...notesOf(TAKEOFF)].filter((note) => note.includes('entered'));
  parse(window, { metar: SAMPLE_METAR, elevation: '497', runway: '312', transition: '9002' });
  parse(window, { metar: DENVER_METAR, elevation: '497', runway: '312', transition: '9002' });
  assert.equal(stale().length, 2);
  type('runwayHeading', '312');
  type('transitionAltitude', '9002');
  field('parseButton').click();
  assert.deepEqual(stale(), ['Airport elevation was entered for LHBP; the METAR is for KDEN.']);
  type('airportElevation', '497');
  field('parseButton').click();
  assert.deepEqual(stale(), []);
});
