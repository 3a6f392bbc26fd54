// Several stations typed in the real window: one request for their METARs and one for their
// TAFs, the Briefing table, a row chosen by keyboard, and the host's answers kept for five
// minutes, so that asking again within them never reaches the service.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { setTimeout as sleep } from 'node:timers/promises';
import { cardElement, loadPage, tabOrder } from '../page/load-page.mjs';
import { BERTHOUD, DENVER, startAppOnStandIn } from './weather-service.mjs';

describe('a briefing of several stations in the real window', { timeout: 300_000 }, () => {
  let service;
  let session;
  let app;
  let window;

  before(async () => {
    ({ service, session, app, window } = await startAppOnStandIn());
  });

  after(async () => {
    await session?.close();
    await service?.close();
  });

  // The METAR field's text as Ctrl+A, Ctrl+C copies it, with the focus in the field.
  async function metarText() {
    await session.pressKeys(window, 'ctrl+End', 'X', 'ctrl+a', 'ctrl+c', 'ctrl+End', 'BackSpace');
    const copied = await session.clipboardText();
    return copied?.endsWith('X') ? copied.slice(0, -1) : null;
  }

  async function waitForMetar(expected, timeoutMs = 15_000) {
    const deadline = Date.now() + timeoutMs;
    await sleep(500);
    let text = await metarText();
    while (text !== expected && Date.now() < deadline) {
      await sleep(300);
      text = await metarText();
    }
    return text;
  }

  // Tab stops from the METAR field to the Briefing's Copy button and to its chosen row, as
  // the same page lays them out in jsdom with the same answer; and once the second row is
  // chosen, the stop of the Wind card's Copy button and the text it copies.
  async function briefingStops(codes, stations) {
    const page = await loadPage();
    page.__nimbra = { invoke: async () => ({ stations }) };
    const doc = page.document;
    doc.getElementById('metarInput').value = codes;
    doc.getElementById('parseButton').click();
    await new Promise((resolve) => setTimeout(resolve, 0));
    const stops = tabOrder(doc);
    const from = stops.indexOf(doc.getElementById('metarInput'));
    const stopsTo = (element) => stops.indexOf(element) - from;
    const result = { copy: stopsTo(doc.querySelector('#briefing-section .copy-btn')),
      row: stopsTo(doc.querySelector('#briefing-section tr[aria-current="true"]')) };
    page.chooseBriefingRow(1);
    const windCopy = cardElement(page, 'Wind').querySelector('.copy-btn');
    result.wind = { copy: tabOrder(doc).indexOf(windCopy) - from, text: windCopy.dataset.copytext };
    page.close();
    return result;
  }

  const reply = (station, { metar, taf }) => ({ station, metar: metar.rawOb, taf: taf?.rawTAF ?? null,
    elevationFt: null, name: metar.name ?? null, tafProblem: null, ageSeconds: 0 });

  test('three stations: one METAR and one TAF request, three rows, the second chosen by keyboard', async () => {
    const codes = 'KDEN K0CO KPUB';
    await session.pressKeys(window, 'ctrl+a', ...codes.split('').map((c) => (c === ' ' ? 'space' : c)), 'Return');
    assert.equal(await waitForMetar(DENVER.metar.rawOb), DENVER.metar.rawOb, 'the first station is shown');
    const metars = service.log.filter((entry) => entry.path.endsWith('/metar'));
    const tafs = service.log.filter((entry) => entry.path.endsWith('/taf'));
    assert.deepEqual(metars.map((entry) => entry.station), ['KDEN,K0CO,KPUB']);
    assert.deepEqual(tafs.map((entry) => entry.station), ['KDEN,K0CO,KPUB']);

    const stops = await briefingStops(codes, [reply('KDEN', DENVER), reply('K0CO', BERTHOUD),
      { station: 'KPUB', error: 'No METAR found for KPUB' }]);
    // The table as its Copy button gives it: three rows.
    const tabs = (n) => Array(n).fill('Tab');
    const back = (n) => Array(n).fill('shift+Tab');
    await session.pressKeys(window, ...tabs(stops.copy), 'space', ...back(stops.copy));
    let copied = await session.clipboardText();
    for (let tries = 0; !copied?.startsWith('Briefing') && tries < 30; tries += 1) {
      await sleep(150);
      copied = await session.clipboardText();
    }
    const lines = copied.split('\n').slice(2);
    assert.equal(lines.length, 3, copied);
    assert.deepEqual(lines.map((line) => line.split(' ')[0].replace(':', '')), ['KDEN', 'K0CO', 'KPUB']);
    assert.match(lines[2], /^KPUB\b.*: No METAR found for KPUB$/);

    // Down to the second row and Enter: Berthoud Pass's reports, without a new request.
    await session.pressKeys(window, ...tabs(stops.row), 'Down', 'Return', ...back(stops.row));
    assert.equal(await waitForMetar(BERTHOUD.metar.rawOb), BERTHOUD.metar.rawOb);
    // Its cards: the Wind card copies Berthoud Pass's gusts.
    assert.match(stops.wind.text, /38/);
    await session.pressKeys(window, ...tabs(stops.wind.copy), 'space', ...back(stops.wind.copy));
    assert.equal(await session.waitForClipboard(stops.wind.text), stops.wind.text);
    assert.equal(service.log.length, 2);
  });

  test('within five minutes of its answer a station is answered by the host, not the service', async () => {
    const before = service.log.length;
    await session.pressKeys(window, 'ctrl+a', 'K', 'D', 'E', 'N', 'Return');
    assert.equal(await waitForMetar(DENVER.metar.rawOb), DENVER.metar.rawOb);
    await session.pressKeys(window, 'ctrl+a', 'K', '0', 'C', 'O', 'space', 'K', 'D', 'E', 'N', 'Return');
    assert.equal(await waitForMetar(BERTHOUD.metar.rawOb), BERTHOUD.metar.rawOb);
    assert.equal(service.log.length, before, 'the service was not asked again');
    assert.equal(app.exitStatus, null, `the app exited: ${app.stderrText}`);
  });
});
