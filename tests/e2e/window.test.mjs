// The real app in a real window: its size and title, the page it shows, the
// clipboard text of its Copy buttons, and closing it as a user would.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { Session, exitWithin } from './xvfb.mjs';
import { loadPage, readCards, tabOrder } from '../page/load-page.mjs';

describe('nimbra in a window under a window manager', { timeout: 300_000 }, () => {
  let session;
  let app;
  let window;
  let page;

  before(async () => {
    session = await Session.start({ windowManager: true });
    app = session.launchApp();
    window = await session.findWindow('^nimbra$', { app });
    // The same page in jsdom tells what the window's cards hold.
    page = await loadPage();
  });

  after(async () => {
    await session?.close();
  });

  test('the window is titled nimbra and its inner size is 800 x 600', { timeout: 30_000 }, async () => {
    assert.equal(await session.windowName(window), 'nimbra');
    assert.deepEqual(await session.windowSize(window), { width: 800, height: 600 });
  });

  test('the window shows the page, not a blank view', { timeout: 90_000 }, async () => {
    const shot = await session.settledScreenshot(window, join(session.dir, 'window.png'));
    assert.ok(shot.colours >= 64, `only ${shot.colours} colours on screen`);
    assert.equal(app.exitStatus, null, `the app exited: ${app.stderrText}`);
  });

  test('a Copy button pressed from the keyboard puts the exact card text on the clipboard', { timeout: 120_000 }, async (t) => {
    const cards = readCards(page);
    const tabStops = tabOrder(page.document);
    const expectations = [
      // "°" in its direction
      { title: 'Wind', mustHold: /°/u },
      // weather icons are emoji
      { title: 'Visibility & Phenomena', mustHold: /\p{Extended_Pictographic}/u },
    ];
    // Tab visits the theme switch, the five fields with Fetch after the METAR, Parse, Save to
    // simulator, then the cards.
    assert.deepEqual(
      tabStops.slice(0, 10).map(describeStop),
      ['theme-toggle', 'metarInput', 'fetchButton', 'tafInput', 'airportElevation', 'runwayHeading',
        'transitionAltitude', 'parseButton', 'saveButton', 'copy-btn'],
    );
    // The window must have finished its start (sample parsed) before keys go in.
    await session.settledScreenshot(window, join(session.dir, 'before-keys.png'));

    let focused = 0; // nothing inside the page has the focus yet
    for (const { title, mustHold } of expectations) {
      await t.test(title, async () => {
        const card = cards.msfs.find((candidate) => candidate.title === title);
        assert.ok(card, `the page has no card "${title}"`);
        assert.match(card.copyText, mustHold, `"${title}" copies no such character: the test would prove nothing`);
        const button = page.document
          .querySelectorAll('#msfs-grid > .result-card')
          [cards.msfs.indexOf(card)].querySelector('.copy-btn');
        const stop = tabStops.indexOf(button) + 1;
        assert.ok(stop > focused, `the Copy button of "${title}" is not reachable with Tab`);
        const tabs = Array(stop - focused).fill('Tab');
        focused = stop;
        await session.pressKeys(window, ...tabs, 'space');
        const copied = await session.waitForClipboard(card.copyText);
        assert.equal(copied, card.copyText);
      });
    }
  });

  test('Alt+F4 closes the window and the process ends promptly with exit code 0', { timeout: 30_000 }, async () => {
    assert.equal(app.exitStatus, null, `the app had already exited: ${app.stderrText}`);
    await session.pressKeys(window, 'alt+F4');
    const status = await exitWithin(app, 5_000);
    assert.ok(status, 'the app still runs 5 s after Alt+F4');
    assert.deepEqual({ code: status.code, signal: status.signal }, { code: 0, signal: null }, app.stderrText);
  });
});

function describeStop(element) {
  return element.id || element.className;
}
