// When the web view cannot start, the app says so in a dialog and ends with
// exit code 101. WebKit's helper programs are hidden from the app alone: a
// private mount namespace with an empty directory bound over theirs, so the
// system is not touched.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { Session, exitWithin, run, webkitHelperDir } from './xvfb.mjs';

let session;
let helperDir;
let cannotHide = null;

before(async () => {
  helperDir = await webkitHelperDir();
  // A mount namespace needs root (or the right to create one); say why when it can't be had.
  const probe = await run('unshare', ['-m', 'true']);
  if (probe.code !== 0) cannotHide = `unshare -m is not allowed here: ${probe.stderr.trim()}`;
  session = await Session.start();
});

after(async () => {
  await session?.close();
});

test('without its web view helpers the app shows the Error dialog, then exits 101', { timeout: 90_000 }, async (t) => {
  if (cannotHide) {
    t.skip(cannotHide);
    return;
  }
  const empty = join(session.dir, 'no-webkit-helpers');
  mkdirSync(empty);
  const app = session.launchApp({
    prefix: ['unshare', '-m', 'sh', '-c', 'mount --bind "$0" "$1" && exec "$2"', empty, helperDir],
  });
  // launchApp appends the app's path: it arrives as "$2".
  const dialog = await session.findWindow('^Error$', { app });
  assert.equal(app.exitStatus, null, 'the app must wait for the dialog to be dismissed');

  await session.pressKeys(dialog, 'Return');
  const status = await exitWithin(app, 10_000);
  assert.ok(status, 'the app still runs 10 s after the dialog was dismissed');
  assert.equal(status.code, 101, `exit ${JSON.stringify(status)}; stderr: ${app.stderrText}`);
  assert.match(app.stderrText, /^Failed to setup app: \S/m);
});
