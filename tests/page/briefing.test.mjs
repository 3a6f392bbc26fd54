// Several stations typed in the METAR field: one request to the host for all of them, the
// Briefing table in the order typed, and a row's cards on choice without asking again.
import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { usePage, readCards, cardElement, recordingBridge } from './load-page.mjs';

const DENVER = { station: 'KDEN', name: 'Denver Intl, CO, US', elevationFt: 5430, tafProblem: null, ageSeconds: 0,
  metar: 'METAR KDEN 171353Z 22010G22KT 10SM FEW080 SCT200 M02/M12 A3012 RMK AO2 SLP226',
  taf: 'TAF KDEN 171120Z 1712/1818 22012KT P6SM SCT080\n  TEMPO 1714/1716 2SM -SN BKN015 FM171800 25015G25KT P6SM BKN100' };
const SPRINGS = { station: 'KCOS', name: 'Colorado Springs Muni, CO, US', elevationFt: 6171, tafProblem: null,
  ageSeconds: 0, metar: 'KCOS 171154Z 18008KT 3SM BR OVC009 M01/M02 A3010', taf: null };
const PUEBLO = { station: 'KPUB', error: 'No METAR found for KPUB' };

const { window, document, replace } = await usePage();

let calls;
beforeEach(() => {
  calls = recordingBridge(window);
  replace('nowMs', () => Date.parse('2026-12-17T14:05:00Z'));
  // The service's names, whether or not the airport table has arrived by now.
  replace('findAirport', () => null);
});

const field = (id) => document.getElementById(id);
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
const key = (target, name) => target.dispatchEvent(new window.KeyboardEvent('keydown', { key: name, bubbles: true,
  cancelable: true }));

function tableRows() {
  return [...document.querySelectorAll('#briefing-section tbody tr')].map((row) => [...row.cells]
    .map((cell) => cell.textContent));
}

async function briefThree() {
  field('metarInput').value = ' kden kcos, KPUB kden';
  key(field('metarInput'), 'Enter');
  assert.equal(calls.length, 1);
  calls[0].resolve({ stations: [DENVER, SPRINGS, PUEBLO] });
  await settle();
}

test('three codes are one request, and the table has a row for each in the order typed', async () => {
  await briefThree();
  assert.deepEqual([calls[0].command, calls[0].args], ['station_reports', { stations: ['KDEN', 'KCOS', 'KPUB'] }]);
  const section = field('briefing-section');
  assert.equal(section.hidden, false);
  assert.ok(section.compareDocumentPosition(field('msfs-section')) & window.Node.DOCUMENT_POSITION_FOLLOWING,
    'above the cards');
  assert.deepEqual(tableRows(), [
    ['KDENDenver Intl, CO, US', 'VFR', '220° 10 kt G22', '10 SM', 'Unlimited', '12 min ago', 'IFR 14–16Z'],
    ['KCOSColorado Springs Muni, CO, US', 'IFR', '180° 8 kt', '3 SM', '900 ft', '2 h 11 min ago (Old report)',
      'No TAF'],
    ['KPUB', 'No METAR found for KPUB'],
  ]);
  const springsAge = document.querySelector('#briefing-section tbody tr:nth-child(2) .report-age');
  assert.equal(springsAge.className, 'report-age stale');
  // The first station is shown at once, its row marked as chosen.
  assert.equal(field('metarInput').value, DENVER.metar);
  assert.equal(readCards(window).info[0].rows[0][1], 'KDEN');
  const rows = [...document.querySelectorAll('#briefing-section tbody tr')];
  assert.deepEqual(rows.map((row) => row.getAttribute('aria-current')), ['true', null, null]);
  assert.deepEqual(rows.map((row) => row.tabIndex), [0, -1, -1]);
  assert.equal(cardElement(window, 'TAF Forecast').querySelectorAll('svg.taf-timeline').length, 1);
  assert.equal(window.consoleErrors.length, 0);
});

test('a report without a sky group has its ceiling not reported, never unlimited', async () => {
  const noSky = { station: 'YBLN', name: 'Busselton, AU', elevationFt: 55, tafProblem: null, ageSeconds: 0,
    metar: 'YBLN 171400Z AUTO 11010KT 9999 // ////// 16/11 Q1020', taf: null };
  field('metarInput').value = 'KDEN YBLN';
  key(field('metarInput'), 'Enter');
  calls[0].resolve({ stations: [DENVER, noSky] });
  await settle();
  // [Category, Wind, Visibility, Ceiling]
  assert.deepEqual(tableRows().map((row) => row.slice(1, 5)),
    [['VFR', '220° 10 kt G22', '10 SM', 'Unlimited'], ['N/A', '110° 10 kt', '10 km+', 'Not reported']]);
});

test('a row chosen by keyboard shows its station\'s cards without a new request; the table stays', async () => {
  await briefThree();
  let rows = [...document.querySelectorAll('#briefing-section tbody tr')];
  rows[0].focus();
  key(rows[0], 'ArrowDown');
  assert.equal(document.activeElement, rows[1]);
  key(rows[1], 'Enter');
  assert.equal(calls.length, 1, 'no new request');
  assert.equal(field('metarInput').value, SPRINGS.metar);
  assert.equal(field('tafInput').value, '', 'no TAF for the station: the field is emptied');
  assert.equal(field('airportElevation').value, '6171');
  const { info } = readCards(window);
  assert.deepEqual(info[0].rows.slice(0, 2), [['ICAO', 'KCOS'], ['Name', 'Colorado Springs Muni, CO, US']]);
  assert.equal(info.find((card) => card.title === 'TAF Forecast'), undefined);
  rows = [...document.querySelectorAll('#briefing-section tbody tr')];
  assert.equal(rows.length, 3);
  assert.equal(rows[1].getAttribute('aria-current'), 'true');
  assert.equal(document.activeElement, rows[1], 'the focus stays on the chosen row');
  assert.equal(field('announcer').textContent, 'Results for KCOS are shown.');

  // The station without a METAR says so in place of the cards; clicking works alike.
  key(rows[1], 'End');
  key(document.activeElement, 'Enter');
  assert.equal(field('placeholder').textContent, 'No METAR found for KPUB');
  rows = [...document.querySelectorAll('#briefing-section tbody tr')];
  rows[0].click();
  assert.equal(field('metarInput').value, DENVER.metar);
  assert.equal(field('placeholder').hidden, true);
  assert.equal(calls.length, 1);
});

test('the airport table\'s name comes first, the service\'s where the table has none', async () => {
  replace('findAirport', (code) => (code === 'KDEN' ? { name: 'Denver International Airport' } : null));
  await briefThree();
  assert.deepEqual([...document.querySelectorAll('#briefing-section .briefing-name')].map((name) => name.textContent),
    ['Denver International Airport', 'Colorado Springs Muni, CO, US']);
});

test('Copy gives the table as text', async () => {
  await briefThree();
  const button = document.querySelector('#briefing-section .copy-btn');
  assert.equal(button.getAttribute('aria-label'), 'Copy Briefing');
  assert.equal(button.dataset.copytext, [
    'Briefing',
    '---',
    'KDEN Denver Intl, CO, US: VFR, wind 220° 10 kt G22, visibility 10 SM, ceiling Unlimited, observed 12 min ago, '
      + 'next 6 h IFR 14–16Z',
    'KCOS Colorado Springs Muni, CO, US: IFR, wind 180° 8 kt, visibility 3 SM, ceiling 900 ft, '
      + 'observed 2 h 11 min ago (Old report), next 6 h No TAF',
    'KPUB: No METAR found for KPUB',
  ].join('\n'));
});

test('lists: more than ten codes are refused, a failed request keeps the fields, report text stays text', async () => {
  field('metarInput').value = 'KAAA KBBB KCCC KDDD KEEE KFFF KGGG KHHH KIII KJJJ KKKK';
  key(field('metarInput'), 'Enter');
  assert.equal(calls.length, 0);
  assert.equal(field('placeholder').textContent, 'At most 10 stations at a time: 11 were typed.');

  field('metarInput').value = 'EGLL,LFPG';
  key(field('metarInput'), 'Enter');
  calls[0].reject(new Error('Could not reach the weather service. Check the network connection and try again.'));
  await settle();
  assert.equal(field('metarInput').value, 'EGLL,LFPG');
  assert.match(field('placeholder').textContent, /Could not reach/);

  // An answer that is not for the stations asked is not used.
  field('metarInput').value = 'EGLL LFPG';
  key(field('metarInput'), 'Enter');
  calls[1].resolve({ stations: [DENVER, SPRINGS] });
  await settle();
  assert.equal(field('metarInput').value, 'EGLL LFPG');
  assert.equal(field('placeholder').textContent, 'The answer for EGLL could not be used.');

  field('metarInput').value = 'KDEN KCOS';
  key(field('metarInput'), 'Enter');
  calls[2].resolve({ stations: [{ ...DENVER, name: '<img src=x onerror=alert(1)>' }, SPRINGS] });
  await settle();
  assert.equal(document.querySelector('#briefing-section img'), null);
  assert.equal(document.querySelector('#briefing-section .briefing-name').textContent, '<img src=x onerror=alert(1)>');
});
