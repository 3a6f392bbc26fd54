// Save to simulator with the real app in a real window: pressed from the keyboard, the
// sample report lands as a valid preset in a throwaway Steam (Proton) prefix under the
// app's home; with no simulator on the machine GTK's save dialog asks, and Cancel writes
// nothing.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { Session, root, run } from './xvfb.mjs';
import { loadPage, tabOrder } from '../page/load-page.mjs';

const SIMULATOR = join('.local', 'share', 'Steam', 'steamapps', 'compatdata', '1250410', 'pfx', 'drive_c', 'users',
  'steamuser', 'AppData', 'Roaming', 'Microsoft Flight Simulator');
const PRESET = 'nimbra LHBP 111200Z.WPR';

// Tab presses from the start of the page to Save to simulator, as the page in jsdom has them.
async function tabsToSave() {
  const page = await loadPage();
  return tabOrder(page.document).indexOf(page.document.getElementById('saveButton')) + 1;
}

// Every .WPR file under `folder`.
function presetsUnder(folder) {
  return readdirSync(folder, { recursive: true }).filter((name) => String(name).toUpperCase().endsWith('.WPR'));
}

async function waitFor(what, probe, timeoutMs = 15_000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(150);
  }
}

describe('Save to simulator in the real window', { timeout: 300_000 }, () => {
  let session;
  let tabs;

  before(async () => {
    tabs = await tabsToSave();
  });

  after(async () => {
    await session?.close();
  });

  async function openApp() {
    await session?.close();
    session = await Session.start({ windowManager: true });
    return session;
  }

  test('the sample lands in the Proton prefix, equal to the expected file and valid', async () => {
    await openApp();
    const folder = join(session.home, SIMULATOR);
    mkdirSync(folder, { recursive: true });
    const app = session.launchApp();
    const window = await session.findWindow('^nimbra$', { app });
    await session.settledScreenshot(window, join(session.dir, 'start.png'));
    await session.pressKeys(window, ...Array(tabs).fill('Tab'), 'space');

    const file = join(folder, 'Weather', 'Presets', PRESET);
    await waitFor(file, () => presetsUnder(session.home).length > 0);
    assert.deepEqual(presetsUnder(session.home), [join(SIMULATOR, 'Weather', 'Presets', PRESET)]);
    assert.equal(readFileSync(file, 'utf8'), readFileSync(join(root, 'tests/host/presets/sample.WPR'), 'utf8'));
    const lint = await run('xmllint', ['--noout', '--schema', join(root, 'tests/host/presets/weather_preset.xsd'), file]);
    assert.equal(lint.code, 0, lint.stderr);
  });

  test('with no simulator, the save dialog asks and Cancel writes nothing', async () => {
    await openApp();
    const app = session.launchApp();
    const window = await session.findWindow('^nimbra$', { app });
    await session.settledScreenshot(window, join(session.dir, 'start.png'));
    await session.pressKeys(window, ...Array(tabs).fill('Tab'), 'space');

    const dialog = await session.findWindow('^Save weather preset$', { app });
    await session.pressKeys(dialog, 'Escape');
    await waitFor('the dialog to close', async () => {
      const found = await session.x('xdotool', ['search', '--onlyvisible', '--name', '^Save weather preset$']);
      return found.code !== 0;
    });
    await sleep(500);
    assert.deepEqual(presetsUnder(session.home), []);
    assert.equal(app.exitStatus, null, app.stderrText);
  });
});
