// The TAF as a timeline: the flight category forecast hour by hour over the validity (the
// base or FM piece with its BECMG changes applied from their end), TEMPO and PROB pieces as a
// second band, its words for a screen reader, and the drawing on the TAF card.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { usePage, parse, cardElement, findCard, SAMPLE_METAR } from './load-page.mjs';

const { window, replace } = await usePage();

const at = (iso) => () => Date.parse(iso);
const hourOf = (ms) => String(new Date(ms).getUTCHours()).padStart(2, '0');

// The hours as runs: "12 VFR" where a category begins; temporary runs as "14-18 TEMPO IFR".
function runs(timeline, pick) {
  const out = [];
  let previous;
  timeline.hours.forEach((hour, index) => {
    const value = pick(hour);
    if (index > 0 && value === previous) {
      out[out.length - 1].last = hour.at;
      return;
    }
    out.push({ first: hour.at, last: hour.at, value });
    previous = value;
  });
  return out;
}

function timelineOf(taf, clock) {
  const timeline = window.tafTimeline(window.parseTaf(taf), Date.parse(clock));
  assert.ok(timeline, taf);
  return {
    hours: timeline.hours.length,
    first: new Date(timeline.from).toISOString(),
    base: runs(timeline, (hour) => hour.category).map(({ first, value }) => `${hourOf(first)} ${value}`),
    temporary: runs(timeline, (hour) => (hour.temporary ? `${hour.temporary.label} ${hour.temporary.category}` : null))
      .filter(({ value }) => value !== null)
      .map(({ first, last, value }) => `${hourOf(first)}-${hourOf(last + 3600e3)} ${value}`),
    text: window.timelineText(timeline),
  };
}

describe('the hours and categories of real forecasts', () => {
  const cases = [
    { name: 'FM pieces',
      taf: 'TAF KDEN 171120Z 1712/1818 22012KT P6SM SCT080 FM171800 25015G25KT 3SM BKN025 FM180300 27010KT 1SM OVC008',
      clock: '2026-12-17T11:30:00Z',
      hours: 30, first: '2026-12-17T12:00:00.000Z', base: ['12 VFR', '18 MVFR', '03 IFR'], temporary: [],
      text: 'VFR until 18Z; from 18Z MVFR; from 03Z IFR' },
    { name: 'BECMG applied from its end',
      taf: 'TAF EGLL 171100Z 1712/1818 24010KT 9999 SCT030 BECMG 1715/1717 4000 BR BKN012 BECMG 1803/1805 9999 NSW SCT025',
      clock: '2026-12-17T11:30:00Z',
      hours: 30, first: '2026-12-17T12:00:00.000Z', base: ['12 VFR', '17 IFR', '05 VFR'], temporary: [],
      text: 'VFR until 17Z; from 17Z IFR; from 05Z VFR' },
    { name: 'TEMPO, then FM',
      taf: 'TAF EGLL 171100Z 1712/1818 24010KT 9999 SCT030 TEMPO 1714/1718 3000 RA BKN008 FM172000 27012KT 9999 BKN025',
      clock: '2026-12-17T11:30:00Z',
      hours: 30, first: '2026-12-17T12:00:00.000Z', base: ['12 VFR', '20 MVFR'], temporary: ['14-18 TEMPO IFR'],
      text: 'VFR until 20Z; TEMPO 14–18Z IFR in rain; from 20Z MVFR' },
    { name: 'PROB30 TEMPO',
      taf: 'TAF KJFK 171130Z 1712/1818 18010KT P6SM FEW250 PROB30 TEMPO 1720/1724 2SM TSRA OVC015CB',
      clock: '2026-12-17T11:45:00Z',
      hours: 30, first: '2026-12-17T12:00:00.000Z', base: ['12 VFR'], temporary: ['20-00 PROB30 TEMPO IFR'],
      text: 'VFR throughout; PROB30 TEMPO 20–24Z IFR in thunderstorm with rain' },
    { name: 'across midnight and the end of the year',
      taf: 'TAF KORD 311120Z 3112/0118 29012KT P6SM BKN040 FM010200 31015G25KT 2SM -SN OVC012',
      clock: '2026-12-31T11:30:00Z',
      hours: 30, first: '2026-12-31T12:00:00.000Z', base: ['12 VFR', '02 IFR'], temporary: [],
      text: 'VFR until 02Z; from 02Z IFR' },
    { name: 'across the end of February',
      taf: 'TAF LFPG 281100Z 2812/0118 20008KT 9999 BKN030 TEMPO 0103/0108 0800 FG VV002',
      clock: '2027-02-28T11:10:00Z',
      hours: 30, first: '2027-02-28T12:00:00.000Z', base: ['12 MVFR'], temporary: ['03-08 TEMPO LIFR'],
      text: 'MVFR throughout; TEMPO 03–08Z LIFR in fog' },
    { name: 'validity ending at 24Z',
      taf: 'TAF EDDF 170500Z 1706/1724 25008KT 9999 SCT040 BECMG 1718/1720 BKN012 TEMPO 1721/1724 3000 SHRA',
      clock: '2026-12-17T05:10:00Z',
      hours: 18, first: '2026-12-17T06:00:00.000Z', base: ['06 VFR', '20 MVFR'], temporary: ['21-00 TEMPO IFR'],
      text: 'VFR until 20Z; from 20Z MVFR; TEMPO 21–24Z IFR in rain showers' },
    { name: 'a cancelled forecast',
      taf: 'TAF AMD KDEN 171520Z 1715/1818 CNL',
      clock: '2026-12-17T15:30:00Z',
      hours: 27, first: '2026-12-17T15:00:00.000Z', base: ['15 null'], temporary: [],
      text: 'no forecast throughout' },
    { name: 'an FM piece that says nothing readable',
      taf: 'TAF KDEN 171120Z 1712/1818 22012KT P6SM SCT080 FM180000 ////KT //// ////// FM180600 20008KT 5SM BKN030',
      clock: '2026-12-17T11:30:00Z',
      hours: 30, first: '2026-12-17T12:00:00.000Z', base: ['12 VFR', '00 null', '06 MVFR'], temporary: [],
      text: 'VFR until 24Z; no forecast 00–06Z; from 06Z MVFR' },
  ];
  for (const { name, taf, clock, ...want } of cases) {
    test(name, () => {
      assert.deepEqual(timelineOf(taf, clock), want);
    });
  }

  test('the worst category of the next six hours, for the Briefing table', () => {
    const taf = window.parseTaf(cases[2].taf);
    const worst = (clock) => window.worstAhead(window.tafTimeline(taf, Date.parse(clock)), Date.parse(clock));
    assert.equal(worst('2026-12-17T12:10:00Z'), 'IFR 14–18Z');
    assert.equal(worst('2026-12-17T18:30:00Z'), 'MVFR 20–24Z');
    assert.equal(worst('2026-12-18T10:00:00Z'), 'MVFR');
    assert.equal(worst('2026-12-19T10:00:00Z'), 'Not valid now');
    const cancelled = window.parseTaf(cases[7].taf);
    assert.equal(window.worstAhead(window.tafTimeline(cancelled, Date.parse(cases[7].clock)),
      Date.parse(cases[7].clock)), 'No forecast');
  });
});

describe('the timeline on the TAF card', () => {
  const TAF = 'TAF EGLL 171100Z 1712/1818 24010KT 9999 SCT030 TEMPO 1714/1718 3000 RA BKN008 FM172000 27012G24KT 9999 BKN025';

  function drawn(clock, fields = {}) {
    replace('nowMs', at(clock));
    parse(window, { metar: SAMPLE_METAR, taf: TAF, runway: '270', ...fields });
    const card = cardElement(window, 'TAF Forecast');
    return { card, svg: card.querySelector('svg.taf-timeline') };
  }

  test('one column per hour coloured by its category, above the periods, with its text alternative', () => {
    const { card, svg } = drawn('2026-12-17T15:20:00Z');
    assert.ok(svg.compareDocumentPosition(card.querySelector('.taf-period')) & window.Node.DOCUMENT_POSITION_FOLLOWING);
    const base = [...svg.querySelectorAll('rect.tl-cell')].filter((rect) => rect.getAttribute('height') === '16');
    assert.equal(base.length, 30);
    assert.deepEqual(base.map((rect) => rect.getAttribute('class').replace('tl-cell tl-', '')),
      [...Array(8).fill('vfr'), ...Array(22).fill('mvfr')]);
    // The TEMPO band: four hatched columns in the colour of its own category.
    assert.equal(svg.querySelectorAll('rect[fill="url(#timeline-hatch)"]').length, 4);
    assert.equal(svg.querySelectorAll('rect.tl-cell.tl-ifr').length, 4);
    // Labelled every three hours in UTC (30 hours: every six).
    assert.deepEqual([...svg.querySelectorAll('.tl-hour')].map((label) => label.textContent),
      ['12Z', '18Z', '00Z', '06Z', '12Z']);
    const words = 'VFR until 20Z; TEMPO 14–18Z IFR in rain; from 20Z MVFR';
    assert.equal(svg.getAttribute('role'), 'img');
    assert.equal(svg.getAttribute('aria-label'), `Forecast timeline: ${words}`);
    assert.equal(svg.querySelector('title').textContent, words);
    // Wind and gust per column, and the crosswind on runway 270 (from 240 at 10 kt: 5; the gust's from 270: none).
    const figures = (y) => [...svg.querySelectorAll(`text.tl-figure[y="${y}"]`)].map((node) => node.textContent);
    assert.deepEqual(figures(56), [...Array(8).fill('10'), ...Array(22).fill('12')]);
    assert.deepEqual(figures(66), Array(22).fill('24'));
    assert.deepEqual(figures(80), [...Array(8).fill('5'), ...Array(22).fill('0')]);
    // "Now" on the column of 15:20Z.
    assert.equal(svg.querySelector('line.tl-mark-now').getAttribute('x1'), String(46 + (3 + 20 / 60) * 14));
    assert.equal(window.consoleErrors.length, 0);
  });

  test('no runway, no crosswind row; hours without a forecast are blank and say so', () => {
    const { svg } = drawn('2026-12-17T15:20:00Z', { runway: '' });
    assert.equal(svg.querySelectorAll('text.tl-figure[y="80"]').length, 0);
    replace('nowMs', at('2026-12-17T15:30:00Z'));
    parse(window, { metar: SAMPLE_METAR, taf: 'TAF AMD KDEN 171520Z 1715/1818 CNL' });
    const cancelled = cardElement(window, 'TAF Forecast').querySelector('svg.taf-timeline');
    assert.equal(cancelled.querySelectorAll('rect.tl-unknown').length, 27);
    assert.equal(cancelled.querySelector('.tl-blank').textContent, 'No forecast');
    assert.equal(cancelled.getAttribute('aria-label'), 'Forecast timeline: no forecast throughout');
  });

  test('the At field marks the simulator\'s time and the period in force then', () => {
    const { card } = drawn('2026-12-17T12:20:00Z');
    const input = card.querySelector('#atTime');
    assert.equal(card.querySelector('label[for="atTime"]').textContent.startsWith('At'), true);
    input.value = '1530';
    input.dispatchEvent(new window.Event('input'));
    const svg = card.querySelector('svg.taf-timeline');
    assert.equal(svg.querySelector('line.tl-mark-at').getAttribute('x1'), String(46 + 3.5 * 14));
    const marked = [...card.querySelectorAll('.taf-at-now')].map((mark) => mark.closest('.taf-period')
      .querySelector('h3').textContent);
    assert.deepEqual(marked, ['BASE (valid 17th 12:00z to 18th 18:00z)', 'TEMPORARY (between 17th 14:00z and 17th 18:00z)']);
    assert.equal(card.querySelector('.taf-at-now').textContent, 'In force at 1530Z');
    // Kept for the next parse; a time outside the validity says so.
    parse(window, { metar: SAMPLE_METAR, taf: TAF, runway: '270' });
    const again = cardElement(window, 'TAF Forecast');
    assert.equal(again.querySelector('#atTime').value, '1530');
    assert.ok(again.querySelector('line.tl-mark-at'));
    again.querySelector('#atTime').value = '191200';
    again.querySelector('#atTime').dispatchEvent(new window.Event('input'));
    assert.equal(again.querySelector('.taf-at-note').textContent, 'At 191200: outside the forecast\'s validity.');
    assert.equal(again.querySelector('line.tl-mark-at'), null);
    again.querySelector('#atTime').value = '';
    again.querySelector('#atTime').dispatchEvent(new window.Event('input'));
  });

  test('report text reaches the drawing only as text, and the card\'s copy is as before', () => {
    const { svg } = drawn('2026-12-17T15:20:00Z');
    assert.equal(svg.querySelectorAll('*').length > 0, true);
    const copy = findCard(window, 'TAF Forecast').copyText;
    assert.doesNotMatch(copy, /timeline|NaN|undefined/);
  });
});
