// The METAR readers run in a fixed order over what the earlier ones left: these reports decode
// as they do only because of that order, so a reordered table fails here.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { usePage } from './load-page.mjs';

const { window } = await usePage();

const decode = (groups) => window.parseMetar(`LHBP 111200Z ${groups}`);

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
    const { visibility } = decode(groups);
    assert.deepEqual([visibility.meters, visibility.miles], want, groups);
  }
});

test('what a reader takes is gone for the readers after it', () => {
  // The runway range takes its whole word, so its unit and tendency are no weather codes.
  const rvr = decode('9999 R27L/2400FT R09/0600U -RA 18/14 Q1008');
  assert.deepEqual([rvr.rvr.length, [...rvr.weather]], [2, ['-RA']]);
  // The cloud group takes "BKN040" and leaves "///"; the temperature must begin a word.
  const clouds = decode('9999 BKN040/// 18/14 Q1008');
  assert.deepEqual([clouds.clouds.length, clouds.temp, clouds.dewPoint], [1, 18, 14]);
  // The first pressure group by place is read, the other is left over.
  assert.equal(decode('9999 A3002 Q1016').pressure, 1017);
  // Layers and vertical visibility both lower the ceiling, in either order.
  assert.equal(decode('9999 VV005 OVC010').ceiling, 500);
  assert.equal(decode('9999 OVC010 VV005').ceiling, 500);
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
