// Property-based fuzzing of the page's two decoders, loaded from their files and called
// directly: random group soups, damaged real reports and 100 KB texts never make them throw,
// decode the same way twice, and always give records of the documented shape, with no text
// that only a fault produces.
// The texts go in as the Parse action hands them over (normaliseReport) and also raw.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import fc from 'fast-check';
import { loadDecodersWithTafReaders } from '../decoders.mjs';
import {
  check, metarSoup, tafSoup, damagedMetar, damagedTaf, edgeTaf, longMetar, longTaf, anyMetar, anyTaf, standardMetar,
  borderMetar,
} from './arbitraries.mjs';

const decoders = loadDecodersWithTafReaders();

const BAD_TEXT = /NaN|Infinity|undefined|null|\[object/;
// "N/A": no visibility was given and the ceiling does not decide.
const CATEGORIES = ['LIFR', 'IFR', 'MVFR', 'VFR', 'N/A'];

// A present-weather group of the international code (written out here apart from the page's own).
const PRESENT_WEATHER = new RegExp('^(?:(?:[+-]|VC)?(?:MI|PR|BC|DR|BL|SH|TS|FZ)?'
  + '(?:(?:DZ|RA|SN|SG|IC|PL|GR|GS|UP)+|BR|FG|FU|VA|DU|SA|HZ|PY|PO|SQ|FC|SS|DS)|[+-]?TS|VCTS|VCSH)$');

const isWhole = (x) => Number.isSafeInteger(x);
const wholeOrNA = (x) => x === 'N/A' || isWhole(x);

// Every string inside a record, with its path.
function* strings(value, path = '') {
  if (typeof value === 'string') yield [path, value];
  else if (value && typeof value === 'object') {
    for (const [key, inner] of Object.entries(value)) yield* strings(inner, `${path}.${key}`);
  }
}

// The documented shape of a MetarData; `normalised` says the text came as Parse gives it
// (upper case), where no fault text may appear anywhere in the record.
function assertMetarRecord(record, text, normalised) {
  const where = `for ${JSON.stringify(text.slice(0, 300))}`;
  const ok = (condition, what) => assert.ok(condition, `${what} ${where}`);
  ok(typeof record.icao === 'string', 'icao is text');
  ok(/^(\d{3}|N\/A)$/.test(record.wind.dir), `wind.dir ${record.wind.dir}`);
  ok(wholeOrNA(record.wind.speed) && wholeOrNA(record.wind.gust), 'wind speed and gust');
  ok(!record.wind.variable || (record.wind.dir === '000' && /VRB/.test(text)), 'variable wind');
  ok(typeof record.observed === 'boolean', 'observed');
  ok(record.trend === undefined || typeof record.trend === 'string', 'trend');
  const { meters, miles, reported } = record.visibility;
  ok(meters === 'N/A' ? miles === 'N/A' && reported === false : isWhole(meters) && meters >= 0, `visibility.meters ${meters}`);
  ok(miles === 'N/A' || (Number.isFinite(miles) && miles >= 0), `visibility.miles ${miles}`);
  for (const { runway, distance } of record.rvr) ok(/^\d{2}[LRC]?$/.test(runway) && /^[PM]?\d{4}$/.test(distance), 'rvr entry');
  ok(wholeOrNA(record.pressure) && wholeOrNA(record.temp) && wholeOrNA(record.dewPoint), 'pressure and temperatures');
  for (const { cover, base, type } of record.clouds) {
    // A cover or base the station could not measure is null; a layer has at least one of them, or a type.
    ok((cover === null || ['FEW', 'SCT', 'BKN', 'OVC'].includes(cover)) && (base === null || (isWhole(base) && base % 100 === 0))
      && (cover !== null || base !== null || type), 'cloud layer');
    ok(type === null || type === undefined || type === 'CB' || type === 'TCU', `cloud type ${type}`);
  }
  for (const code of record.weather) ok(PRESENT_WEATHER.test(code) && code !== record.icao, `weather code ${code}`);
  ok(record.lightning === 0 || record.lightning === 50, 'lightning');
  // A rate, and none unless something falls (drizzle, rain, snow, grains, pellets, hail).
  ok(Number.isFinite(record.precipitation) && record.precipitation >= 0, `precipitation ${record.precipitation}`);
  ok(record.precipitation === 0 || record.weather.some((code) => /DZ|RA|SN|SG|IC|PL|GR|GS|UP/.test(code)),
    `precipitation ${record.precipitation} without anything falling`);
  ok([0, 5, 15].includes(record.snow_depth), 'snow depth');
  ok(typeof record.cavok === 'boolean', 'cavok');
  ok(CATEGORIES.includes(record.flight_category), `flight category ${record.flight_category}`);
  ok(record.ceiling === Infinity || (isWhole(record.ceiling) && record.ceiling >= 0), `ceiling ${record.ceiling}`);
  ok(record.remarks && typeof record.remarks === 'object', 'remarks');
  if (normalised) {
    for (const [path, value] of strings(record)) ok(!BAD_TEXT.test(value), `${path} ${JSON.stringify(value)}`);
  }
}

const TAF_FIELDS = ['type', 'time', 'wind', 'vis', 'weather', 'clouds'];
// A change group shows "Unchanged" for what it leaves as it was.
const TAF_LAYER = /^((FEW|SCT|BKN|OVC) at (0|[1-9]\d*)ft( \((CB|TCU)\))?|Obscured sky( at (0|[1-9]\d*)ft)?)$/;
// Times a piece may carry beside its texts, each a day of the month and a time.
const TAF_TIMES = ['issued', 'start', 'end'];
// What a piece may carry beside them: TX/TN, its wind shear, a cancelled forecast.
const TAF_EXTRAS = ['temperatures', 'windShear', 'cancelled'];
const DAY_TIME = '(\\d|[12]\\d|3[01])(st|nd|rd|th) \\d\\d:\\d\\dz';
const TAF_SHAPES = {
  type: /^(BASE|FROM|BECOMING|TEMPORARY|INTERMITTENT|PROBABILITY \d\d%( (BECOMING|TEMPORARY|INTERMITTENT))?)$/,
  time: new RegExp(`^(|from \\d\\d:\\d\\dz|between \\d\\d:00z and \\d\\d:00z|from ${DAY_TIME}|between ${DAY_TIME} and ${DAY_TIME}`
    + `|valid ${DAY_TIME} to ${DAY_TIME})$`),
  // Metres a second and kilometres an hour come as whole knots, which may run to four digits.
  wind: /^(N\/A|Unchanged|(\d{3}°|Variable) @ \d{2,4}kt( G\d{2,4}kt)?)$/,
  vis: /^(N\/A|Unchanged|>10km|More than 6 SM \(9\.7 km\)|\d{4}m|[PM]?(\d{1,2}|\d\/\d{1,2})SM|\d \d\/\d{1,2}SM)$/,
  weather: { test: (text) => ['N/A', 'Unchanged', 'No significant weather', 'None (CAVOK)'].includes(text)
    || text.split(', ').every((code) => PRESENT_WEATHER.test(code)) },
  clouds: { test: (text) => ['N/A', 'Unchanged', 'NSC: no significant cloud', 'SKC: sky clear', 'NCD: no cloud detected',
    'None below 5000ft (CAVOK)'].includes(text) || text.split(', ').every((layer) => TAF_LAYER.test(layer)) },
};

function assertTafList(periods, text) {
  const where = `for ${JSON.stringify(text.slice(0, 300))}`;
  assert.ok(Array.isArray(periods), `a list ${where}`);
  for (const period of periods) {
    assert.deepEqual(Object.keys(period).filter((key) => !TAF_TIMES.includes(key) && !TAF_EXTRAS.includes(key)),
      TAF_FIELDS, where);
    if (period.cancelled !== undefined) assert.equal(period.cancelled, true, where);
    if (period.windShear !== undefined) {
      assert.match(period.windShear, /^\d{3}° \d{1,3} kt at [\d,]+ ft(, \d{3}° \d{1,3} kt at [\d,]+ ft)*$/, where);
    }
    for (const { kind, degrees, at } of period.temperatures ?? []) {
      assert.ok(['max', 'min'].includes(kind) && isWhole(degrees) && isWhole(at.day) && isWhole(at.hour), where);
    }
    for (const key of TAF_TIMES.filter((name) => period[name] !== undefined)) {
      const { day, hour, minute } = period[key];
      assert.ok(isWhole(day) && day >= 1 && day <= 31 && isWhole(hour) && hour >= 0 && hour <= 24
        && isWhole(minute) && minute >= 0 && minute <= 59, `${key} ${JSON.stringify(period[key])} ${where}`);
    }
    for (const field of TAF_FIELDS) {
      assert.ok(TAF_SHAPES[field].test(period[field]), `${field} ${JSON.stringify(period[field])} ${where}`);
      assert.doesNotMatch(period[field], BAD_TEXT, `${field} ${where}`);
    }
  }
}

// Decodes `text` twice, as Parse hands it over and raw; checks both and returns nothing.
function metarProperty(text) {
  const normalised = decoders.normaliseReport(text);
  for (const [input, asParse] of [[normalised, true], [text, false]]) {
    const first = decoders.parseMetar(input);
    const second = decoders.parseMetar(input);
    assert.equal(JSON.stringify(second), JSON.stringify(first), `decoded twice differently: ${JSON.stringify(input)}`);
    assert.equal(second.ceiling, first.ceiling);
    assertMetarRecord(first, input, asParse);
  }
}

function tafProperty(text) {
  const normalised = decoders.normaliseReport(text);
  for (const input of [normalised, text]) {
    const first = decoders.parseTaf(input);
    assert.equal(JSON.stringify(decoders.parseTaf(input)), JSON.stringify(first), `decoded twice differently: ${JSON.stringify(input)}`);
    if (input === normalised) assertTafList(first, input);
    else assert.ok(Array.isArray(first));
  }
}

describe('METAR decoder', () => {
  test('group soups', () => check(fc.property(metarSoup, metarProperty), 3000));
  test('real reports, damaged', () => check(fc.property(damagedMetar, metarProperty), 3000));
  test('any text, even a TAF', () => check(fc.property(fc.oneof(anyMetar, anyTaf), metarProperty), 1500));
  test('texts of 100 KB', { timeout: 60_000 }, () => check(fc.property(longMetar, metarProperty), 25));
});

describe('TAF decoder', () => {
  test('group soups', () => check(fc.property(tafSoup, tafProperty), 3000));
  test('real forecasts, damaged', () => check(fc.property(damagedTaf, tafProperty), 2000));
  test('groups at the edges of their shapes, glued and stray', () => check(fc.property(edgeTaf, tafProperty), 1500));
  test('any text, even a METAR', () => check(fc.property(fc.oneof(anyTaf, anyMetar), tafProperty), 1500));
  test('texts of 100 KB', { timeout: 60_000 }, () => check(fc.property(longTaf, tafProperty), 25));
});

// parseTaf reads each word once, by hand where it can; parseTafByReaders runs the reader table
// as written, each pattern over the whole piece. Both must give the same periods, key order
// included, as Parse hands a text over and raw.
function sameAsReaders(text) {
  for (const input of new Set([decoders.normaliseReport(text), text])) {
    assert.equal(JSON.stringify(decoders.parseTaf(input)), JSON.stringify(decoders.parseTafByReaders(input)),
      `word pass and readers differ: ${JSON.stringify(input)}`);
  }
}

describe('TAF word pass, against the reader table', () => {
  test('groups at the edges of the shapes read by hand', () => {
    const cases = [
      // Glued groups, groups inside words, "9999" and "VV" inside other words.
      'TAF XXXX 121100Z 1212/1318 24010KTBKN030 XBKN030Y BKN010OVC020 FEW020CBSCT030TCU VV003VV/// AVV004',
      'TAF XXXX 121100Z 1212/1318 99999KT 19999 FM999999 2401000KT 24010G5KT 240100G100MPS VRB5KT VRB05G10KMH',
      // Two winds, two validities and issue times, times that are none, a validity in a change piece.
      '121100Z 321100Z 3212/1318 1212/1318 1213/1314 24010KT 33020KT TEMPO 1212/1214 121100Z 1212/1318 VRB03KT',
      'PROB30 TEMPO 1212/1214 +VCSH VCSH -SH TSRA +TS FZ SHRASN RABR BR+ -VCTS VCFZRA PROB30 1232/1214 TX15/1111Z',
      'TXM02/1112Z TN00/3224Z TN00/3124Z TX15/1111ZZ FM121230 WS020/05065KT WS020/0506KT XWS020/05065KT',
      // Statute miles: whole, fractions, the whole miles in front of a fraction, and near misses.
      'FM121200 P6SM M1/4SM 12SM 123SM 1/123SM P1/2SM 1 1/2SM BECMG 1 1/20SM TEMPO 1 12/2SM FM130000 2 1/2SMX 3',
      'TEMPO 1 1/2SM|1 1/4SM X|2 3/4SM',
      'INTER|BKN030|TEMPO 1212/12 BECMGX 1212/1214 FM12 FM1299 CAVOKX CAVOK NSW CNL NSC SKC NCD INTER PROB40',
      'PROB3 PROB30TEMPO PROB30 INTER 1212/1214 INTERX 1212 PROB30 BECMG|TEMPO 0212/0 FM1212300 FM \u0085BKN030 BKN030\u00e9',
    ];
    for (const text of cases) sameAsReaders(text);
  });
  test('edge groups, glued and stray', () => check(fc.property(edgeTaf, sameAsReaders), 3000));
  test('group soups and damaged forecasts', () => check(fc.property(fc.oneof(tafSoup, damagedTaf), sameAsReaders), 2000));
  test('any text, even a METAR', () => check(fc.property(fc.oneof(anyTaf, anyMetar), sameAsReaders), 1000));
});

// Hand-made worst cases for the patterns and loops: long runs of near-matches, and opening
// words said over and over (each token of every piece is looked up among them).
test('long runs of near-matches', { timeout: 60_000 }, () => {
  const cases = [
    `TAF ${'COR '.repeat(25_000)}`,
    `TAF ${'AMD '.repeat(12_500)}LHBP ${'TEMPO LHBP '.repeat(5_000)}`,
    `LHBP ${'RA '.repeat(33_000)}`,
    `METAR${' '.repeat(100_000)}X`,
    `X 1${'0'.repeat(100_000)}`,
    `X ${'1/'.repeat(50_000)}`,
    `X ${'R27/'.repeat(25_000)}`,
    `X ${'M01/'.repeat(25_000)}`,
    `X RMK ${'PK WND 1'.repeat(12_000)}`,
    'FM'.repeat(50_000),
    '|'.repeat(100_000),
    'BECMG '.repeat(16_000),
  ];
  for (const text of cases) {
    metarProperty(text);
    tafProperty(text);
  }
  // The station after thousands of reissue marks is still an opening word, never weather.
  const periods = decoders.parseTaf(`TAF ${'AMD '.repeat(12_500)}LHBP 9999 TEMPO LHBP -RA`);
  assert.deepEqual(JSON.parse(JSON.stringify(periods.map((period) => period.weather))), ['N/A', '-RA']);
});

// The METAR decoder reads a report made only of whole groups of the common kinds on a fast
// path of its own, and hands every other to the readers' engine: both must give the same
// record, key order included, on such reports and on the same with a word changed or glued.
describe('METAR fast path', () => {
  const engine = (text) => JSON.stringify(decoders.decodeMetar(text, false));
  const fast = (text) => JSON.stringify(decoders.decodeMetar(text, true));
  const sameRecord = (text) => assert.equal(fast(text), engine(text), JSON.stringify(text));
  // Whether the fast path reads the observation of `text` (as the decoder sets it apart).
  const readsFast = (text) => {
    const observation = decoders.metarObservation(decoders.withoutEndMarks(text), decoders.decodeMetar('', false));
    return decoders.readStandardMetar(observation, decoders.decodeMetar('', false));
  };

  test('reads as the engine does, at the border between them', () => {
    check(fc.property(fc.oneof(standardMetar, borderMetar), sameRecord), 6000);
  });

  test('the generated reports reach both paths', () => {
    const texts = fc.sample(fc.oneof(standardMetar, borderMetar), { numRuns: 2000, seed: 7 });
    const share = texts.filter(readsFast).length / texts.length;
    assert.ok(share > 0.2 && share < 0.8, `share on the fast path ${share}`);
  });

  test('a word is offered to every reader whose recogniser takes it', () => {
    const readers = decoders.METAR_READERS;
    const words = fc.sample(fc.oneof(standardMetar, borderMetar), { numRuns: 2000, seed: 11 }).flatMap((text) => text.split(' '));
    for (const word of words.filter((text) => text !== '')) {
      const first = word.charCodeAt(0);
      const last = word.charCodeAt(word.length - 1);
      const offered = first < 128 && last < 128 ? decoders.WHOLE_READERS[first * 128 + last] : [];
      readers.forEach((reader, at) => {
        if (at === 0 || !reader.whole) return;
        if (reader.whole(word, 'ZZZZ') !== null) assert.ok(offered.includes(at), `${word} not offered to ${reader.name}`);
      });
    }
  });

  // Reports as stations send them, each with the record both paths must give.
  test('real shapes', () => {
    for (const text of [
      'KJFK 121651Z 31015G25KT 10SM FEW050 SCT250 M02/M12 A3012 RMK AO2 SLP201 T10221122',
      'EGLL 121650Z AUTO 24012KT 200V280 9999 -RA BKN012 OVC020/// 08/06 Q1003 RE// //',
      'LFPG 121700Z 00000KT 0300 R27L/0550V0800U R09R/P2000N FG VV001 01/01 Q1021 R27L/290195 88CLRD70',
      'KORD 121651Z 09008KT 1/4SM R10L/1200V2000FT +SN FZFG OVC003 M05/M06 A2987',
      'UUEE 121700Z 18003MPS 6000 -SHSN BKN///CB M03/M05 Q1011 R24/2901// ///// Q////',
      'CYYZ 121700Z VRB03KT 2 1/2SM BR SKC XX/XX A3001 NIL',
    ]) sameRecord(text);
  });
});
