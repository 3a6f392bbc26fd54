// Reports fetched by code are fetched again: a newer METAR replaces the old one and is
// announced, an unchanged one changes nothing, typing stops the refresh, a failure is said once.
import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { usePage, recordingBridge } from './load-page.mjs';

const OLD = { station: 'KDEN', name: null, elevationFt: null, tafProblem: null, ageSeconds: 0, taf: null,
  metar: 'KDEN 171253Z 22010KT 5SM BR BKN025 M02/M12 A3012' };
const NEW = { ...OLD, metar: 'KDEN 171353Z 22012KT 2SM BR OVC008 M02/M03 A3010' };

const { window, document, replace } = await usePage();
let calls;
beforeEach(() => {
  calls = recordingBridge(window);
  replace('nowMs', () => Date.parse('2026-12-17T14:00:00Z'));
  replace('findAirport', () => null);
});
const field = (id) => document.getElementById(id);
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

async function fetchDenver() {
  field('metarInput').value = 'KDEN';
  field('parseButton').click();
  calls.at(-1).resolve(OLD);
  await settle();
  assert.equal(field('metarInput').value, OLD.metar);
}

test('a newer METAR replaces the old one and is announced; an unchanged one changes nothing', async () => {
  await fetchDenver();
  const refresh = window.refreshReports();
  assert.deepEqual(JSON.parse(JSON.stringify(calls.at(-1).args)), { stations: ['KDEN'] });
  calls.at(-1).resolve({ stations: [OLD] });
  await refresh;
  field('announcer').textContent = 'quiet';
  assert.equal(field('metarInput').value, OLD.metar);
  const again = window.refreshReports();
  calls.at(-1).resolve({ stations: [NEW] });
  await again;
  assert.equal(field('metarInput').value, NEW.metar);
  assert.equal(field('announcer').textContent, 'KDEN: new METAR 1353Z, was 1253Z; category MVFR \u2192 IFR');
});

test('typing stops the refresh of the station shown; a failed refresh is said once', async () => {
  await fetchDenver();
  field('metarInput').value = `${OLD.metar} RMK MINE`;
  field('metarInput').dispatchEvent(new window.Event('input'));
  const before = calls.length;
  await window.refreshReports();
  assert.equal(calls.length, before, 'nothing to refresh');
  assert.equal(field('metarInput').value, `${OLD.metar} RMK MINE`);

  await fetchDenver();
  for (let i = 0; i < 2; i += 1) {
    field('announcer').textContent = '';
    const refresh = window.refreshReports();
    calls.at(-1).reject(new Error('Could not reach the weather service.'));
    await refresh;
    assert.equal(field('announcer').textContent, i === 0
      ? 'The reports could not be refreshed: Could not reach the weather service. The reports shown are kept.' : '');
  }
  assert.equal(field('metarInput').value, OLD.metar);
});

test('the refresh period is ten minutes unless the page\'s address asks for a shorter one, as the test build does', () => {
  const cases = [['', 600_000], ['?refresh-ms=4000', 4000], ['?refresh-ms=1000', 1000], ['?refresh-ms=600000', 600_000],
    ['?refresh-ms=999', 600_000], ['?refresh-ms=600001', 600_000], ['?refresh-ms=4000.5', 600_000],
    ['?refresh-ms=', 600_000], ['?refresh-ms=abc', 600_000], ['?other=4000', 600_000]];
  for (const [query, period] of cases) assert.equal(window.refreshPeriod(query), period, query);
  assert.equal(window.eval('REFRESH_MS'), 600_000, 'the page opened without a period');
});
