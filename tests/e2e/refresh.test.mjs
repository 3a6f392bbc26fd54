// Fetched reports kept fresh in the real window: the test build refreshes every few seconds
// instead of ten minutes (and the host reuses an answer for half of that, as the app does for
// five of its ten minutes), a newer report comes in and is heard in the live region as a
// screen reader hears it (through the accessibility tree), and typing in the fields of the
// station shown stops that station's refresh while the others of a briefing go on.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { setTimeout as sleep } from 'node:timers/promises';
import { liveRegionText } from './xvfb.mjs';
import { BERTHOUD, DENVER, startAppOnStandIn } from './weather-service.mjs';

const REFRESH_MS = 4000;

// An hour on: worse weather at Denver, and at Berthoud Pass.
const DENVER_LATER = { ...DENVER.metar, obsTime: DENVER.metar.obsTime + 3600, reportTime: '2026-12-17T15:00:00.000Z',
  rawOb: 'METAR KDEN 171453Z 24012KT 4SM -SN BKN025 M03/M08 A3008 RMK AO2', fltCat: 'MVFR' };
const BERTHOUD_LATER = { ...BERTHOUD.metar, obsTime: BERTHOUD.metar.obsTime + 3600,
  rawOb: 'SPECI K0CO 171455Z AUTO 28030G45KT 1/4SM +SN VV002 M13/M14 A2998 RMK AO2', fltCat: 'LIFR' };

describe('reports kept fresh in the real window', { timeout: 300_000 }, () => {
  let service;
  let session;
  let app;
  let window;

  before(async () => {
    ({ service, session, app, window } = await startAppOnStandIn({
      env: { NIMBRA_LOOPBACK_REFRESH_MS: String(REFRESH_MS) }, sessionBus: true }));
  });

  after(async () => {
    await session?.close();
    await service?.close();
  });

  async function typeStation(code) {
    await session.pressKeys(window, 'ctrl+a', ...code.split(''), 'Return');
  }

  // Waits until the live region says `expected` (the same words said again carry a no-break
  // space, which trim() takes off); returns what it said last.
  async function heard(expected, timeoutMs = 30_000) {
    const deadline = Date.now() + timeoutMs;
    let text = await liveRegionText(session);
    while (text?.trim() !== expected && Date.now() < deadline) {
      await sleep(300);
      text = await liveRegionText(session);
    }
    return text?.trim();
  }

  // The METAR field's text as Ctrl+A, Ctrl+C copies it. Typing the marker stops the refresh of
  // the station shown: read it only once the refresh has been seen.
  async function metarText() {
    await session.pressKeys(window, 'ctrl+End', 'X', 'ctrl+a', 'ctrl+c', 'ctrl+End', 'BackSpace');
    const copied = await session.clipboardText();
    return copied?.endsWith('X') ? copied.slice(0, -1) : null;
  }

  const metarRequests = (from = 0) => service.log.slice(from).filter((entry) => entry.path.endsWith('/metar'));

  test('a newer METAR comes with a refresh and is announced in the live region', async () => {
    await typeStation('KDEN');
    assert.equal(await heard('Results for KDEN are shown.'), 'Results for KDEN are shown.');
    const asked = metarRequests().length;
    service.update('KDEN', { metar: DENVER_LATER });
    const news = 'KDEN: new METAR 1453Z, was 1353Z; category VFR \u2192 MVFR';
    assert.equal(await heard(news), news);
    assert.ok(metarRequests().length > asked, 'the refresh asked the service');
    assert.equal(await metarText(), DENVER_LATER.rawOb);
    assert.equal(app.exitStatus, null, `the app exited: ${app.stderrText}`);
  });

  test('typing in the fields of the station shown stops its refresh; the others of the briefing go on', async () => {
    // A briefing of both: Denver shown, Berthoud Pass in the table; then Denver typed over.
    await session.pressKeys(window, 'ctrl+a', 'K', 'D', 'E', 'N', 'space', 'K', '0', 'C', 'O', 'Return');
    assert.equal(await heard('Results for KDEN are shown.'), 'Results for KDEN are shown.');
    await session.pressKeys(window, 'End', 'space', 'M', 'I', 'N', 'E');
    const typed = service.log.length;
    service.update('KDEN', { metar: { ...DENVER_LATER, obsTime: DENVER_LATER.obsTime + 1800,
      rawOb: 'METAR KDEN 171523Z 25014KT 2SM SN OVC012 M04/M07 A3006 RMK AO2' } });
    service.update('K0CO', { metar: BERTHOUD_LATER });

    const news = 'K0CO: new METAR 1455Z, was 1355Z; category IFR \u2192 LIFR';
    assert.equal(await heard(news), news);
    // Another refresh on: one under way as the keys went in may still have named Denver, none after it does.
    const deadline = Date.now() + 30_000;
    while (metarRequests(typed).length < 2 && Date.now() < deadline) await sleep(200);
    const refreshes = metarRequests(typed).map((entry) => entry.station);
    assert.ok(refreshes.length >= 2, refreshes.join(' '));
    assert.deepEqual(refreshes.slice(1), refreshes.slice(1).map(() => 'K0CO'));
    assert.equal(await metarText(), `${DENVER_LATER.rawOb} MINE`, 'what the pilot typed stays');
    assert.equal(app.exitStatus, null, `the app exited: ${app.stderrText}`);
  });
});
