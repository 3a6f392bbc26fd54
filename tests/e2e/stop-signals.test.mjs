// Asked to stop by a signal (a logout, a terminal's Ctrl+C or hang-up, a service
// manager), the app closes its window as the close button does and exits with 0.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { Session, exitWithin } from './xvfb.mjs';

let session;

before(async () => {
  session = await Session.start();
});

after(async () => {
  await session?.close();
});

// Ctrl+C in a terminal reaches the whole process group, WebKit's helpers included.
const cases = [
  { signal: 'SIGTERM', group: false },
  { signal: 'SIGINT', group: false },
  { signal: 'SIGINT', group: true },
  { signal: 'SIGHUP', group: false },
];

for (const { signal, group } of cases) {
  test(`${signal}${group ? ' to the process group' : ''} closes the window and exits 0`, { timeout: 60_000 }, async () => {
    const app = session.launchApp();
    const window = await session.findWindow('^nimbra$', { app });
    // A running app, not one still starting its web engine: WebKit itself aborts when a
    // helper it is still spawning dies at once, which no host can answer.
    await session.settledScreenshot(window, join(session.dir, `before-${signal}.png`));
    process.kill(group ? -app.pid : app.pid, signal);
    const status = await exitWithin(app, 10_000);
    assert.ok(status, `the app still runs 10 s after ${signal}`);
    assert.deepEqual({ code: status.code, signal: status.signal }, { code: 0, signal: null }, app.stderrText);
  });
}
