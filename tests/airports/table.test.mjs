// The committed airport table (src/airports-table.js) through the page's look-up
// (src/airports.js): its invariants over every airport, real airports, and the weather
// service's station filling what the table lacks.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadScripts, withAirportTable, committedTableText } from './scripts.mjs';

const realm = withAirportTable(loadScripts('airports.js'));
const plain = (value) => JSON.parse(JSON.stringify(value));
const find = (code) => plain(realm.findAirport(code));
const codes = committedTableText().split('\n').filter((line) => /^[A-Z0-9]{4}\t/.test(line)).map((line) => line.slice(0, 4));

const isWhole = (value) => Number.isInteger(value);
const plausibleElevation = (value) => value === null || (isWhole(value) && value >= -1500 && value <= 15500);
const apartFrom180 = (a, b) => Math.abs((((b - a) % 360) + 360) % 360 - 180);

test('every airport: a code in order, a plausible position and elevation, runways with sound ends', () => {
  assert.ok(codes.length > 20000, `${codes.length} airports`);
  const problems = [];
  codes.forEach((code, i) => {
    if (i > 0 && codes[i - 1] >= code) problems.push(`${code} out of order`);
    const airport = realm.findAirport(code);
    if (!airport || airport.code !== code) return problems.push(`${code} not found`);
    if (!/^[A-Z][A-Z0-9]{3}$/.test(code)) problems.push(`${code}: not a station code`);
    if ((airport.lat === null) !== (airport.lon === null)) problems.push(`${code}: half a position`);
    if (airport.lat !== null && !(Math.abs(airport.lat) <= 90 && Math.abs(airport.lon) <= 180)) problems.push(`${code}: position`);
    if (!plausibleElevation(airport.elevationFt)) problems.push(`${code}: elevation ${airport.elevationFt}`);
    if ((airport.elevationFt === null) !== (airport.elevationSource === null)) problems.push(`${code}: elevation source`);
    if ((airport.countryCode === null) !== (airport.countrySource === null) || (airport.countryCode && !airport.country)) {
      problems.push(`${code}: country`);
    }
    if (airport.runways.length === 0) problems.push(`${code}: no runway`);
    for (const runway of airport.runways) {
      const [low, high] = runway.ends;
      for (const end of runway.ends) {
        if (end.headingTrue !== null && !(end.headingTrue >= 0 && end.headingTrue < 360)) problems.push(`${code}: heading ${end.headingTrue}`);
        if (!plausibleElevation(end.thresholdElevationFt)) problems.push(`${code}: threshold ${end.thresholdElevationFt}`);
        if (/[\t;\n]/.test(end.designator)) problems.push(`${code}: designator ${end.designator}`);
      }
      if (low.headingTrue !== null && high.headingTrue !== null && apartFrom180(low.headingTrue, high.headingTrue) > 5) {
        problems.push(`${code} ${low.designator}/${high.designator}: ends ${low.headingTrue} and ${high.headingTrue}`);
      }
      for (const size of [runway.lengthFt, runway.widthFt]) if (size !== null && !(isWhole(size) && size > 0)) problems.push(`${code}: size ${size}`);
      if (typeof runway.lighted !== 'boolean') problems.push(`${code}: lighted`);
    }
  });
  assert.deepEqual(problems.slice(0, 20), []);
});

const end = (designator, headingTrue, thresholdElevationFt) => ({ designator, headingTrue, thresholdElevationFt });

test('Heathrow whole, and Budapest, El Alto and Sydney in their essentials', () => {
  assert.deepEqual(find('EGLL'), {
    code: 'EGLL', name: 'London Heathrow Airport', place: 'London', country: 'United Kingdom', countryCode: 'GB',
    countrySource: 'airport', lat: 51.4706, lon: -0.4619, positionSource: 'airport', elevationFt: 83, elevationSource: 'airport',
    runways: [
      { ends: [end('09L', 90, 79), end('27R', 270, 78)], lengthFt: 12799, widthFt: 164, surface: 'asphalt', lighted: true },
      { ends: [end('09R', 90, 75), end('27L', 270, 77)], lengthFt: 12001, widthFt: 164, surface: 'asphalt', lighted: true },
    ],
  });
  const essentials = (code) => {
    const a = find(code);
    return [a.name, a.country, a.elevationFt, a.runways.map((r) => `${r.ends[0].designator}/${r.ends[1].designator} ${r.ends[0].headingTrue}`)];
  };
  assert.deepEqual(essentials('LHBP'), ['Budapest Liszt Ferenc International Airport', 'Hungary', 495, ['13L/31R 132', '13R/31L 132']]);
  assert.deepEqual(essentials('SLLP'), ['El Alto International Airport', 'Bolivia', 13355, ['10/28 91.9', '10L/28R 98']]);
  assert.deepEqual(essentials('YSSY'), ['Sydney Kingsford Smith International Airport', 'Australia', 21, ['07/25 74', '16L/34R 168', '16R/34L 168']]);
});

test('parallel runways: Denver and Los Angeles, each end found by its designator', () => {
  const denver = find('KDEN');
  assert.equal(denver.elevationFt, 5431);
  assert.deepEqual(denver.runways.map((r) => r.ends.map((e) => e.designator).join('/')), ['07/25', '08/26', '16L/34R', '16R/34L', '17L/35R', '17R/35L']);
  const found = plain(realm.findRunwayEnd(realm.findAirport('KDEN'), '35L'));
  assert.deepEqual([found.end, found.otherEnd.designator, found.runway.lengthFt], [end('35L', 0.5, 5431), '17R', 12000]);

  const lax = realm.findAirport('klax ');
  assert.deepEqual(['6L', '24r', 'RWY 07L', '25L'].map((d) => realm.findRunwayEnd(lax, d)?.end.headingTrue), [83, 263, 83, 263]);
  assert.equal(realm.findRunwayEnd(lax, '09'), null);
  assert.equal(realm.findRunwayEnd(null, '09'), null);
});

test('an airport without headings, and one known only by its runways', () => {
  const panamaCity = find('KECP');
  assert.equal(panamaCity.name, 'Northwest Florida Beaches International Airport');
  assert.deepEqual(panamaCity.runways.map((r) => r.ends), [[end('16', null, null), end('34', null, null)]]);
  const unnamed = find('EDAB');
  assert.deepEqual([unnamed.name, unnamed.positionSource, unnamed.elevationSource], [null, 'runway', 'runway']);
  assert.deepEqual([unnamed.country, unnamed.countrySource], ['Germany', 'code']);
});

test('codes the table does not hold, and input that is no code', () => {
  for (const code of ['ZZZZ', '00AK', 'EGL', 'EGLLL', '', '    ', null, undefined, 7, ['EGLL'], { code: 'EGLL' }]) {
    assert.equal(realm.findAirport(code), null, String(code));
  }
});

test("the service's station fills what the table lacks; the table keeps its runways", () => {
  const service = { name: 'HEATHROW', lat: 51.48, lon: -0.45, elev: 25 };
  // The table's own name, position and elevation stay.
  const heathrow = plain(realm.mergeServiceStation(realm.findAirport('EGLL'), service));
  assert.deepEqual(heathrow, find('EGLL'));

  // Known by its runways only: the service's name; the position and elevation of its runways stay.
  const unnamed = plain(realm.mergeServiceStation(realm.findAirport('EDAB'), { name: 'Bautzen', lat: 51.19, lon: 14.52, elev: 174 }));
  assert.deepEqual([unnamed.name, unnamed.lat, unnamed.positionSource, unnamed.elevationFt, unnamed.elevationSource],
    ['Bautzen', 51.1934, 'runway', 568, 'runway']);
  assert.deepEqual(unnamed.runways, find('EDAB').runways);

  // Neither position nor elevation in the table: the service's, its metres in feet.
  const bare = plain(realm.mergeServiceStation(realm.findAirport('AA04'), { name: 'Strip', lat: 61.2, lon: -149.9, elev: 30.5 }));
  assert.deepEqual([bare.name, bare.lat, bare.lon, bare.positionSource, bare.elevationFt, bare.elevationSource],
    ['Strip', 61.2, -149.9, 'service', 100, 'service']);

  // Not in the table: a record of the service's alone; the host's reply gives feet.
  assert.deepEqual(plain(realm.mergeServiceStation(null, { name: ' Mount Station ', lat: 46.5, lon: 7.98, elevationFt: 11332 }, 'lszz')), {
    code: 'LSZZ', name: 'Mount Station', place: null, country: null, countryCode: null, countrySource: null, lat: 46.5, lon: 7.98,
    positionSource: 'service', elevationFt: 11332, elevationSource: 'service', runways: [],
  });

  // What cannot be used is left out; nothing at all gives nothing.
  const useless = { name: '  ', lat: NaN, lon: 200, elev: '12', elevationFt: Infinity };
  assert.equal(realm.mergeServiceStation(null, useless), null);
  assert.equal(realm.mergeServiceStation(null, null), null);
  assert.deepEqual(plain(realm.mergeServiceStation(realm.findAirport('KECP'), useless)), find('KECP'));
});
