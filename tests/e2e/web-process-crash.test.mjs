// WebKit's web process killed under the running app: the window stays and shows the
// page afresh (its sample, its start theme), up to three times in a minute; the fourth
// loss within the minute is shown in the Error dialog, and once it is dismissed the app
// ends with 101 and the running-failure message.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { Session, exitWithin } from './xvfb.mjs';

let session;

before(async () => {
  session = await Session.start({ windowManager: true });
});

after(async () => {
  await session?.close();
});

// The pid of the app's web process (a child named WebKitWebProcess), or null.
function webProcessOf(appPid) {
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    let stat;
    try {
      stat = readFileSync(join('/proc', entry, 'stat'), 'utf8');
    } catch {
      continue; // gone meanwhile
    }
    // "pid (comm) state ppid ..."; the command name may hold spaces or parentheses.
    const close = stat.lastIndexOf(')');
    const name = stat.slice(stat.indexOf('(') + 1, close);
    const parent = Number(stat.slice(close + 2).split(' ')[1]);
    if (parent === appPid && name.startsWith('WebKitWebProces')) return Number(entry);
  }
  return null;
}

async function newWebProcess(appPid, old, timeoutMs = 20_000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const pid = webProcessOf(appPid);
    if (pid && pid !== old) return pid;
    if (Date.now() > deadline) return null;
    await sleep(100);
  }
}

test('a killed web process is replaced and the page starts over, three times a minute, then exit 101', { timeout: 240_000 }, async () => {
  const app = session.launchApp();
  const window = await session.findWindow('^nimbra$', { app });
  const changedFrom = async (shot, name, timeoutMs = 10_000) => {
    const deadline = Date.now() + timeoutMs;
    while (Date.now() < deadline) {
      if ((await session.screenshot(window, join(session.dir, name))).hash !== shot.hash) return true;
      await sleep(100);
    }
    return false;
  };
  const start = await session.settledScreenshot(window, join(session.dir, 'start.png'));
  let firstLoss = null;

  for (let loss = 1; loss <= 3; loss++) {
    // The theme switch (the first Tab stop) changes what the page shows; a fresh page
    // shows its start theme again.
    await session.pressKeys(window, 'Tab', 'space');
    assert.ok(await changedFrom(start, `switched-${loss}.png`), 'the theme switch changed nothing: the test would prove nothing');

    const web = webProcessOf(app.pid);
    assert.ok(web, 'no web process found under the app');
    process.kill(web, 'SIGKILL');
    firstLoss ??= Date.now();
    assert.ok(await newWebProcess(app.pid, web), `no new web process after loss ${loss}; stderr: ${app.stderrText}`);
    const again = await session.settledScreenshot(window, join(session.dir, `again-${loss}.png`));
    assert.equal(app.exitStatus, null, `the app exited after loss ${loss}: ${app.stderrText}`);
    assert.equal(again.hash, start.hash, `after loss ${loss} the window does not show the page as it starts`);
  }

  assert.ok(Date.now() - firstLoss < 55_000, 'three reloads took most of a minute: the fourth loss would prove nothing');
  process.kill(webProcessOf(app.pid), 'SIGKILL');
  const dialog = await session.findWindow('^Error$', { app });
  assert.equal(app.exitStatus, null, 'the app waits for the dialog to be dismissed');
  await session.pressKeys(dialog, 'Return');
  const status = await exitWithin(app, 15_000);
  assert.ok(status, 'the app still runs 15 s after a fourth loss within the minute');
  assert.equal(status.code, 101, `exit ${JSON.stringify(status)}; stderr: ${app.stderrText}`);
  assert.match(app.stderrText, /^error while running nimbra application: the WebKitGTK web process crashed too often/m);
});
