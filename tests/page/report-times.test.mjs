// When a report was made and how old it is: the observation's day and time on the Station
// card, the forecast's issue time, validity and piece days on the TAF card, and the pieces in
// force at the computer's clock, which the tests set.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { usePage, parse, findCard, cardElement, SAMPLE_METAR } from './load-page.mjs';
import { rowValue } from '../cards.mjs';

const { window, replace } = await usePage();

const at = (iso) => () => Date.parse(iso);

function observed(metar, clock) {
  replace('nowMs', at(clock));
  parse(window, { metar });
  return rowValue(findCard(window, 'Station Information'), 'Observed');
}

describe('the observation on the Station card', () => {
  // [report, clock, Observed row]
  const cases = [
    ['KDEN 171253Z 04005KT 10SM CLR 09/M02 A3003', '2026-12-17T13:16:00Z', '17th 12:53Z, 23 min ago'],
    ['KDEN 171253Z 04005KT 10SM CLR 09/M02 A3003', '2026-12-17T12:53:40Z', '17th 12:53Z, just now'],
    // Three days old: a fetched report that would have looked current.
    ['KDEN 141253Z 04005KT 10SM CLR 09/M02 A3003', '2026-12-17T14:00:00Z', '14th 12:53Z, 3 days 1 h ago (Old report)'],
    ['KDEN 161253Z 04005KT 10SM CLR 09/M02 A3003', '2026-12-17T12:53:00Z', '16th 12:53Z, 1 day 0 h ago (Old report)'],
    // Across the turn of a month and of a year.
    ['YPDN 312200Z 24002KT 9999 FEW008 29/27 Q1007', '2027-01-01T00:30:00Z', '31st 22:00Z, 2 h 30 min ago (Old report)'],
    // The 31st on the 1st of a month after a 30-day month is the 31st before that.
    ['YPDN 312200Z 24002KT 9999 FEW008 29/27 Q1007', '2026-12-01T00:30:00Z', '31st 22:00Z, 30 days 2 h ago (Old report)'],
    // A clock a few minutes behind the station's.
    ['EGLL 011220Z 24008KT 9999 FEW030 12/11 Q1002', '2026-12-01T12:10:00Z', "1st 12:20Z, 10 min ahead of this computer's clock"],
    ['EGLL 021220Z 24008KT 9999 FEW030 12/11 Q1002', '2026-12-01T12:10:00Z', '2nd 12:20Z, 28 days 23 h ago (Old report)'],
    ['EGLL 221220Z 24008KT 9999 FEW030 12/11 Q1002', '2026-12-23T12:10:00Z', '22nd 12:20Z, 23 h 50 min ago (Old report)'],
    ['EGLL 131220Z 24008KT 9999 FEW030 12/11 Q1002', '2026-12-13T12:21:00Z', '13th 12:20Z, 1 min ago'],
    // No day and time, or one that is no time: no row.
    ['EGLL 24008KT 9999 FEW030 12/11 Q1002', '2026-12-13T12:21:00Z', undefined],
    ['EGLL 321220Z 24008KT 9999 FEW030 12/11 Q1002', '2026-12-13T12:21:00Z', undefined],
    ['EGLL 132460Z 24008KT 9999 FEW030 12/11 Q1002', '2026-12-13T12:21:00Z', undefined],
  ];
  for (const [metar, clock, want] of cases) {
    test(`${metar} at ${clock}`, () => {
      assert.equal(observed(metar, clock), want);
    });
  }

  test('the row is copied with the card', () => {
    replace('nowMs', at('2026-12-11T12:30:00Z'));
    parse(window, { metar: SAMPLE_METAR });
    assert.match(findCard(window, 'Station Information').copyText, /\nObserved: 11th 12:00Z, 30 min ago$/);
  });
});

describe('the forecast on the TAF card', () => {
  const TAF = 'TAF EGLC 171100Z 1712/1818 24010KT 9999 SCT030 FM171800 27015KT 9999 BKN020 '
    + 'BECMG 1721/1723 30010KT TEMPO 1800/1806 4000 -SHSN FEW008 BKN014 PROB30 1802/1804 1000 SN';

  function tafCard(clock, taf = TAF) {
    replace('nowMs', at(clock));
    parse(window, { metar: SAMPLE_METAR, taf });
    const element = cardElement(window, 'TAF Forecast');
    const groups = [...element.querySelectorAll('.taf-period')];
    return {
      rows: findCard(window, 'TAF Forecast').rows.slice(0, 2),
      headings: groups.map((group) => group.querySelector('h3').textContent),
      inForce: groups.filter((group) => group.querySelector('.taf-now')).map((group) => group.querySelector('h3').textContent.split(' (')[0]),
    };
  }

  test('issue time and age, validity, and every piece with its days', () => {
    const card = tafCard('2026-12-17T12:53:00Z');
    assert.deepEqual(card.rows, [['Issued', '17th 11:00Z, 1 h 53 min ago'], ['Valid', '17th 12:00Z to 18th 18:00Z']]);
    assert.deepEqual(card.headings, [
      'BASE (valid 17th 12:00z to 18th 18:00z)',
      'FROM (from 17th 18:00z)',
      'BECOMING (between 17th 21:00z and 17th 23:00z)',
      'TEMPORARY (between 18th 00:00z and 18th 06:00z)',
      'PROBABILITY 30% (between 18th 02:00z and 18th 04:00z)',
    ]);
  });

  // [clock, pieces in force]
  const inForce = [
    // Before the validity begins, and after it ends: none.
    ['2026-12-17T11:30:00Z', []],
    ['2026-12-17T12:00:00Z', ['BASE']],
    // The FM piece takes over from the base at its time.
    ['2026-12-17T17:59:00Z', ['BASE']],
    ['2026-12-17T18:00:00Z', ['FROM']],
    ['2026-12-17T22:00:00Z', ['FROM', 'BECOMING']],
    ['2026-12-18T03:00:00Z', ['FROM', 'TEMPORARY', 'PROBABILITY 30%']],
    ['2026-12-18T17:59:00Z', ['FROM']],
    ['2026-12-18T18:00:00Z', []],
    // Days later: the forecast is out of date, nothing holds.
    ['2026-12-21T03:00:00Z', []],
  ];
  for (const [clock, want] of inForce) {
    test(`in force at ${clock}: ${want.join(', ') || 'nothing'}`, () => {
      assert.deepEqual(tafCard(clock).inForce, want);
    });
  }

  test('a forecast over the turn of the month, with hour 24, and one without an issue time', () => {
    const taf = 'TAF YBCS 302300Z 0100/0124 12012KT 9999 SCT030 FM011200 14015KT 9999 -SHRA BKN025';
    const card = tafCard('2027-01-01T13:00:00Z', taf);
    assert.deepEqual(card.rows, [['Issued', '30th 23:00Z, 1 day 14 h ago'], ['Valid', '1st 00:00Z to 1st 24:00Z']]);
    assert.deepEqual(card.inForce, ['FROM']);
    const bare = tafCard('2027-01-01T13:00:00Z', 'YBCS 0100/0124 12012KT 9999 SCT030 FM011200 14015KT 9999 -SHRA BKN025');
    assert.deepEqual(bare.rows, [['Valid', '1st 00:00Z to 1st 24:00Z'], ['Wind', '120° @ 12kt']]);
    assert.deepEqual(bare.inForce, ['FROM']);
  });

  test('times that are no times keep the hours as written and mark nothing', () => {
    const card = tafCard('2026-12-17T12:53:00Z', 'TAF EGLC 171100Z 1712/1818 24010KT TEMPO 0012/0018 4000 FM1800 27015KT');
    assert.deepEqual(card.headings, ['BASE (valid 17th 12:00z to 18th 18:00z)', 'TEMPORARY (between 12:00z and 18:00z)', 'FROM ()']);
    assert.deepEqual(card.inForce, ['BASE']);
  });
});

describe('calendar helpers', () => {
  test('ordinal days', () => {
    const days = [1, 2, 3, 4, 11, 12, 13, 21, 22, 23, 24, 30, 31].map((day) => window.ordinalDay(day));
    assert.deepEqual(days, ['1st', '2nd', '3rd', '4th', '11th', '12th', '13th', '21st', '22nd', '23rd', '24th', '30th', '31st']);
  });

  test('a day of the month placed before or after a moment', () => {
    const iso = (ms) => new Date(ms).toISOString();
    const march1 = Date.parse('2027-03-01T06:00:00Z');
    // The 30th before 1 March 2027 is in January: February has none.
    assert.equal(iso(window.latestMoment({ day: 30, hour: 12, minute: 0 }, march1)), '2027-01-30T12:00:00.000Z');
    assert.equal(iso(window.earliestMoment({ day: 30, hour: 12, minute: 0 }, Date.parse('2027-02-01T00:00:00Z'))),
      '2027-03-30T12:00:00.000Z');
    assert.equal(window.latestMoment({ day: 1, hour: 0, minute: 0 }, Number.NaN), null);
  });
});
