// Real reports read right: one table per fault that real reports showed (a trend taken for the
// present, words taken for weather, an empty report shown as VFR, winds in metres a second,
// variable winds, NDV, the forecast card's lost groups), each with reports as stations issue
// them, and the neighbours that must not change. Then the length limit of a pasted text.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { usePage, parse, findCard, SAMPLE_METAR, SAMPLE_TAF } from './load-page.mjs';

const { window } = await usePage();

// The record as plain data, with the unlimited ceiling kept apart (JSON makes it null).
function decode(text) {
  const record = window.parseMetar(text);
  return { ...JSON.parse(JSON.stringify(record)), ceiling: record.ceiling };
}
const placeholderText = () => window.document.getElementById('placeholder').textContent;
const resultsShown = () => !window.document.getElementById('msfs-section').hidden;
const row = (card, label) => card.rows.find(([name]) => name === label)?.[1];

describe('a trend is a forecast, not the present', () => {
  // [report, trend, what the observation alone gives]
  const cases = [
    ['EGPD 272220Z AUTO 19002KT 9999 BKN013 OVC028 03/03 Q0976 TEMPO BKN008', 'TEMPO BKN008',
      { ceiling: 1300, flight_category: 'MVFR', meters: 9999, weather: [] }],
    ['NZCH 221900Z AUTO 33004KT 0800 R20/0550D FG VV005 08/08 Q1025 BECMG 9999 NSW TEMPO 0500 FG',
      'BECMG 9999 NSW TEMPO 0500 FG', { ceiling: 500, flight_category: 'LIFR', meters: 800, weather: ['FG'] }],
    ['WAAA 272200Z 19005KT 150V230 9000 FEW017CB SCT018 25/25 Q1009 RERA TEMPO FM2220 TL2300 28015G25KT 3000 RA RMK CB IN APCH',
      'TEMPO FM2220 TL2300 28015G25KT 3000 RA', { ceiling: Infinity, flight_category: 'VFR', meters: 9000, weather: [] }],
    ['EGVO 272150Z 18022G35KT 9999 BKN020 BKN050 07/05 Q0980 TEMPO FEW020 RMK WHT TEMPO BLU', 'TEMPO FEW020',
      { ceiling: 2000, flight_category: 'MVFR', meters: 9999, weather: [] }],
  ];
  for (const [report, trend, want] of cases) {
    test(report, () => {
      const record = decode(report);
      assert.equal(record.trend, trend);
      assert.deepEqual(
        { ceiling: record.ceiling, flight_category: record.flight_category, meters: record.visibility.meters, weather: record.weather },
        want,
      );
    });
  }

  test('the wind and temperature of the observation stay; remarks still start at " RMK "', () => {
    const record = decode(cases[2][0]);
    assert.deepEqual([record.wind.dir, record.wind.speed, record.temp, record.pressure], ['190', 5, 25, 1009]);
    assert.equal(record.remarks.raw, 'CB IN APCH');
    assert.equal(decode(cases[3][0]).remarks.raw, 'WHT TEMPO BLU');
  });

  test('the trend word must stand alone; a report without one decodes as before', () => {
    assert.equal(decode('XXXX 111200Z 9999 NOSIGN TEMPOX BKN008').trend, undefined);
    assert.equal(decode('XXXX 111200Z 9999 NOSIGN TEMPOX BKN008').ceiling, 800);
    const withoutTrend = SAMPLE_METAR.replace(' NOSIG', '');
    const { trend, ...sample } = decode(SAMPLE_METAR);
    assert.equal(trend, 'NOSIG');
    assert.deepEqual(decode(withoutTrend), sample);
  });

  test('the pilot reads the trend as a note of the Visibility & Phenomena card, and copies it', () => {
    parse(window, { metar: cases[0][0] });
    const card = window.document.querySelectorAll('#msfs-grid > .result-card')[2];
    const note = card.querySelector('.note');
    assert.equal(note.textContent, 'Trend: TEMPO BKN008');
    assert.equal(card.lastElementChild, note);
    assert.match(findCard(window, 'Visibility & Phenomena').copyText, /\nLightning: 0%\nTrend: TEMPO BKN008$/);
    assert.deepEqual(row(findCard(window, 'Station Information'), 'Ceiling'), '1300 ft');
    // No trend, no note.
    parse(window, { metar: 'EGPD 272220Z AUTO 19002KT 9999 BKN013 OVC028 03/03 Q0976' });
    assert.equal(window.document.querySelectorAll('#msfs-grid > .result-card')[2].querySelector('.note'), null);
  });
});

describe('only present weather is weather', () => {
  // [report, weather, precipitation, snow depth, lightning]
  const cases = [
    ['KMHL 272215Z AUTO 24013G19KT 10SM CLR 06/M03 A3002 RMK AO2', [], 0, 0, 0],
    ['ETNN 180748Z 19003KT 6000 FEW007 BKN010 BKN014 10/10 Q1011 GRN WHT TEMPO YLO', [], 0, 0, 0],
    ['EDDM 272220Z AUTO 18010KT 9999 -RA FEW030 BKN047 06/05 Q1005 RERA NOSIG', ['-RA'], 0.5, 0, 0],
    ['WSSS 031230Z 17008KT 9999 FEW017CB SCT300 31/24 Q1007 RETS NOSIG', [], 0, 0, 0],
    ['RKPC 272200Z 29022G36KT 9999 -SHSN FEW015 BKN035 03/M04 Q1020 WS ALL RWY NOSIG', ['-SHSN'], 0.5, 5, 0],
    ['OPLA 272225Z 33006KT 4000 FU NSC 11/06 Q1011 NOSIG RMK QFE986 A29.88', ['FU'], 0, 0, 0],
    ['LFMN 031230Z AUTO 07004KT 9999 NCD 16/08 Q1022', [], 0, 0, 0],
    ['METAR COR LPPT 031230Z 35012KT 9999 FEW025 18/10 Q1021', [], 0, 0, 0],
    // Long real codes are read whole, with their effects.
    ['RJFU 272200Z 29013KT 9999 -SHRASN FEW006 SCT010 BKN020 02/01 Q1019', ['-SHRASN'], 0.5, 5, 0],
    ['RJCC 031200Z 30016G28KT 1500 +TSRAGR SCT008 BKN015CB 03/02 Q1001', ['+TSRAGR'], 6.0, 0, 50],
    ['MMUN 031240Z 12010KT 8SM TS VCTS VCSH SCT020CB 29/24 A2992', ['TS', 'VCTS', 'VCSH'], 0, 0, 50],
    ['VIDP 031200Z 29006KT 2500 BCFG PRFG BLDU FZDZ 28/24 Q1002', ['BCFG', 'PRFG', 'BLDU', 'FZDZ'], 1.0, 0, 0],
  ];
  for (const [report, weather, precipitation, snow, lightning] of cases) {
    test(report, () => {
      const record = decode(report);
      assert.deepEqual([record.weather, record.precipitation, record.snow_depth, record.lightning],
        [weather, precipitation, snow, lightning]);
    });
  }

  test('the Weather row shows none of the words', () => {
    parse(window, { metar: cases[1][0] });
    assert.equal(row(findCard(window, 'Visibility & Phenomena'), 'Weather'), 'None');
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

describe('winds in metres a second and kilometres an hour', () => {
  // [report, wind direction, speed, gust (kt)]
  const cases = [
    ['UUWW 272224Z 22004MPS 5000 -DZ BR BKN004 OVC023 04/04 Q1013 R24/290050 NOSIG', '220', 8, 'N/A'],
    ['UMGG 272200Z 17005G08MPS 4300 BR OVC005 05/04 Q1015 NOSIG RMK QBB160', '170', 10, 16],
    ['UTDL 262130Z 06006G10MPS 9999 SKC 22/09 Q1006 NOSIG', '060', 12, 19],
    ['UKBB 031200Z 09025KMH 8000 SCT020 15/10 Q1015', '090', 13, 'N/A'],
  ];
  for (const [metar, dir, speed, gust] of cases) {
    test(metar, () => {
      const { wind } = decode(metar);
      assert.deepEqual([wind.dir, wind.speed, wind.gust], [dir, speed, gust]);
      parse(window, { metar, runway: dir });
      assert.equal(row(findCard(window, 'Wind'), 'Speed'), `${speed} kt`);
      // A heading was entered and the wind was read: components, not the note.
      const gustRows = gust === 'N/A' ? [] : [['Gust Crosswind', '0 kt'], ['Gust Headwind', `${gust} kt`]];
      assert.deepEqual(findCard(window, 'Takeoff & Landing Data').rows,
        [['Crosswind Comp.', '0 kt'], ['Headwind Comp.', `${speed} kt`], ...gustRows]);
    });
  }

  test("the remarks' peak wind in MPS is shown in knots; in knots it is as before", () => {
    assert.equal(decode('XXXX 9999 RMK PK WND 28022MPS/1535').remarks.peak_wind, '280° @ 43kt at 15:35z');
    assert.equal(decode('XXXX 9999 RMK PK WND 28045/1535').remarks.peak_wind, '280° @ 45kt at 15:35z');
  });
});

describe('a variable wind has no direction', () => {
  test('VRB04KT on runway 180: the speed as a variable wind, no components, no arrow', () => {
    parse(window, { metar: 'KIKT 272225Z AUTO VRB04KT 10SM SCT028 BKN033 OVC050 22/12 A3011 RMK A01', runway: '180' });
    assert.deepEqual(findCard(window, 'Takeoff & Landing Data').rows, [['Wind', 'Variable, 4 kt']]);
    const rose = window.document.querySelector('#info-grid .wind-visualizer svg');
    assert.ok(rose);
    assert.equal(rose.querySelector('polygon'), null);
    assert.equal(rose.querySelectorAll('line').length, 2);
    // The simulator still gets a number.
    assert.equal(row(findCard(window, 'Wind'), 'Direction'), '000°');
  });

  test('variable winds in other units, and without a heading the note as before', () => {
    parse(window, { metar: 'UAAA 031200Z VRB01MPS 9999 SKC 05/M06 Q1030 NOSIG', runway: '050' });
    assert.deepEqual(findCard(window, 'Takeoff & Landing Data').rows, [['Wind', 'Variable, 2 kt']]);
    parse(window, { metar: 'LOWW 031220Z VRB03KT CAVOK 14/04 Q1023 NOSIG', runway: '' });
    assert.deepEqual(findCard(window, 'Takeoff & Landing Data').rows, []);
    assert.equal(window.document.querySelector('#info-grid .note').textContent, 'Enter a runway (such as 27L) or a heading (such as 270) for wind components.');
  });
});

test('"NDV" belongs to the visibility; a direction does not', () => {
  const cases = [
    ['LSZL 272220Z AUTO VRB02KT 7000NDV RA FEW005 BKN032 BKN043 03/03 Q1006 RMK', 7000],
    ['LSZB 031220Z AUTO 24004KT 6000NDV -RA FEW009 BKN025 07/05 Q1009', 6000],
    ['LSME 272220Z AUTO 16003KT 120V210 9999NDV SHRA FEW038 BKN045 BKN052 06/05 Q1003 RMK', 9999],
    ['XXXX 111200Z 27005KT 4000NE 18/14', 'N/A'],
  ];
  for (const [metar, meters] of cases) assert.equal(decode(metar).visibility.meters, meters, metar);
});

describe('the forecast card keeps what the forecast says', () => {
  const piece = (text, index) => JSON.parse(JSON.stringify(window.parseTaf(window.normaliseReport(text))[index]));
  // [forecast, piece, field, value]
  const cases = [
    ['TAF OIII 021100Z 0212/0318 15006MPS 6000 FEW030 BKN090 TEMPO 0212/0215 15009G15MPS 1000 SA/TSRA SCT030CB', 1, 'wind', '150° @ 17kt G29kt'],
    ['TIST 060435Z 0605/0624 05015G25KT P6SM VCSH BKN025 FM061200 01035G50KT 6SM -SHRA BKN030', 1, 'vis', '6SM'],
    ['TAF KBOS 031120Z 0312/0418 05012KT 3SM -RA BR OVC008\n      FM031600 06015G25KT 1 1/2SM RA BR OVC005', 1, 'vis', '1 1/2SM'],
    ['TAF KSFO 031120Z 0312/0418 28008KT M1/4SM FG VV001', 0, 'vis', 'M1/4SM'],
    ['TAF LIRF 031100Z 0312/0418 21010KT CAVOK BECMG 0400/0402 VRB03KT 6000 BR', 0, 'vis', '>10km'],
    ['TAF EGYD 261044Z 2612/2619 06012KT 9999 FEW015 SCT040 TEMPO 2612/2619 3000 -SHSN BKN015 PROB30 TEMPO 2612/2619 1000 SHSN BKN003', 2, 'type', 'PROBABILITY 30% TEMPORARY'],
    ['TAF CYQT 150759Z 1508/1520 08005KT 6SM -SHRA BR BKN025 OVC040 PROB30 1510/1512 1SM +TSRA BR BKN004 OVC025CB', 0, 'weather', '-SHRA, BR'],
    ['TAF CYQT 150759Z 1508/1520 08005KT 6SM -SHRA BR BKN025 OVC040 PROB30 1510/1512 1SM +TSRA BR BKN004 OVC025CB', 1, 'weather', '+TSRA, BR'],
    ['TAF VIDP 030500Z 0306/0412 30006KT 2500 HZ NSC BECMG 0310/0312 NSW', 1, 'weather', 'NSW: no significant weather'],
  ];
  for (const [taf, index, field, value] of cases) {
    test(`${field} ${value}: ${taf.split('\n')[0].slice(0, 60)}`, () => {
      assert.equal(piece(taf, index)[field], value);
    });
  }

  test('a probability piece is headed by its probability and time', () => {
    parse(window, { metar: SAMPLE_METAR, taf: cases[5][0] });
    const headings = [...window.document.querySelectorAll('.taf-period > h3')].map((h) => h.textContent);
    assert.deepEqual(headings, ['BASE (valid 26th 12:00z to 26th 19:00z)', 'TEMPORARY (between 26th 12:00z and 26th 19:00z)',
      'PROBABILITY 30% TEMPORARY (between 26th 12:00z and 26th 19:00z)']);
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

test('every value is one run of text between its icons: no adjacent text nodes', () => {
  parse(window, {
    metar: 'VIDP 031200Z 29006KT 2500 +TSRA BR FU PO SQ HZ DS SS VCSH FC R09/0600 R27/0800 BKN010 28/24 Q1002 TEMPO 1000 FG',
    taf: SAMPLE_TAF,
    runway: '270',
  });
  const values = window.document.querySelectorAll('#results-container .value');
  assert.ok(values.length > 30);
  for (const value of values) {
    for (let node = value.firstChild; node; node = node.nextSibling) {
      const adjacent = node.nodeType === 3 && node.nextSibling?.nodeType === 3;
      assert.ok(!adjacent, `adjacent text nodes in ${JSON.stringify(value.textContent)}`);
    }
  }
  // The text between icons stays as it was: codes without icon after a comma keep their space.
  assert.equal(row(findCard(window, 'Visibility & Phenomena'), 'Weather'),
    '\u{1F327}\uFE0F +TSRA, \u{1F32B}\uFE0F BR,  FU,  PO, \u203C\uFE0F SQ, \u{1F301} HZ,  DS,  SS, \u{1F4A8} VCSH, \u{1F32A}\uFE0F FC');
});
