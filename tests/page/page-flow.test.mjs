// The parse flow: start-up, how the report texts and the airport numbers are read, the
// messages shown instead of results (a text that reports nothing, a TAF in the METAR field, a
// text longer than any real report), and the event wiring.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  loadPage, usePage, parse, readCards, findCard, cardElement, SAMPLE_METAR, SAMPLE_TAF, MSFS_TITLES, INFO_TITLES, TAF_TITLE,
} from './load-page.mjs';
import { rowValue, rowValues } from '../cards.mjs';

const METAR = 'EDDF 111220Z 25008KT 9999 SCT030 15/09 Q1015';
const EMPTY_METAR_MESSAGE = 'Please enter a valid METAR code.';

const { window, document, replace, swapper } = await usePage();

// Records every call of a page function (its argument list and what it returned).
function spy(name) {
  const calls = [];
  const original = window[name];
  replace(name, (...args) => {
    const result = original(...args);
    calls.push({ args, result });
    return result;
  });
  return calls;
}

// The message shown in place of the results (null while the results show), and whether they show.
const placeholderText = () => placeholderState().message;
const resultsShown = () => placeholderState().msfsShown;

function placeholderState() {
  const placeholder = document.getElementById('placeholder');
  return {
    message: placeholder.hidden ? null : placeholder.textContent,
    paragraphs: placeholder.children.length,
    msfsShown: !document.getElementById('msfs-section').hidden,
    infoShown: !document.getElementById('info-section').hidden,
  };
}

test('start-up fills the sample, parses it once and shows its cards in the dark theme', async () => {
  const fresh = await loadPage();
  const doc = fresh.document;
  const field = (id) => doc.getElementById(id).value;
  assert.deepEqual(
    [field('metarInput'), field('tafInput'), field('airportElevation'), field('runwayHeading'), field('transitionAltitude')],
    [SAMPLE_METAR, SAMPLE_TAF, '495', '310', '9000'],
  );
  assert.equal(doc.getElementById('placeholder').hidden, true);
  assert.equal(doc.getElementById('info-section').hidden, false);
  assert.equal(doc.getElementById('theme-toggle').checked, false);
  assert.equal(doc.body.classList.contains('light-mode'), false);
  const { msfs, info } = readCards(fresh);
  assert.deepEqual(msfs.map((card) => card.title), MSFS_TITLES);
  // The sample has no remarks; its TAF gives the forecast card.
  assert.deepEqual(info.map((card) => card.title), [...INFO_TITLES, TAF_TITLE]);
  assert.deepEqual(fresh.consoleErrors, []);
});

test('the page has its title, language, fields and the texts of its structure', () => {
  assert.equal(document.title, 'Professional METAR/TAF Decoder for MSFS 2020');
  assert.equal(document.documentElement.lang, 'en');
  assert.equal(document.querySelector('meta[name="viewport"]').content, 'width=device-width, initial-scale=1.0');
  const labels = [...document.querySelectorAll('.input-group label')].map((label) => [
    label.htmlFor, label.textContent, label.querySelector('.optional-text')?.textContent ?? null,
  ]);
  assert.deepEqual(labels, [
    ['metarInput', 'METAR Code', null],
    ['tafInput', 'TAF Code (Optional)', '(Optional)'],
    ['airportElevation', 'Airport Elev. (ft)', '(ft)'],
    ['runwayHeading', 'Runway (or HDG °)', '(or HDG °)'],
    ['transitionAltitude', 'Transition Alt. (ft)', '(ft)'],
  ]);
  const controls = ['metarInput', 'tafInput', 'airportElevation', 'runwayHeading', 'transitionAltitude']
    .map((id) => document.getElementById(id))
    .map((node) => [node.tagName, node.type, node.placeholder, node.getAttribute('value'),
      node.closest('.input-group').classList.contains('full-width')]);
  assert.deepEqual(controls, [
    ['INPUT', 'text', 'Enter METAR code here...', null, true],
    ['TEXTAREA', 'textarea', 'Enter TAF code here...', null, true],
    ['INPUT', 'number', '', '0', false],
    // A runway's designator ("16L") or a heading: text.
    ['INPUT', 'text', 'e.g. 27L or 270', null, false],
    ['INPUT', 'number', '', '6000', false],
  ]);
  const button = document.getElementById('parseButton');
  assert.equal(button.textContent, 'Parse');
  assert.ok(button.classList.contains('parse-button'));
  assert.equal(button.parentElement, document.querySelector('.input-row'));
  assert.equal(document.querySelector('.header-title h1').textContent, 'Professional METAR/TAF Decoder');
  assert.equal(document.querySelector('.header-title p').textContent, 'For MSFS 2020 & Flight Planning');
  assert.equal(document.querySelector('.switch').title, 'Toggle light/dark mode');
  assert.deepEqual([...document.querySelectorAll('.section-title')].map((h) => h.textContent),
    ['MSFS Manual Weather Input (from METAR)', 'Flight Information & Calculated Data']);
  // Header parts, left to right: switch, title, spacer.
  assert.deepEqual([...document.querySelector('.header').children].map((node) => node.className),
    ['theme-switcher', 'header-title', 'header-spacer']);
});

test('white space and case in the pasted reports do not change what is decoded', () => {
  const want = METAR;
  const variants = [
    METAR.toLowerCase(),
    `  ${METAR}\n`,
    METAR.replaceAll(' ', '\t'),
    METAR.replaceAll(' ', '  '),
    // A one-line field drops line breaks itself; the blanks around them remain.
    METAR.replace(' 9999 ', ' \r\n9999\n\n '),
    METAR.replace(' ', '\u00a0').replace(' SCT', '\u3000SCT').replace(' Q', '\u2003 Q'),
    `\u0085${METAR.replace(' 15/', '\u0085 15/')}\u2028`,
  ];
  const metarCalls = spy('parseMetar');
  parse(window, { metar: want });
  const { msfs, info } = readCards(window);
  const wantRecord = JSON.stringify(metarCalls[0].result);
  for (const metar of variants) {
    metarCalls.length = 0;
    parse(window, { metar });
    assert.equal(metarCalls.length, 1, JSON.stringify(metar));
    assert.equal(metarCalls[0].args[0], want, JSON.stringify(metar));
    assert.equal(JSON.stringify(metarCalls[0].result), wantRecord, JSON.stringify(metar));
    assert.deepEqual(readCards(window), { msfs, info }, JSON.stringify(metar));
    // The field keeps what the user typed (a one-line field drops line breaks by itself).
    assert.equal(document.getElementById('metarInput').value, metar.replace(/[\r\n]/g, ''));
  }
});

test('the TAF text is read like the METAR, and a blank TAF area means no forecast', () => {
  const tafCalls = spy('parseTaf');
  const assembled = spy('displayResults');
  const single = 'TAF EDDF 111100Z 1112/1212 25008KT 9999 SCT030 BECMG 1118/1120 30010KT';
  parse(window, { metar: METAR, taf: `\n${single.toLowerCase().replaceAll(' ', ' \t ').replace(' becmg', '\nbecmg')}\n\n` });
  assert.deepEqual(tafCalls.map((call) => call.args[0]), [single]);
  assert.equal(readCards(window).info.at(-1).title, 'TAF Forecast');

  for (const taf of ['', '   ', ' \n\t\r\n ', '\u00a0\u3000']) {
    tafCalls.length = 0;
    assembled.length = 0;
    parse(window, { metar: METAR, taf });
    assert.equal(tafCalls.length, 0, JSON.stringify(taf));
    assert.equal(assembled[0].args[1], undefined, JSON.stringify(taf));
    assert.ok(readCards(window).info.every((card) => card.title !== 'TAF Forecast'), JSON.stringify(taf));
  }
});

test('upper-casing follows the full Unicode case mapping', () => {
  const metarCalls = spy('parseMetar');
  parse(window, { metar: 'eddf straße ǆ ﬁ' });
  assert.equal(metarCalls[0].args[0], 'EDDF STRASSE Ǆ FI');
});

test('an empty METAR shows its message, decodes nothing and keeps the cards hidden', () => {
  const metarCalls = spy('parseMetar');
  const tafCalls = spy('parseTaf');
  for (const metar of ['', '    ', '\t\n\r\n', '\u00a0\u2003\u3000\u0085']) {
    parse(window, { metar: METAR });
    parse(window, { metar, taf: 'TAF EDDF 111100Z 1112/1212 25008KT 9999 SCT030' });
    assert.deepEqual(placeholderState(),
      { message: EMPTY_METAR_MESSAGE, paragraphs: 1, msfsShown: false, infoShown: false }, JSON.stringify(metar));
  }
  assert.equal(metarCalls.length, 4);
  assert.equal(tafCalls.length, 0);
  // The hidden cards of the last parse stay until the next one replaces them.
  assert.equal(readCards(window).msfs.length, 4);
  // After a message, a parse shows results again.
  parse(window, { metar: METAR });
  assert.deepEqual(placeholderState(), { message: null, paragraphs: 1, msfsShown: true, infoShown: true });
});

test('an error while decoding or building is logged and shown in the placeholder', () => {
  const fail = (thrown) => () => { throw thrown; };
  const cases = [
    ['parseMetar', new Error('bad group'), 'Error: bad group. Please check the METAR/TAF format.'],
    ['parseTaf', new RangeError('period out of range'), 'Error: period out of range. Please check the METAR/TAF format.'],
    ['buildCloudsCard', new TypeError('no layers'), 'Error: no layers. Please check the METAR/TAF format.'],
    ['buildTafCard', new Error('<b>bold</b> &amp; <img src=x onerror="window.hacked=1">'),
      'Error: <b>bold</b> &amp; <img src=x onerror="window.hacked=1">. Please check the METAR/TAF format.'],
    // Not every thrown value is an Error; the message still comes out as text.
    ['parseMetar', 'plain text', 'Error: plain text. Please check the METAR/TAF format.'],
    ['parseMetar', null, 'Error: null. Please check the METAR/TAF format.'],
    ['parseMetar', { message: 42 }, 'Error: 42. Please check the METAR/TAF format.'],
  ];
  for (const [name, thrown, message] of cases) {
    window.consoleErrors.length = 0;
    parse(window, { metar: METAR });
    replace(name, fail(thrown));
    parse(window, { metar: METAR, taf: 'TAF EDDF 111100Z 1112/1212 25008KT 9999 SCT030' });
    const state = placeholderState();
    assert.deepEqual(state, { message, paragraphs: 1, msfsShown: false, infoShown: false }, name);
    assert.equal(document.querySelector('#placeholder p').childElementCount, 0, 'the message stays text');
    assert.equal(window.consoleErrors.length, 1, name);
    const [prefix, logged] = window.consoleErrors[0];
    assert.equal(prefix, 'Parsing error:');
    assert.equal(logged, thrown);
    swapper.restore();
  }
  assert.equal(window.hacked, undefined);
  assert.equal(document.querySelectorAll('img, b').length, 0);
  // The next parse starts afresh.
  parse(window, { metar: METAR });
  assert.equal(placeholderState().msfsShown, true);
});

test('the airport numbers are read from the fields by their leading integer', () => {
  const seen = spy('buildStationCard');
  // The runway field takes runways and headings (its own table is in runways.test.mjs);
  // without a station position the heading is the one used for the wind.
  const cases = [
    // elevation, runway, transition -> elevation, runwayHeading, transitionAltitude
    [['', '', ''], [0, null, 18000]],
    [['0', '0', '0'], [0, null, 18000]],
    [['495', '310', '9000'], [495, 310, 9000]],
    [['495.9', '27L', '0.5'], [495, 270, 18000]],
    [['-20', '-90', '-3000'], [-20, null, -3000]],
    [['1e4', '4e2', '1e4'], [1, null, 1]],
    [['-0', '000', '-0'], [0, 0, 18000]],
    [['0.9', '400', '18000.99'], [0, null, 18000]],
    [['.5', '.5', '.5'], [0, null, 18000]],
    [['-.5', '-.5', '-.5'], [0, null, 18000]],
    [['12345678901234567890', '360', '20000'], [12345678901234567000, 360, 20000]],
    // What a number field does not hold as a number reads as empty.
    [['abc', 'RWY 9', 'FL180'], [0, 90, 18000]],
    [['9'.repeat(400), '9'.repeat(400), '9'.repeat(400)], [0, null, 18000]],
  ];
  for (const [[elevation, runway, transition], want] of cases) {
    seen.length = 0;
    parse(window, { metar: METAR, elevation, runway, transition });
    const airport = seen[0].args[1];
    const got = [airport.elevation, airport.runwayHeading, airport.transitionAltitude];
    assert.deepEqual(got, want, JSON.stringify([elevation, runway, transition]));
    assert.ok(!Object.is(airport.elevation, -0) && !Object.is(airport.runwayHeading, -0));
    assert.deepEqual(JSON.parse(JSON.stringify(window.readAirportNumbers())), JSON.parse(JSON.stringify(airport)));
  }
  // The three cards that use them get the same record.
  const takeoff = spy('buildTakeoffCard');
  const atmospherics = spy('buildAtmosphericsCard');
  parse(window, { metar: METAR, elevation: '100', runway: '0', transition: '5000' });
  assert.equal(takeoff[0].args[1], seen.at(-1).args[1]);
  assert.equal(atmospherics[0].args[1], seen.at(-1).args[1]);
});

test('the airport numbers are read after the reports have been decoded', () => {
  const original = window.parseMetar;
  replace('parseMetar', (text) => {
    document.getElementById('runwayHeading').value = '090';
    return original(text);
  });
  const seen = spy('buildTakeoffCard');
  parse(window, { metar: METAR, runway: '270' });
  assert.equal(seen[0].args[1].runwayHeading, 90);
});

test('Enter in any of the five fields parses; Shift+Enter breaks the TAF line; no other key does', () => {
  const metarCalls = spy('parseMetar');
  const press = (id, key, options = {}) => {
    const event = new window.KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...options });
    document.getElementById(id).dispatchEvent(event);
    return event.defaultPrevented;
  };
  document.getElementById('metarInput').value = METAR;
  const cases = [
    ['metarInput', 'Enter', {}, 1],
    ['tafInput', 'Enter', {}, 1],
    ['airportElevation', 'Enter', {}, 1],
    ['runwayHeading', 'Enter', {}, 1],
    ['transitionAltitude', 'Enter', {}, 1],
    ['metarInput', 'a', {}, 0],
    ['metarInput', ' ', {}, 0],
    ['tafInput', 'Enter', { shiftKey: true }, 0],
    ['metarInput', 'Enter', { repeat: true }, 0],
    ['metarInput', 'Enter', { isComposing: true }, 0],
  ];
  for (const [id, key, options, parses] of cases) {
    metarCalls.length = 0;
    const prevented = press(id, key, options);
    assert.equal(metarCalls.length, parses, `${key} ${JSON.stringify(options)} in ${id}`);
    // An Enter that parses adds no line break to the TAF area.
    assert.equal(prevented, parses === 1, `default of ${key} in ${id}`);
  }
});

test('the switch flips the light theme on and off with the checkbox', () => {
  const toggle = document.getElementById('theme-toggle');
  const states = [];
  for (let i = 0; i < 3; i += 1) {
    document.querySelector('.switch').click();
    states.push([toggle.checked, document.body.classList.contains('light-mode')]);
  }
  assert.deepEqual(states, [[true, true], [false, false], [true, true]]);
  document.querySelector('.switch').click();
});

test('parsing again replaces the cards instead of adding to them', () => {
  for (let i = 0; i < 3; i += 1) parse(window, { metar: METAR, taf: SAMPLE_TAF });
  const { msfs, info } = readCards(window);
  assert.deepEqual([msfs.length, info.length], [4, 4]);
  assert.equal(document.querySelectorAll('.result-card').length, 8);
});

describe('a TAF in the METAR field', () => {
  const METAR = 'EGLC 272220Z 24008KT 9999 FEW030 08/04 Q1012';
  const TAF = 'TAF EGLC 272300Z 2800/2812 24008KT 9999 FEW030 TEMPO 2806/2812 4000 -SHSN FEW008 BKN014';

  function fields() {
    const doc = window.document;
    return [doc.getElementById('metarInput').value, doc.getElementById('tafInput').value];
  }

  test('pasted after the METAR, it moves to an empty TAF field and does not reach the METAR cards', () => {
    parse(window, { metar: `${METAR} ${TAF}`, runway: '240' });
    assert.equal(placeholderText(), null);
    assert.deepEqual(fields(), [METAR, TAF]);
    // The TAF's TEMPO cloud is no present layer and its TEMPO no trend.
    assert.equal(rowValues(findCard(window, 'Clouds'), 'Coverage').length, 1);
    assert.equal(rowValue(findCard(window, 'Station Information'), 'Flight Category'), 'VFR');
    assert.equal(cardElement(window, 'Visibility & Phenomena').querySelector('.note'), null);
    const tafCard = cardElement(window, 'TAF Forecast');
    assert.equal(tafCard.querySelector('.note').textContent, 'The TAF pasted after the METAR was moved to the TAF field.');
    // Parsing again finds the two reports where they belong, and says nothing more.
    window.document.getElementById('parseButton').click();
    assert.deepEqual(fields(), [METAR, TAF]);
    assert.equal(cardElement(window, 'TAF Forecast').querySelector('.note'), null);
  });

  test('with another TAF in the TAF field, a message; with the same one, the move', () => {
    const other = 'TAF EGLL 272300Z 2800/2906 24010KT 9999 SCT030';
    parse(window, { metar: `${METAR} ${TAF}`, taf: other });
    assert.equal(placeholderText(),
      'The METAR field holds a TAF after the METAR, and the TAF field holds another. Remove one of the two and parse again.');
    assert.deepEqual(fields(), [`${METAR} ${TAF}`, other]);
    parse(window, { metar: `${METAR} ${TAF}`, taf: TAF.toLowerCase() });
    assert.equal(placeholderText(), null);
    assert.deepEqual(fields(), [METAR, TAF]);
  });

  test('a TAF alone gets a message, not METAR cards; the word TAF in remarks is no TAF', () => {
    const want = 'The METAR field holds a TAF, not a METAR. Paste the TAF into the TAF field and the METAR into the METAR field.';
    for (const metar of [
      TAF,
      'DNBE 091555Z 0918/1024 20005KT 9999 SCT008 FEW022CB BECMG 0920/0922 00000KT 7000',
      'NFTV 272207Z 2800/2824 20015KT 9999 FEW010 SCT017 BECMG 2804/2806 19008KT BECMG 2821/2823 18015KT',
      `${TAF} TAF EGLL 272300Z 2800/2906 24010KT 9999 SCT030`,
    ]) {
      parse(window, { metar });
      assert.equal(placeholderText(), want, metar);
      assert.deepEqual(fields(), [metar, ''], 'the fields stay as typed');
    }
    const yscb = 'YSCB 180742Z 29015G25KT CAVOK 26/00 Q1006 NOSIG RMK USE TAF FOR ARRIVALS AFTER 0830Z';
    parse(window, { metar: yscb });
    assert.equal(placeholderText(), null);
    assert.deepEqual(fields(), [yscb, '']);
  });
});

describe('a text that reports nothing is not a VFR report', () => {
  const NOTHING = 'No weather groups found in this METAR.';
  const NIL = 'This METAR is NIL: the station sent no report.';
  const cases = [
    ['HELLO WORLD', NOTHING],
    ['KJFK', NOTHING],
    ['KJFK 111251Z NIL', NIL],
    ['SVVL 272203Z AUTO NIL', NIL],
    ['EGKB 031100Z NIL=', NIL],
    ['//////// //// //', NOTHING],
    ['LKMT 031200Z AUTO /////KT //// // ////// ///// Q////', NOTHING],
    ['KHXD 031256Z AUTO RMK AO2 SLPNO PWINO', NOTHING],
    ['ABCD 111200Z AUTO NSW', NOTHING],
  ];
  for (const [metar, message] of cases) {
    test(metar, () => {
      parse(window, { metar, taf: SAMPLE_TAF, runway: '310' });
      assert.equal(placeholderText(), message);
      assert.equal(resultsShown(), false);
      // The fields keep what was typed.
      assert.equal(window.document.getElementById('metarInput').value, metar);
      assert.equal(window.parseMetar(window.normaliseReport(metar)).observed, false);
    });
  }

  test('one reporting group is enough for the cards', () => {
    for (const metar of ['XXXX 9999', 'XXXX 27005KT', 'XXXX Q1013', 'XXXX 18/14', 'XXXX SKC', 'XXXX CLR',
      'XXXX VV///', 'XXXX R27/0600', 'XXXX BKN010', 'XXXX CAVOK', 'XXXX 3SM', 'XXXX NIL 9999']) {
      parse(window, { metar });
      assert.ok(resultsShown(), metar);
    }
  });
});

describe('a text longer than any real report is not decoded', () => {
  const limits = () => [...window.eval('[METAR_MAX_LENGTH, TAF_MAX_LENGTH]')];
  // A METAR of exactly `length` characters: a real start, then cloud groups and padding.
  const metarOf = (length) => `LHBP 111200Z 27015KT 9999 ${'OVC010 '.repeat(length)}`.slice(0, length - 1).trimEnd().padEnd(length - 1, 'X') + 'Z';
  const tafOf = (length) => `${SAMPLE_TAF} ${'TEMPO 1112/1118 4000 SHRA '.repeat(length)}`.slice(0, length);

  test('limits no real report reaches: 500 characters for a METAR, 1000 for a TAF', () => {
    assert.deepEqual(limits(), [500, 1000]);
  });

  test('at the limit the cards come; one character more, a message that names the limit', () => {
    const [metarLimit, tafLimit] = limits();
    parse(window, { metar: metarOf(metarLimit), taf: tafOf(tafLimit) });
    assert.ok(resultsShown());
    assert.equal(window.normaliseReport(metarOf(metarLimit)).length, metarLimit);

    const longMetar = metarOf(metarLimit + 1);
    parse(window, { metar: longMetar, taf: SAMPLE_TAF });
    assert.equal(placeholderText(),
      'This METAR is longer than 500 characters, the most nimbra decodes; no real report is that long.');
    assert.equal(resultsShown(), false);
    assert.equal(window.document.getElementById('metarInput').value, longMetar);

    const longTaf = tafOf(tafLimit + 1);
    parse(window, { metar: SAMPLE_METAR, taf: longTaf });
    assert.equal(placeholderText(),
      'This TAF is longer than 1000 characters, the most nimbra decodes; no real forecast is that long.');
    assert.equal(window.document.getElementById('tafInput').value, longTaf);
  });

  test('the length is that of the text as decoded: pasted white space does not count', () => {
    const spaced = SAMPLE_METAR.replaceAll(' ', ' '.repeat(50));
    assert.ok(spaced.length > limits()[0]);
    parse(window, { metar: spaced, taf: `\n${'    \n'.repeat(500)}${SAMPLE_TAF}` });
    assert.ok(resultsShown());
  });

  test('megabytes end at once with the message', () => {
    const started = performance.now();
    parse(window, { metar: 'OVC001 '.repeat(150_000), taf: 'TEMPO '.repeat(200_000) });
    assert.match(placeholderText(), /^This METAR is longer than 500 characters/);
    assert.ok(performance.now() - started < 5000);
  });
});
