// Reports by station code in the real window: the test build of the app (nimbra-loopback)
// asks a loopback stand-in of the weather service, and the pilot's keys go in through X.
// What the page then holds is read back the way a user could: each field's text copied
// with Ctrl+A, Ctrl+C, and a card's text with its Copy button.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { setTimeout as sleep } from 'node:timers/promises';
import { bringAirportTable, cardElement, loadPage, parse, tabOrder } from '../page/load-page.mjs';
import { BERTHOUD, CENTENNIAL, DENVER, denverAs, startAppOnStandIn } from './weather-service.mjs';

// A station fetched only once, by the test of a station that never answers: the host answers
// one fetched within five minutes itself, without a request that could be held up.
const JEFFCO = denverAs('KBJC');

describe('reports by station code, typed in the real window', { timeout: 300_000 }, () => {
  let service;
  let session;
  let app;
  let window;

  before(async () => {
    ({ service, session, app, window } = await startAppOnStandIn({ stations: { KBJC: JEFFCO } }));
  });

  after(async () => {
    await session?.close();
    await service?.close();
  });

  // Every step starts and ends with the focus in the METAR field; the other fields are
  // these many Tab presses on from it.
  const STOPS = { metarInput: 0, tafInput: 2, airportElevation: 3 };

  async function typeStation(code) {
    await session.pressKeys(window, 'ctrl+a', ...code.split(''), 'Return');
  }

  // The text of a field as Ctrl+A, Ctrl+C copies it (the report fields copy as they show,
  // in capitals). An empty field copies nothing, so a marker is typed at its end first and
  // taken out again: a digit for the number field, which takes nothing else.
  async function fieldText(id) {
    const tabs = Array(STOPS[id]).fill('Tab');
    const back = Array(STOPS[id]).fill('shift+Tab');
    const marker = id === 'airportElevation' ? '7' : 'X';
    await session.pressKeys(window, ...tabs, 'ctrl+End', marker, 'ctrl+a', 'ctrl+c', 'ctrl+End', 'BackSpace',
      ...back);
    const copied = await session.clipboardText();
    return copied?.endsWith(marker) ? copied.slice(0, -1) : null;
  }

  // Reading a field types into it, and typing makes a running fetch's answer stale: give
  // the loopback service's answer a moment to arrive first.
  async function waitForField(id, expected, timeoutMs = 15_000) {
    const deadline = Date.now() + timeoutMs;
    await sleep(500);
    let text = await fieldText(id);
    while (text !== expected && Date.now() < deadline) {
      await sleep(300);
      text = await fieldText(id);
    }
    return text;
  }

  // The copy text of a card as its Copy button puts it on the clipboard; the tab stops
  // come from the same page in jsdom, with the airport table, parsed with the same fields.
  async function copiedCard(title, fields) {
    const page = await loadPage();
    bringAirportTable(page);
    parse(page, fields);
    const stops = tabOrder(page.document);
    const button = cardElement(page, title).querySelector('.copy-btn');
    const distance = stops.indexOf(button) - stops.indexOf(page.document.getElementById('metarInput'));
    const expected = button.dataset.copytext;
    await session.pressKeys(window, ...Array(distance).fill('Tab'), 'space', ...Array(distance).fill('shift+Tab'));
    return { copied: await session.waitForClipboard(expected), expected };
  }

  test('typing KDEN and Enter fills both reports and the elevation, and decodes them', async () => {
    await typeStation('kden');
    assert.equal(await waitForField('metarInput', DENVER.metar.rawOb), DENVER.metar.rawOb);
    assert.equal(await fieldText('tafInput'), DENVER.taf.rawTAF);
    // The airport table's 5431 ft wins over the service's 1655 m (5430 ft).
    assert.equal(await fieldText('airportElevation'), '5431');

    const requests = service.requestsFor('KDEN').map(({ path, format }) => `${path}?format=${format}`).sort();
    assert.deepEqual(requests, ['/api/data/metar?format=json', '/api/data/taf?format=json']);
    assert.match(service.log[0].userAgent, /^nimbra\/\d+\.\d+\.\d+$/);

    // The cards are Denver's, computed with its elevation (QFE by the standard atmosphere).
    const fields = { metar: DENVER.metar.rawOb, taf: DENVER.taf.rawTAF, elevation: '5431', runway: '310',
      transition: '9000' };
    const { copied, expected } = await copiedCard('Calculated Atmospherics', fields);
    assert.match(expected, /Pressure \(QFE\): 835 hPa/);
    assert.equal(copied, expected);
  });

  test('an unknown station keeps every field as it was', async () => {
    const before = service.log.length;
    await typeStation('ZZZZ');
    const deadline = Date.now() + 10_000;
    const askedMetar = () => service.requestsFor('ZZZZ').some((entry) => entry.path.endsWith('/metar'));
    while (!askedMetar() && Date.now() < deadline) await sleep(100);
    await sleep(1_000);
    // The METAR is asked for; once it is known missing the TAF request is given up, so that
    // one may or may not have reached the service.
    assert.ok(askedMetar());
    assert.ok(service.log.length - before <= 2);
    assert.equal(await fieldText('metarInput'), 'ZZZZ');
    assert.equal(await fieldText('tafInput'), DENVER.taf.rawTAF);
    assert.equal(await fieldText('airportElevation'), '5431');
  });

  test('Enter again while a fetch runs asks nothing more; no TAF empties the TAF field', async () => {
    service.hold('K0CO');
    await typeStation('K0CO');
    await sleep(500);
    await session.pressKeys(window, 'Return', 'Return');
    await sleep(1_000);
    assert.equal(service.requestsFor('K0CO').length, 2, 'one METAR and one TAF request, however often Enter');
    service.release('K0CO');
    assert.equal(await waitForField('metarInput', BERTHOUD.metar.rawOb), BERTHOUD.metar.rawOb);
    assert.equal(await fieldText('tafInput'), '');
    // Not in the airport table: the service's 3448 m.
    assert.equal(await fieldText('airportElevation'), '11312');
    assert.equal(service.requestsFor('K0CO').length, 2);
  });

  test('the older shapes of the service are read as well', async () => {
    await typeStation('KAPA');
    assert.equal(await waitForField('metarInput', CENTENNIAL.metar.rawOb), CENTENNIAL.metar.rawOb);
    assert.equal(await fieldText('tafInput'), '', 'a 204 for the TAF: none');
    // The airport table's 5885 ft, not the service's 1793 m (5883 ft).
    assert.equal(await fieldText('airportElevation'), '5885');
  });

  test('a station that never answers does not hold up the next one typed', async () => {
    service.hold('NEVR');
    await typeStation('NEVR');
    await sleep(300);
    await typeStation('KBJC');
    const typed = Date.now();
    // Within the ten seconds the first station's requests would have had.
    assert.equal(await waitForField('metarInput', JEFFCO.metar.rawOb, 8_000), JEFFCO.metar.rawOb);
    assert.ok(Date.now() - typed < 8_000);
    assert.equal(service.requestsFor('KBJC').length, 2, 'asked of the service, not answered by the host');
    service.release('NEVR');
  });

  test('a service that is down keeps every field as it was', async () => {
    const elevation = await fieldText('airportElevation');
    await service.close();
    // A station not fetched before: the host answers one fetched within five minutes itself.
    await typeStation('KCOS');
    await sleep(2_000);
    assert.equal(await fieldText('metarInput'), 'KCOS');
    assert.equal(await fieldText('airportElevation'), elevation);
    assert.equal(app.exitStatus, null, `the app exited: ${app.stderrText}`);
  });
});
