// Magnetic variation (src/magvar.js) against the World Magnetic Model 2025's published
// test values, and the coefficients it carries against data/airports/WMM.COF.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { loadScripts } from './scripts.mjs';

const realm = loadScripts('magvar.js');
const here = (name) => new URL(name, import.meta.url);

const testValues = readFileSync(here('wmm2025-test-values.csv'), 'utf8').split('\n')
  .filter((line) => /^\d/.test(line))
  .map((line) => {
    const [year, heightKm, lat, lon, x, y, z, h, f, incl, decl] = line.split(',').map(Number);
    return { year, heightKm, lat, lon, x, y, z, h, f, incl, decl };
  });

test('the 100 published WMM2025 test values: field to 0.01 nT, angles to their two decimals', () => {
  assert.equal(testValues.length, 100);
  for (const v of testValues) {
    const where = `${v.year} ${v.heightKm} km ${v.lat},${v.lon}`;
    const field = realm.wmmField(v.lat, v.lon, v.year, v.heightKm);
    for (const component of ['x', 'y', 'z']) {
      assert.ok(Math.abs(field[component] - v[component]) < 0.01, `${where} ${component}: ${field[component]} for ${v[component]}`);
    }
    assert.ok(Math.abs(field.declination - v.decl) <= 0.0051, `${where} declination ${field.declination} for ${v.decl}`);
    assert.ok(Math.abs(field.inclination - v.incl) <= 0.0051, `${where} inclination ${field.inclination} for ${v.incl}`);
    assert.equal(realm.magneticVariation(v.lat, v.lon, v.year, v.heightKm), field.declination);
  }
});

test('a Date is its decimal year; at sea level by default', () => {
  // 2027-07-02T12:00Z is 2027.5 exactly (182.5 of 365 days).
  const date = new Date(Date.UTC(2027, 6, 2, 12));
  assert.equal(realm.magneticVariation(51.47, -0.46, date), realm.magneticVariation(51.47, -0.46, 2027.5, 0));
  // Heathrow, early 2026: about 1 degree east, growing by some 0.2 a year.
  const heathrow = realm.magneticVariation(51.47, -0.46, new Date(Date.UTC(2026, 0, 1)));
  assert.ok(heathrow > 0.8 && heathrow < 1.2, `${heathrow}`);
  // Denver, about 7.5 degrees east; Sydney, about 13 east; Budapest, about 6 east; La Paz, about 10 west.
  const places = [[39.86, -104.67, 7.0, 8.0], [-33.95, 151.18, 12.5, 13.5], [47.43, 19.26, 5.5, 6.5], [-16.51, -68.19, -11, -9]];
  for (const [lat, lon, low, high] of places) {
    const variation = realm.magneticVariation(lat, lon, 2026);
    assert.ok(variation > low && variation < high, `${lat},${lon}: ${variation}`);
  }
});

test('dates outside 2025-2030 are taken at the nearest end of the model', () => {
  assert.equal(realm.magneticVariation(40, -100, new Date(Date.UTC(2012, 5, 1))), realm.magneticVariation(40, -100, 2025));
  assert.equal(realm.magneticVariation(40, -100, 2041.3), realm.magneticVariation(40, -100, 2030));
});

test('unusable input gives null, the poles a number', () => {
  for (const args of [[NaN, 0, 2026], [0, Infinity, 2026], [91, 0, 2026], [0, 0, new Date('nonsense')], [0, 0, 'today'], [0, 0, undefined], ['51', 0, 2026]]) {
    assert.equal(realm.magneticVariation(...args), null, JSON.stringify(args));
  }
  for (const lat of [90, -90]) assert.ok(Number.isFinite(realm.magneticVariation(lat, 0, 2026)), `${lat}`);
});

test('the coefficients are the rows of data/airports/WMM.COF, a WMM-2025 file', () => {
  const cof = readFileSync(here('../../data/airports/WMM.COF'), 'utf8').split('\n');
  assert.match(cof[0], /^\s+2025\.0\s+WMM-2025\s/);
  const rows = (lines) => lines.map((line) => line.trim().split(/\s+/).map(Number)).filter((cells) => cells.length === 6);
  const fileRows = rows(cof.slice(1).filter((line) => !/^9+$/.test(line.trim())));
  const source = readFileSync(here('../../src/magvar.js'), 'utf8');
  const inline = source.slice(source.indexOf('WMM_COEFFICIENTS = `') + 20, source.indexOf('`;'));
  assert.equal(fileRows.length, 90);
  assert.deepEqual(rows(inline.split('\n')), fileRows);
});
