// The METAR decoder of the real page: worked reports, one table per kind of group, the
// guarantee that no text makes it throw or produce a non-finite number, the order of its
// readers, and real reports that once decoded wrong (a trend taken for the present, words
// taken for weather, winds in metres a second, NDV).
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import fc from 'fast-check';
import { usePage, parse, findCard, cardElement, SAMPLE_METAR } from './load-page.mjs';
import { rowValue } from '../cards.mjs';

const { window } = await usePage();

// The record as plain data (it comes from the page's realm) with the ceiling beside it,
// since JSON turns the unlimited ceiling into null.
function decode(text) {
  const record = window.parseMetar(text);
  return { record: JSON.parse(JSON.stringify(record)), ceiling: record.ceiling };
}

const STATION = 'LHBP 111200Z';
const layer = (cover, base, type = null) => ({ cover, base, type });

describe('worked reports', () => {
  const cases = [
    [SAMPLE_METAR, 4000, {
      icao: 'LHBP',
      time: { day: 11, hour: 12, minute: 0 },
      wind: { dir: '270', speed: 15, gust: 28, variable: false },
      visibility: { meters: 9999, miles: 6.2, reported: true },
      rvr: [],
      pressure: 1008,
      temp: 18,
      dewPoint: 14,
      clouds: [layer('FEW', 1500, 'CB'), layer('SCT', 2500), layer('BKN', 4000)],
      weather: ['-SHRA'],
      lightning: 0,
      precipitation: 0.5,
      snow_depth: 0,
      cavok: false,
      remarks: {},
      flight_category: 'VFR',
      observed: true,
      skyReported: true,
      undecoded: [],
      trend: 'NOSIG',
    }],
    ['KJFK 111251Z 31012G20KT 10SM FEW050 SCT250 24/13 A3002 RMK AO2 SLP166 T02440128', Infinity, {
      icao: 'KJFK',
      time: { day: 11, hour: 12, minute: 51 },
      wind: { dir: '310', speed: 12, gust: 20, variable: false },
      visibility: { meters: 16093, miles: 10, reported: true, statute: { miles: '10', limit: '' } },
      rvr: [],
      pressure: 1017,
      pressureInches: '30.02',
      temp: 24,
      dewPoint: 13,
      clouds: [layer('FEW', 5000), layer('SCT', 25000)],
      weather: [],
      lightning: 0,
      precipitation: 0,
      snow_depth: 0,
      cavok: false,
      remarks: {
        raw: 'AO2 SLP166 T02440128',
        slp: '1016.6',
        precise_temp: '24.4',
        precise_dew: '12.8',
        station_type: 'Automated (with precip sensor)',
      },
      flight_category: 'VFR',
      observed: true,
      skyReported: true,
      undecoded: [],
    }],
    // The mist sets no limit on a visibility the report gives.
    ['EGLL 111220Z 24008KT 4000 BR BKN004 OVC010 12/11 Q1002', 400, {
      icao: 'EGLL',
      time: { day: 11, hour: 12, minute: 20 },
      wind: { dir: '240', speed: 8, gust: 'N/A', variable: false },
      visibility: { meters: 4000, miles: 4000 / 1609.34, reported: true },
      rvr: [],
      pressure: 1002,
      temp: 12,
      dewPoint: 11,
      clouds: [layer('BKN', 400), layer('OVC', 1000)],
      weather: ['BR'],
      lightning: 0,
      precipitation: 0,
      snow_depth: 0,
      cavok: false,
      remarks: {},
      flight_category: 'LIFR',
      observed: true,
      skyReported: true,
      undecoded: [],
    }],
    // The runway range keeps its unit, and its "FT" is no weather code.
    ['KORD 111251Z VRB03KT 1 1/2SM R28L/2400FT -SN BR OVC008 M05/M07 A2992', 800, {
      icao: 'KORD',
      time: { day: 11, hour: 12, minute: 51 },
      wind: { dir: '000', speed: 3, gust: 'N/A', variable: true },
      visibility: { meters: 2414, miles: 1.5, reported: true, statute: { miles: '1 1/2', limit: '' } },
      rvr: [{ runway: '28L', distance: '2400', unit: 'ft' }],
      pressure: 1013,
      pressureInches: '29.92',
      temp: -5,
      dewPoint: -7,
      clouds: [layer('OVC', 800)],
      weather: ['-SN', 'BR'],
      lightning: 0,
      precipitation: 0.5,
      snow_depth: 5,
      cavok: false,
      remarks: {},
      flight_category: 'IFR',
      observed: true,
      skyReported: true,
      undecoded: [],
    }],
  ];
  for (const [text, ceiling, want] of cases) {
    test(text, () => {
      const got = decode(text);
      assert.deepEqual(got.record, { ...want, ceiling: ceiling === Infinity ? null : ceiling });
      assert.equal(got.ceiling, ceiling);
    });
  }

  test('KORD visibility is 2414 m with the mist or without', () => {
    assert.equal(decode('KORD 111251Z 1 1/2SM -SN').record.visibility.meters, 2414);
  });
});

test('a leading METAR or SPECI, with COR, is skipped: the station follows it', () => {
  const cases = [
    ['METAR LHBP 111200Z 27015KT 9999 FEW030 18/14 Q1008', 'LHBP', []],
    ['SPECI LHBP 111215Z 27015KT 9999 -RA FEW030 18/14 Q1008', 'LHBP', ['-RA']],
    ['METAR COR LHBP 111200Z 27015KT 9999 18/14 Q1008', 'LHBP', []],
    ['SPECI COR KJFK 111251Z 31012KT 10SM BR', 'KJFK', ['BR']],
    ['METAR LHBP', 'LHBP', []],
    // Nothing follows the word: it is all there is to name the report by.
    ['METAR', 'METAR', []],
  ];
  for (const [text, icao, weather] of cases) {
    const { record } = decode(text);
    assert.deepEqual([record.icao, record.weather], [icao, weather], text);
  }
  assert.equal(decode('METAR LHBP 111200Z 27015KT 9999 18/14 Q1008').record.wind.speed, 15);
});

test('the station identifier is never a weather code', () => {
  const { record, ceiling } = decode('LHBP');
  assert.deepEqual([record.icao, record.weather, record.flight_category, ceiling], ['LHBP', [], 'N/A', Infinity]);
});

test('wind', () => {
  const cases = [
    ['27015G28KT', { dir: '270', speed: 15, gust: 28, variable: false }],
    ['VRB03KT', { dir: '000', speed: 3, gust: 'N/A', variable: true }],
    ['270100KT', { dir: '270', speed: 100, gust: 'N/A', variable: false }],
    ['270100G120KT', { dir: '270', speed: 100, gust: 120, variable: false }],
    ['00000KT', { dir: '000', speed: 0, gust: 'N/A', variable: false }],
    // Metres a second and kilometres an hour, in whole knots, halves up.
    ['27008MPS', { dir: '270', speed: 16, gust: 'N/A', variable: false }],
    ['17005G08MPS', { dir: '170', speed: 10, gust: 16, variable: false }],
    ['VRB01MPS', { dir: '000', speed: 2, gust: 'N/A', variable: true }],
    ['09030KMH', { dir: '090', speed: 16, gust: 'N/A', variable: false }],
    ['090100G120KMH', { dir: '090', speed: 54, gust: 65, variable: false }],
    ['9999', { dir: 'N/A', speed: 'N/A', gust: 'N/A', variable: false }],
  ];
  for (const [group, want] of cases) {
    assert.deepEqual(decode(`${STATION} ${group}`).record.wind, want, group);
  }
});

test('visibility in statute miles and metres', () => {
  const notRead = ['N/A', 'N/A'];
  const cases = [
    ['1/2SM', [805, 0.5]],
    ['1/16SM', [101, 0.0625]],
    ['1 3/16SM', [1911, 1.1875]],
    ['1 1/2SM', [2414, 1.5]],
    ['2 1/2SM', [4023, 2.5]],
    ['M1/4SM', [402, 0.25]],
    ['P6SM', [9656, 6]],
    ['10SM', [16093, 10]],
    ['25SM', [40234, 25]],
    ['999SM', [1607731, 999]],
    ['0800', [800, 800 / 1609.34]],
    ['9999', [9999, 6.2]],
    ['4000NE', notRead],
    ['9999NDV', [9999, 6.2]],
    ['7000NDV', [7000, 7000 / 1609.34]],
    ['0800NDV', [800, 800 / 1609.34]],
    ['11/2SM', notRead],
    // No finite visibility: the group is passed over, and a metres group still counts.
    ['1/0SM', notRead],
    ['0/0SM', notRead],
    ['1/0SM 3000', [3000, 3000 / 1609.34]],
    // Too large to mean anything.
    ['1000SM', notRead],
    ['99999999999999999999999SM', notRead],
    // A trend's visibility is a forecast, not the present.
    ['6000 BECMG 9999', [6000, 6000 / 1609.34]],
    ['6000 TEMPO 2SM', [6000, 6000 / 1609.34]],
    ['6000 2SM', [3219, 2]],
  ];
  for (const [group, want] of cases) {
    const { visibility } = decode(`${STATION} ${group}`).record;
    assert.deepEqual([visibility.meters, visibility.miles], want, group);
  }
});

test('CAVOK: ten kilometres whatever was read, no layer, VFR even in mist', () => {
  const cases = [
    ['27005KT CAVOK 18/14', [9999, 6.2], 'VFR'],
    ['CAVOK 0800', [9999, 6.2], 'VFR'],
    ['CAVOK BR', [9999, 6.2], 'VFR'],
    ['CAVOK OVC002', [9999, 6.2], 'VFR'],
  ];
  for (const [groups, visibility, category] of cases) {
    const { record } = decode(`${STATION} ${groups}`);
    assert.equal(record.cavok, true, groups);
    assert.deepEqual([record.visibility.meters, record.visibility.miles], visibility, groups);
    assert.equal(record.flight_category, category, groups);
    assert.ok(!record.weather.includes('CAVOK'), groups);
  }
  assert.deepEqual(decode(`${STATION} CAVOK 18/14`).record.clouds, []);
});

test('runway visual range: every group, whole, with its unit', () => {
  const cases = [
    ['R27L/1200U R09/P2000D R27/M0050N', [
      { runway: '27L', distance: '1200', unit: 'm', tendency: 'U' },
      { runway: '09', distance: 'P2000', unit: 'm', tendency: 'D' },
      { runway: '27', distance: 'M0050', unit: 'm', tendency: 'N' },
    ]],
    ['R28L/2400FT', [{ runway: '28L', distance: '2400', unit: 'ft' }]],
    ['R27L/0600V1000FT', [{ runway: '27L', distance: '0600', unit: 'ft', upper: '1000' }]],
    ['R01/P6000FT/U', [{ runway: '01', distance: 'P6000', unit: 'ft', tendency: 'U' }]],
    ['R06/0900V1900U R35L/P1500N', [
      { runway: '06', distance: '0900', unit: 'm', upper: '1900', tendency: 'U' },
      { runway: '35L', distance: 'P1500', unit: 'm', tendency: 'N' },
    ]],
    ['R27/0600VP1500FT/D', [{ runway: '27', distance: '0600', unit: 'ft', upper: 'P1500', tendency: 'D' }]],
    ['R24/290050', []],
    ['R09/////', []],
  ];
  for (const [groups, rvr] of cases) {
    const { record } = decode(`${STATION} ${groups} 15/10`);
    assert.deepEqual(record.rvr, rvr, groups);
    assert.deepEqual(record.weather, [], groups);
    assert.deepEqual([record.temp, record.dewPoint], [15, 10], groups);
  }
});

test('pressure', () => {
  const cases = [
    ['Q1008', 1008],
    ['A2992', 1013],
    ['A3002', 1017],
    ['A2950', 999],
    ['A3002 Q1016', 1017],
    ['Q1016 A3002', 1016],
    ['18/14', 'N/A'],
  ];
  for (const [groups, pressure] of cases) {
    assert.equal(decode(`${STATION} ${groups}`).record.pressure, pressure, groups);
  }
});

test('temperature and dew point', () => {
  const cases = [
    ['18/14', [18, 14]],
    ['M05/M07', [-5, -7]],
    ['02/M01', [2, -1]],
    ['18/', [18, 'N/A']],
    ['M00/M00', [0, 0]],
    ['BKN040/// 18/14', [18, 14]],
    ['R24/290050 15/10', [15, 10]],
    ['9999', ['N/A', 'N/A']],
  ];
  for (const [groups, want] of cases) {
    const { record } = decode(`${STATION} ${groups}`);
    assert.deepEqual([record.temp, record.dewPoint], want, groups);
    // M00 is a plain zero, not a negative one that could show as "-0".
    if (groups === 'M00/M00') assert.ok(Object.is(window.parseMetar(`${STATION} ${groups}`).temp, 0));
  }
});

test('ceiling and flight category from cloud layers and vertical visibility', () => {
  const cases = [
    ['OVC004', 400, 'LIFR'],
    ['BKN005', 500, 'IFR'],
    ['BKN010', 1000, 'MVFR'],
    ['BKN030', 3000, 'MVFR'],
    ['BKN031', 3100, 'VFR'],
    ['FEW005 SCT008', Infinity, 'VFR'],
    ['BKN040///', 4000, 'VFR'],
    ['SCT010 BKN025 OVC008', 800, 'IFR'],
    ['FEW020 TEMPO BKN008', Infinity, 'VFR'],
    ['VV001', 100, 'LIFR'],
    ['VV008', 800, 'IFR'],
    ['VV030', 3000, 'MVFR'],
    ['OVC003 VV005', 300, 'LIFR'],
    // Not observed: no ceiling, and 9999 alone gives no category.
    ['VV///', Infinity, 'N/A'],
  ];
  for (const [groups, ceiling, category] of cases) {
    const got = decode(`${STATION} 9999 ${groups}`);
    assert.deepEqual([got.ceiling, got.record.flight_category], [ceiling, category], groups);
    assert.deepEqual(got.record.weather, [], groups);
  }
  assert.deepEqual(decode(`${STATION} 9999 VV002`).record.clouds, [{ ...layer('OVC', 200), obscured: true }]);
  assert.deepEqual(decode(`${STATION} 9999 BKN040///`).record.clouds, [layer('BKN', 4000)]);
});

test('flight category from visibility alone', () => {
  const cases = [
    // Metres by the usual equivalents: 1600 m is 1 SM, 4800 m 3 SM, 8000 m 5 SM.
    ['1500', 'LIFR'], ['1600', 'IFR'],
    ['4700', 'IFR'], ['4800', 'MVFR'],
    ['8000', 'MVFR'], ['8001', 'VFR'],
    ['M1/4SM', 'LIFR'], ['1SM', 'IFR'], ['3SM', 'MVFR'], ['5SM', 'MVFR'], ['P6SM', 'VFR'],
    // No visibility given: no category, unless the ceiling alone makes it MVFR or worse.
    ['', 'N/A'], ['////', 'N/A'], ['FG', 'N/A'], ['BKN008', 'IFR'], ['OVC004', 'LIFR'], ['BKN030', 'MVFR'],
    ['BKN031', 'N/A'],
  ];
  for (const [group, category] of cases) {
    // Each with a clear sky, so only the visibility is in question.
    const sky = /BKN|OVC/.test(group) ? group : `${group} CLR`;
    assert.equal(decode(`${STATION} ${sky}`).record.flight_category, category, group);
  }
});

test('weather codes and their simulator effects', () => {
  // [groups, weather, precipitation, snow_depth, lightning]
  const cases = [
    ['+TSRA', ['+TSRA'], 6.0, 0, 50],
    ['TSRAGR', ['TSRAGR'], 5.0, 0, 50],
    ['+TSRAGR', ['+TSRAGR'], 6.0, 0, 50],
    ['-SHRASN', ['-SHRASN'], 0.5, 5, 0],
    ['-RA', ['-RA'], 0.5, 0, 0],
    ['+RA', ['+RA'], 6.0, 0, 0],
    ['-DZ', ['-DZ'], 0.3, 0, 0],
    ['+DZ', ['+DZ'], 2.5, 0, 0],
    ['-FZDZ', ['-FZDZ'], 0.3, 0, 0],
    ['-SHRA', ['-SHRA'], 0.5, 0, 0],
    ['SHRA', ['SHRA'], 4.0, 0, 0],
    ['+SHRA', ['+SHRA'], 8.0, 0, 0],
    ['-SN', ['-SN'], 0.5, 5, 0],
    ['+SN', ['+SN'], 4.0, 15, 0],
    ['+SHSN', ['+SHSN'], 4.0, 15, 0],
    // Blowing snow lies on the ground and does not fall; showers nearby fall elsewhere.
    ['BLSN', ['BLSN'], 0, 5, 0],
    ['DRSN', ['DRSN'], 0, 5, 0],
    ['VCSH', ['VCSH'], 0, 0, 0],
    ['GR', ['GR'], 5.0, 0, 0],
    ['GS', ['GS'], 3.0, 0, 0],
    ['-GS SG PL', ['-GS', 'SG', 'PL'], 3.0, 0, 0],
    ['TSGR', ['TSGR'], 5.0, 0, 50],
    ['-TSGR', ['-TSGR'], 5.0, 0, 50],
    ['+TSGR', ['+TSGR'], 5.0, 0, 50],
    ['VCTS', ['VCTS'], 0, 0, 50],
    // A thunderstorm with its intensity and no precipitation.
    ['6000 -TS FEW026CB', ['-TS'], 0, 0, 50],
    ['3000 +TS BKN020CB', ['+TS'], 0, 0, 50],
    ['+SN -RA', ['+SN', '-RA'], 4.0, 15, 0],
    ['RERA RETS', [], 0, 0, 0],
    ['AUTO NSC NSW', [], 0, 0, 0],
    ['WS R27 ALL RWY', [], 0, 0, 0],
    ['NOSIG', [], 0, 0, 0],
    ['-RA BECMG SHRA', ['-RA'], 0.5, 0, 0],
    ['//// FEW/// ////// R09/////', [], 0, 0, 0],
  ];
  for (const [groups, weather, precipitation, snow, lightning] of cases) {
    const { record } = decode(`${STATION} ${groups}`);
    assert.deepEqual(
      [record.weather, record.precipitation, record.snow_depth, record.lightning],
      [weather, precipitation, snow, lightning],
      groups,
    );
    for (const code of weather) assert.ok(!record.undecoded.includes(code), `${code} is also left undecoded`);
  }
});

test('obscurations limit to 2000 m only a visibility the report did not give', () => {
  const LIMIT = [2000, 2000 / 1609.34, false];
  const cases = [
    ['0800 FG', [800, 800 / 1609.34, true]],
    ['9999 HZ', [9999, 6.2, true]],
    ['5000 FU', [5000, 5000 / 1609.34, true]],
    ['3SM BR', [4828, 3, true]],
    ['FG', LIMIT],
    ['//// FZFG', LIMIT],
    ['-RA BR', LIMIT],
    // Not over the whole airport: no limit.
    ['VCFG', ['N/A', 'N/A', false]],
    ['MIFG BCFG PRFG', ['N/A', 'N/A', false]],
    ['', ['N/A', 'N/A', false]],
  ];
  for (const [groups, want] of cases) {
    const { visibility } = decode(`${STATION} ${groups}`).record;
    assert.deepEqual([visibility.meters, visibility.miles, visibility.reported], want, groups);
  }
});

test('remarks are split at the first " RMK "', () => {
  const base = `${STATION} 27015KT 9999 18/14 Q1008`;
  const cases = [
    [`${base} RMK AO2 RMK X`, 'AO2 RMK X', []],
    [`${base} RMK`, undefined, []],
    [base, undefined, []],
    // A remarks group is not read as part of the observation.
    [`${STATION} 27015KT 9999 Q1008 RMK 18/14 BR`, '18/14 BR', []],
  ];
  for (const [text, raw, weather] of cases) {
    const { record } = decode(text);
    assert.equal(record.remarks.raw, raw, text);
    assert.deepEqual(record.weather, weather, text);
    if (raw === undefined) assert.deepEqual(record.remarks, {}, text);
  }
  assert.equal(decode(`${STATION} 27015KT 9999 Q1008 RMK 18/14`).record.temp, 'N/A');
});

describe('no text breaks the decoder', () => {
  const CATEGORIES = ['LIFR', 'IFR', 'MVFR', 'VFR'];

  // Every number finite (the ceiling may be unlimited), a category or "N/A", never the station as weather.
  function assertSound(text) {
    let record;
    assert.doesNotThrow(() => { record = window.parseMetar(text); }, text);
    const walk = (value, path) => {
      if (typeof value === 'number') {
        const ok = path === 'ceiling' ? !Number.isNaN(value) && value !== -Infinity : Number.isFinite(value);
        assert.ok(ok, `${path} is ${value} for ${JSON.stringify(text.slice(0, 80))}`);
      } else if (value && typeof value === 'object') {
        for (const key of Object.keys(value)) walk(value[key], path ? `${path}.${key}` : key);
      }
    };
    walk(record, '');
    assert.ok([...CATEGORIES, 'N/A'].includes(record.flight_category), text);
    assert.ok(!record.weather.includes(record.icao), text);
  }

  test('hostile and malformed reports', () => {
    const cases = [
      '', ' ', '  ', '/', 'RMK', ' RMK ', 'X RMK ', 'METAR', 'METAR COR', 'SPECI  COR  ',
      '1/0SM', '0/0SM', '9 9/0SM', `${'9'.repeat(400)}SM`, 'P99999999999999999999999SM',
      'VRB999G999KT', 'A9999 Q9999', 'M99/M99', 'R99C/P9999FT', 'VV999', 'VV/// VV',
      '<script>&amp;', '\t\n', 'LHBP\t111200Z  27015KT   9999',
      'A'.repeat(100000), `${'9'.repeat(50000)} ${'9'.repeat(50000)}`,
      'R27L/1200 '.repeat(5000), 'OVC001 '.repeat(5000), ' 1/'.repeat(20000),
    ];
    for (const text of cases) assertSound(text);
  });

  test('random reports built from METAR fragments', () => {
    const fragment = fc.oneof(
      fc.constantFrom(
        'METAR', 'SPECI', 'COR', 'LHBP', 'KJFK', '111200Z', 'AUTO', '27015G28KT', 'VRB03KT', '270100KT',
        '9999', '0800', '4000NE', 'CAVOK', '1', '1/2SM', '1/0SM', 'M1/4SM', 'P6SM', '10SM', '99999SM',
        'R27L/1200U', 'R28L/2400FT', 'R24/290050', 'R09/////', 'Q1008', 'A2992', '18/14', 'M05/M07',
        '18/', 'FEW015CB', 'BKN040///', 'OVC008', 'VV001', 'VV///', '-SHRA', '+TSRA', 'BR', 'HZ',
        'NOSIG', 'TEMPO', 'BECMG', 'RMK', 'AO2', 'SLP982', 'T10521083', 'PK WND 28045/1535', 'P0012',
      ),
      fc.stringMatching(/^[0-9A-Z\/+\- ]{0,12}$/),
    );
    fc.assert(
      fc.property(fc.array(fragment, { maxLength: 25 }), fc.constantFrom(' ', '', '  '), (parts, sep) => {
        assertSound(parts.join(sep));
      }),
      { numRuns: 2000 },
    );
  });
});

// The METAR readers run in a fixed order over what the earlier ones left: these reports decode
// as they do only because of that order, so a reordered table fails here.
describe('the readers in their order', () => {
  const readGroups = (groups) => window.parseMetar(`${STATION} ${groups}`);

  test('one visibility: ten kilometres, then miles, then metres, wherever each stands', () => {
    const cases = [
      ['6000 9999', [9999, 6.2]],
      ['1/2SM 9999', [9999, 6.2]],
      ['9999 0800', [9999, 6.2]],
      ['4000 3SM', [4828, 3]],
      ['3SM 4000', [4828, 3]],
      ['3SM 1/2SM', [805, 0.5]],
      // The whole miles belong to the fraction; the lone "1" is no whole-mile group.
      ['1 1/2SM 3SM', [2414, 1.5]],
      ['27005KT 0800 1200', [800, 800 / 1609.34]],
      // A remark's figure is no visibility.
      ['6000 RMK 9999', [6000, 6000 / 1609.34]],
    ];
    for (const [groups, want] of cases) {
      const { visibility } = readGroups(groups);
      assert.deepEqual([visibility.meters, visibility.miles], want, groups);
    }
  });

  test('what a reader takes is gone for the readers after it', () => {
    // The runway range takes its whole word, so its unit and tendency are no weather codes.
    const rvr = readGroups('9999 R27L/2400FT R09/0600U -RA 18/14 Q1008');
    assert.deepEqual([rvr.rvr.length, [...rvr.weather]], [2, ['-RA']]);
    // The cloud group takes "BKN040" and leaves "///"; the temperature must begin a word.
    const clouds = readGroups('9999 BKN040/// 18/14 Q1008');
    assert.deepEqual([clouds.clouds.length, clouds.temp, clouds.dewPoint], [1, 18, 14]);
    // The first pressure group by place is read, the other is left over.
    assert.equal(readGroups('9999 A3002 Q1016').pressure, 1017);
    // Layers and vertical visibility both lower the ceiling, in either order.
    assert.equal(readGroups('9999 VV005 OVC010').ceiling, 500);
    assert.equal(readGroups('9999 OVC010 VV005').ceiling, 500);
  });

  test('the weather is what the readers left, and never the station word', () => {
    const cases = [
      ['9999 FG', []],
      ['9999 BR FG', ['BR']],
      ['9999 VV/// CLR NSC -SN', ['-SN']],
    ];
    for (const [groups, want] of cases) {
      assert.deepEqual([...window.parseMetar(`FG 111200Z ${groups}`).weather], want, groups);
    }
  });
});

// The record as plain data with its ceiling in place (JSON makes the unlimited ceiling null).
function plainRecord(text) {
  const { record, ceiling } = decode(text);
  return { ...record, ceiling };
}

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
      const record = plainRecord(report);
      assert.equal(record.trend, trend);
      assert.deepEqual(
        { ceiling: record.ceiling, flight_category: record.flight_category, meters: record.visibility.meters, weather: record.weather },
        want,
      );
    });
  }

  test('the wind and temperature of the observation stay; remarks still start at " RMK "', () => {
    const record = plainRecord(cases[2][0]);
    assert.deepEqual([record.wind.dir, record.wind.speed, record.temp, record.pressure], ['190', 5, 25, 1009]);
    assert.equal(record.remarks.raw, 'CB IN APCH');
    assert.equal(plainRecord(cases[3][0]).remarks.raw, 'WHT TEMPO BLU');
  });

  test('the trend word must stand alone; taking the trend off a report changes nothing else it decodes to', () => {
    assert.equal(plainRecord('XXXX 111200Z 9999 NOSIGN TEMPOX BKN008').trend, undefined);
    assert.equal(plainRecord('XXXX 111200Z 9999 NOSIGN TEMPOX BKN008').ceiling, 800);
    const withoutTrend = SAMPLE_METAR.replace(' NOSIG', '');
    const { trend, ...sample } = plainRecord(SAMPLE_METAR);
    assert.equal(trend, 'NOSIG');
    assert.deepEqual(plainRecord(withoutTrend), sample);
  });

  test('the pilot reads the trend as a note of the Visibility & Phenomena card, and copies it', () => {
    parse(window, { metar: cases[0][0] });
    const card = cardElement(window, 'Visibility & Phenomena');
    const note = card.querySelector('.note');
    assert.equal(note.textContent, 'Trend: TEMPO BKN008');
    assert.equal(card.lastElementChild, note);
    assert.match(findCard(window, 'Visibility & Phenomena').copyText, /\nLightning: 0%\nTrend: TEMPO BKN008$/);
    assert.deepEqual(rowValue(findCard(window, 'Station Information'), 'Ceiling'), '1300 ft');
    // No trend, no note.
    parse(window, { metar: 'EGPD 272220Z AUTO 19002KT 9999 BKN013 OVC028 03/03 Q0976' });
    assert.equal(cardElement(window, 'Visibility & Phenomena').querySelector('.note'), null);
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
      const record = plainRecord(report);
      assert.deepEqual([record.weather, record.precipitation, record.snow_depth, record.lightning],
        [weather, precipitation, snow, lightning]);
    });
  }

  test('the Weather row shows none of the words', () => {
    parse(window, { metar: cases[1][0] });
    assert.equal(rowValue(findCard(window, 'Visibility & Phenomena'), 'Weather'), 'None');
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
      const { wind } = plainRecord(metar);
      assert.deepEqual([wind.dir, wind.speed, wind.gust], [dir, speed, gust]);
      parse(window, { metar, runway: dir });
      assert.equal(rowValue(findCard(window, 'Wind'), 'Speed'), `${speed} kt`);
      // A heading was entered and the wind was read: components, not the note.
      const gustRows = gust === 'N/A' ? [] : [['Gust Crosswind', '0 kt'], ['Gust Headwind', `${gust} kt`]];
      // The runway state rows of UUWW are another table's.
      const windRows = findCard(window, 'Takeoff & Landing Data').rows.filter(([label]) => !label.startsWith('Runway State'));
      assert.deepEqual(windRows, [['Crosswind Comp.', '0 kt'], ['Headwind Comp.', `${speed} kt`], ...gustRows]);
    });
  }

  test("the remarks' peak wind in MPS is shown in knots, and in knots as reported", () => {
    assert.equal(plainRecord('XXXX 9999 RMK PK WND 28022MPS/1535').remarks.peak_wind, '280° @ 43kt at 15:35z');
    assert.equal(plainRecord('XXXX 9999 RMK PK WND 28045/1535').remarks.peak_wind, '280° @ 45kt at 15:35z');
  });
});

test('"NDV" belongs to the visibility; a direction does not', () => {
  const cases = [
    ['LSZL 272220Z AUTO VRB02KT 7000NDV RA FEW005 BKN032 BKN043 03/03 Q1006 RMK', 7000],
    ['LSZB 031220Z AUTO 24004KT 6000NDV -RA FEW009 BKN025 07/05 Q1009', 6000],
    ['LSME 272220Z AUTO 16003KT 120V210 9999NDV SHRA FEW038 BKN045 BKN052 06/05 Q1003 RMK', 9999],
    ['XXXX 111200Z 27005KT 4000NE 18/14', 'N/A'],
  ];
  for (const [metar, meters] of cases) assert.equal(plainRecord(metar).visibility.meters, meters, metar);
});
