// The airport table in the real window: a station fetched from the loopback weather service
// gets its elevation, its name and its runways, and the pilot picks a runway with the
// keyboard. Cards are read as a user could, with their Copy buttons; where each button is
// on the Tab path, and what it must copy, comes from the same page in jsdom given the same
// fields and the same table.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { setTimeout as sleep } from 'node:timers/promises';
import { bringAirportTable, cardElement, loadPage, parse, tabOrder } from '../page/load-page.mjs';
import { DENVER, startAppOnStandIn } from './weather-service.mjs';

describe('runways and elevation from the airport table, in the real window', { timeout: 300_000 }, () => {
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

  // What the fields hold after Denver's reports were fetched over the sample's numbers.
  const denver = (changes = {}) => ({ metar: DENVER.metar.rawOb, taf: DENVER.taf.rawTAF, elevation: '5431',
    runway: '310', transition: '9000', ...changes });

  // The same page in jsdom with the table: the Tab stops from the METAR field to `target`
  // (a selector), and the copy text of the card it belongs to.
  async function replica(fields, target) {
    const page = await loadPage();
    bringAirportTable(page);
    parse(page, fields);
    const stops = tabOrder(page.document);
    const element = page.document.querySelector(target);
    assert.ok(element, `${target} in the replica`);
    const card = element.closest('.result-card');
    return {
      distance: stops.indexOf(element) - stops.indexOf(page.document.getElementById('metarInput')),
      copyText: card?.querySelector('.copy-btn').dataset.copytext ?? null,
      page,
    };
  }

  // Presses the Copy button of `title` and waits for what the replica says it copies.
  async function copied(title, fields) {
    const page = await loadPage();
    bringAirportTable(page);
    parse(page, fields);
    const stops = tabOrder(page.document);
    const button = cardElement(page, title).querySelector('.copy-btn');
    const distance = stops.indexOf(button) - stops.indexOf(page.document.getElementById('metarInput'));
    const tabs = Array(distance).fill('Tab');
    const back = Array(distance).fill('shift+Tab');
    const expected = button.dataset.copytext;
    let text = null;
    // The fetch's answer may still be on its way: press again until the card is the one expected.
    for (let attempt = 0; attempt < 8 && text !== expected; attempt += 1) {
      await session.pressKeys(window, ...tabs, 'space', ...back);
      text = await session.waitForClipboard(expected, 2_000);
    }
    return { text, expected };
  }

  // The elevation field's text as Ctrl+A, Ctrl+C copies it (a digit typed at its end and
  // taken out again, since an empty field copies nothing).
  async function elevationText() {
    await session.pressKeys(window, 'Tab', 'Tab', 'Tab', 'ctrl+End', '7', 'ctrl+a', 'ctrl+c', 'ctrl+End', 'BackSpace',
      'shift+Tab', 'shift+Tab', 'shift+Tab');
    const text = await session.clipboardText();
    return text?.endsWith('7') ? text.slice(0, -1) : null;
  }

  test('KDEN and Enter: the elevation from the table, six runways, one way favoured', async () => {
    await session.pressKeys(window, 'ctrl+a', 'k', 'd', 'e', 'n', 'Return');
    const runways = await copied('Runways', denver());
    assert.equal(runways.text, runways.expected);
    const lines = runways.text.split('\n');
    assert.equal(lines.length, 3 + 12, 'six runways, two ends each');
    assert.match(lines[2], /^Favoured: /);
    assert.equal(lines.filter((line) => line.includes('(favoured)')).length, lines[2].split(/, | and /).length);
    assert.equal(await elevationText(), '5431');
    const station = await copied('Station Information', denver());
    assert.match(station.text, /\nName: Denver International Airport\nPlace: Denver, United States\n/);
  });

  test('Use on 34L, by the keyboard, puts it in the runway field and into the Takeoff card', async () => {
    const { distance } = await replica(denver(), '.use-runway[data-runway="34L"]');
    await session.pressKeys(window, ...Array(distance).fill('Tab'), 'space');
    await sleep(500);
    // The page keeps the focus on 34L's new button: the same number of stops back.
    await session.pressKeys(window, ...Array(distance).fill('shift+Tab'));
    const takeoff = await copied('Takeoff & Landing Data', denver({ runway: '34L' }));
    assert.equal(takeoff.text, takeoff.expected);
    assert.match(takeoff.text, /\nRunway 34L: \d{3}° magnetic, 001° true\n/);
    assert.match(takeoff.text, /\nTailwind Comp\.: 8 kt$/);
  });

  test('an elevation the pilot typed is kept, with a note', async () => {
    await session.pressKeys(window, 'Tab', 'Tab', 'Tab', 'ctrl+a', '5', '0', '0', '0', 'shift+Tab', 'shift+Tab', 'shift+Tab');
    await session.pressKeys(window, 'ctrl+a', 'k', 'd', 'e', 'n', 'Return');
    await sleep(1_500);
    assert.equal(await elevationText(), '5000');
    const atmospherics = await copied('Calculated Atmospherics', denver({ elevation: '5000', runway: '34L' }));
    assert.equal(atmospherics.text, atmospherics.expected);
    assert.match(atmospherics.text, /\nAirport elevation 5000 ft differs from the airport table's 5431 ft by 431 ft\.$/);
    assert.equal(app.exitStatus, null, `the app exited: ${app.stderrText}`);
  });
});
