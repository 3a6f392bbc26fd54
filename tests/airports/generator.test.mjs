// The table generator on a small fixture of source rows, read back through the page's
// own look-up (src/airports.js), as the page will read the real table.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { buildTable, tableScript, parseCsv, surfaceWord, designator } from '../../tools/airports/generate.mjs';
import { loadScripts, runScript } from './scripts.mjs';

const RUNWAY_COLUMNS = ['id', 'airport_ref', 'airport_ident', 'length_ft', 'width_ft', 'surface', 'lighted', 'closed',
  'le_ident', 'le_latitude_deg', 'le_longitude_deg', 'le_elevation_ft', 'le_heading_degT', 'le_displaced_threshold_ft',
  'he_ident', 'he_latitude_deg', 'he_longitude_deg', 'he_elevation_ft', 'he_heading_degT', 'he_displaced_threshold_ft'];

// One source row: the fields given, the rest blank.
function runwayRow(fields) {
  return RUNWAY_COLUMNS.map((name) => {
    const value = fields[name];
    if (value === undefined || value === null) return '';
    return typeof value === 'string' ? `"${value.replace(/"/g, '""')}"` : String(value);
  }).join(',');
}

let nextId = 1;
const runway = (ref, ident, fields) => runwayRow({ id: nextId++, airport_ref: ref, airport_ident: ident, closed: 0, lighted: 0, ...fields });

const RUNWAYS = [
  // An airport with its own record: two runways, one closed, one listed twice.
  runway(10, 'EGXX', { le_ident: '09', he_ident: '27', le_heading_degT: 88.5, he_heading_degT: 268.5, length_ft: 9000, width_ft: 150,
    surface: 'ASPH-G', lighted: 1, le_elevation_ft: 300, he_elevation_ft: 320 }),
  runway(10, 'EGXX', { le_ident: '09', he_ident: '27', le_heading_degT: 88.5, he_heading_degT: 268.5, length_ft: 9000 }),
  runway(10, 'EGXX', { le_ident: '04', he_ident: '22', closed: 1, length_ft: 4000 }),
  // No record: position from the runway ends, elevation from the highest threshold;
  // headings from the ends' positions; a one-digit designator.
  runway(20, 'LZZZ', { le_ident: '9', he_ident: '27', le_latitude_deg: 48.0, le_longitude_deg: 17.0, he_latitude_deg: 48.0,
    he_longitude_deg: 17.03, le_elevation_ft: 400, he_elevation_ft: 412, length_ft: 7300, surface: 'Grass' }),
  // Only one end's heading; the other end is turned round. A water lane: 18W/36W.
  runway(30, 'CWAT', { le_ident: '18W', he_ident: '36W', le_heading_degT: 175, surface: 'WATER' }),
  // Ends that disagree (far from 180 apart) and a heading out of range: not believed.
  runway(30, 'CWAT', { le_ident: 'N', he_ident: 'S', le_heading_degT: 10, he_heading_degT: 100, surface: 'TURF' }),
  runway(30, 'CWAT', { le_ident: 'NE', he_ident: 'SW', le_heading_degT: 400, surface: 'xyz' }),
  // A helipad: one end, no heading for the blank one.
  runway(40, 'KHEL', { le_ident: 'H1', le_heading_degT: 120, length_ft: 60, width_ft: 60, surface: 'CONC' }),
  // Only closed runways: no airport.
  runway(50, 'EDCL', { le_ident: '07', he_ident: '25', closed: 1 }),
  // Identifiers that are no station code, one of them with a record that gives one.
  runway(60, '00AK', { le_ident: '01', he_ident: '19' }),
  runway(70, 'US-0070', { le_ident: '01', he_ident: '19' }),
  runway(80, 'XX-0080', { le_ident: '03', he_ident: '21', length_ft: 5000 }),
  // Two airports under one code: the one whose identifier it is wins over a GPS code.
  runway(90, 'XX-0090', { le_ident: '05', he_ident: '23' }),
  runway(91, 'KDUP', { le_ident: '12', he_ident: '30', length_ft: 3000 }),
  // US codes with digits; a text with the table's separators in it; implausible numbers.
  runway(100, 'K1V4', { le_ident: '17', he_ident: '35', surface: 'Red;\tclay', length_ft: -5, width_ft: 'abc',
    le_elevation_ft: 99999, he_elevation_ft: 700 }),
  // Across the antimeridian.
  runway(110, 'NFXX', { le_ident: '09', he_ident: '27', le_latitude_deg: -17.0, le_longitude_deg: 179.99, he_latitude_deg: -17.0,
    he_longitude_deg: -179.99 }),
];
const RUNWAYS_CSV = `${RUNWAY_COLUMNS.map((name) => `"${name}"`).join(',')}\n${RUNWAYS.join('\n')}\n`;

const COUNTRIES_CSV = `"id","code","name","continent","wikipedia_link","keywords"
1,"GB","United Kingdom","EU","",""
2,"XX","Somewhere, ""Quoted""","EU","",""
3,"US","United States","NA","",""
4,"SK","Slovakia","EU","",""
`;

const AIRPORTS_JSON = JSON.stringify([
  { id: '10', ident: 'EGXX', name: 'Example\tField; North', latitude_deg: '51.5', longitude_deg: '-1.25', elevation_ft: '310',
    iso_country: 'GB', municipality: 'Exampleton', gps_code: 'EGXX' },
  { id: '80', ident: 'XX-0080', name: 'Coded By GPS', latitude_deg: '10', longitude_deg: '20', elevation_ft: '',
    iso_country: 'XX', municipality: '', gps_code: 'XXGP' },
  { id: '90', ident: 'XX-0090', name: 'Claims KDUP', latitude_deg: '1', longitude_deg: '2', elevation_ft: '3',
    iso_country: 'XX', municipality: '', gps_code: 'KDUP' },
  { id: '999', ident: 'ZZZZ', name: 'No Runways', latitude_deg: '1', longitude_deg: '2', elevation_ft: '3', iso_country: 'XX' },
  // Three airports under LZ, all in one country: the country of LZZZ, which has no record.
  ...['LZIB', 'LZKZ', 'LZTT'].map((ident, i) => ({ id: String(300 + i), ident, name: ident, iso_country: 'SK' })),
  // Three under CW in two countries: no country for CWAT.
  ...[['CWAA', 'CA'], ['CWAB', 'CA'], ['CWAC', 'US']].map(([ident, country], i) => ({ id: String(310 + i), ident, name: ident, iso_country: country })),
  // Codes with digits give no country: K1V4 has none.
  ...['K1AA', 'K1AB', 'K1AC'].map((ident, i) => ({ id: String(320 + i), ident, name: ident, iso_country: 'US' })),
]);

const built = buildTable({ runwaysCsv: RUNWAYS_CSV, countriesCsv: COUNTRIES_CSV, airportsJson: AIRPORTS_JSON });
const realm = runScript(loadScripts('airports.js'), tableScript(built.text, 'the fixture'));
const plain = (value) => JSON.parse(JSON.stringify(value));
const find = (code) => plain(realm.findAirport(code));
const end = (designatorText, headingTrue = null, thresholdElevationFt = null) => ({ designator: designatorText, headingTrue, thresholdElevationFt });

test('the table holds every airport with a station code and an open runway, and nothing else', () => {
  const codes = built.text.split('\n').filter((line) => /^[A-Z0-9]{4}\t/.test(line)).map((line) => line.slice(0, 4));
  assert.deepEqual(codes, ['CWAT', 'EGXX', 'K1V4', 'KDUP', 'KHEL', 'LZZZ', 'NFXX', 'XXGP']);
  assert.equal(realm.airportTableLoaded(), true);
  for (const absent of ['EDCL', '00AK', 'US-0070', 'ZZZZ', 'XX-0080']) assert.equal(realm.findAirport(absent), null, absent);
});

test('an airport with a record: its name, place, country, position and elevation; open runways once each', () => {
  assert.deepEqual(find('EGXX'), {
    code: 'EGXX', name: 'Example Field North', place: 'Exampleton', country: 'United Kingdom', countryCode: 'GB',
    countrySource: 'airport', lat: 51.5, lon: -1.25, positionSource: 'airport', elevationFt: 310, elevationSource: 'airport',
    runways: [{ ends: [end('09', 88.5, 300), end('27', 268.5, 320)], lengthFt: 9000, widthFt: 150, surface: 'asphalt', lighted: true }],
  });
  assert.deepEqual(find('XXGP'), {
    code: 'XXGP', name: 'Coded By GPS', place: null, country: 'Somewhere "Quoted"', countryCode: 'XX',
    countrySource: 'airport', lat: 10, lon: 20, positionSource: 'airport', elevationFt: null, elevationSource: null,
    runways: [{ ends: [end('03'), end('21')], lengthFt: 5000, widthFt: null, surface: null, lighted: false }],
  });
});

test('an airport without a record: position from the runway ends, elevation from the highest threshold, country from its code', () => {
  const airport = find('LZZZ');
  assert.deepEqual({ ...airport, runways: undefined }, {
    code: 'LZZZ', name: null, place: null, country: 'Slovakia', countryCode: 'SK', countrySource: 'code',
    lat: 48, lon: 17.015, positionSource: 'runway', elevationFt: 412, elevationSource: 'runway', runways: undefined,
  });
  const [lowEnd, highEnd] = airport.runways[0].ends;
  assert.equal(lowEnd.designator, '09');
  assert.ok(Math.abs(lowEnd.headingTrue - 90) < 0.2, `bearing east along the parallel: ${lowEnd.headingTrue}`);
  assert.ok(Math.abs(highEnd.headingTrue - 270) < 0.2, `${highEnd.headingTrue}`);
  assert.equal(airport.runways[0].surface, 'grass');

  const pacific = find('NFXX');
  assert.equal(pacific.lat, -17);
  assert.equal(Math.abs(pacific.lon), 180, 'the middle of ends either side of the antimeridian is on it');
});

test('headings: one end turned round, disagreeing or impossible ends dropped, a helipad keeps one', () => {
  const water = find('CWAT');
  assert.deepEqual(water.runways.map((r) => r.ends), [
    [end('18W', 175), end('36W', 355)],
    [end('N'), end('S')],
    [end('NE'), end('SW')],
  ]);
  assert.deepEqual(water.runways.map((r) => r.surface), ['water', 'grass', 'xyz']);
  assert.deepEqual([water.countryCode, water.countrySource], [null, null], 'the CW airports are in two countries');
  assert.deepEqual(find('KHEL').runways, [{ ends: [end('H1', 120), end('')], lengthFt: 60, widthFt: 60, surface: 'concrete', lighted: false }]);
});

test('one code, two airports: the airport whose identifier it is', () => {
  assert.equal(find('KDUP').name, null);
  assert.equal(find('KDUP').runways[0].lengthFt, 3000);
});

test('texts lose the separators; implausible numbers become unknown', () => {
  const airport = find('K1V4');
  assert.deepEqual(airport.runways, [{ ends: [end('17', null, null), end('35', null, 700)], lengthFt: null, widthFt: null, surface: 'Red clay', lighted: false }]);
  assert.equal(airport.elevationFt, 700);
  assert.equal(airport.countryCode, null, 'no country from a code with digits');
});

test('surface words and designators', () => {
  const cases = [
    ['ASP', 'asphalt'], ['ASPH-G', 'asphalt'], ['Asphalt', 'asphalt'], ['ASPH/ CONC', 'asphalt'], ['BIT', 'asphalt'],
    ['CON', 'concrete'], ['CONC-G', 'concrete'], ['TURF-F', 'grass'], ['GRS', 'grass'], ['Grass', 'grass'],
    ['GVL', 'gravel'], ['GRVL', 'gravel'], ['Earth', 'dirt'], ['WATER-E', 'water'], ['MATS', 'mats'],
    ['UNK', null], ['', null], ['GRE', 'GRE'], ['Piçarra', 'Piçarra'],
  ];
  for (const [code, word] of cases) assert.equal(surfaceWord(code), word, code);
  const designators = [['9', '09'], ['9L', '09L'], ['09L', '09L'], ['18W', '18W'], ['h1', 'H1'], ['N', 'N'], [' 27 ', '27'], ['', '']];
  for (const [given, expected] of designators) assert.equal(designator(given), expected, given);
});

test('CSV: quoted fields with commas, doubled quotes and line breaks; CRLF lines', () => {
  const rows = parseCsv('"a","b"\r\n1,"x, ""y""\nz"\r\n2,\r\n');
  assert.deepEqual(rows, [{ a: '1', b: 'x, "y"\nz' }, { a: '2', b: '' }]);
});

test('a table of another format is refused; look-ups then find nothing and never throw', () => {
  const other = loadScripts('airports.js');
  const outcomes = [];
  other.whenAirportTableLoaded((loaded) => outcomes.push(loaded));
  other.registerAirportTable('some other table\nEGLL\tx\n');
  assert.deepEqual(outcomes, [false]);
  assert.equal(other.airportTableLoaded(), false);
  for (const code of ['EGLL', '', null, undefined, 42, {}, 'EGLLX']) assert.equal(other.findAirport(code), null);
});
