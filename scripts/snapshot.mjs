// Shows nimbra on its sample report in a virtual display (Xvfb), saves a PNG
// of its window once the page has settled, then closes the window the way a
// user does. Used by run.sh on machines without a display.
//   node scripts/snapshot.mjs [out.png]
import { mkdirSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { Session, exitWithin, root } from './xsession.mjs';

const target = resolve(process.argv[2] ?? `${root}/out/nimbra-sample.png`);
mkdirSync(dirname(target), { recursive: true });

const session = await Session.start({ windowManager: true });
let failed = false;
try {
  const app = session.launchApp();
  const window = await session.findWindow('^nimbra$', { app });
  console.log(`snapshot: window ${window} is up on ${session.display}; waiting for the sample results`);
  await session.settledScreenshot(window, target);
  console.log(`snapshot: saved ${target}`);
  // The result cards start below the fold of the 800 x 600 window: scroll
  // down with the mouse wheel for a second picture of them.
  const results = target.replace(/(\.png)?$/, '-results.png');
  await session.x('xdotool', ['mousemove', '--window', window, '400', '300', 'click', '--repeat', '6', '--delay', '50', '5']);
  await session.settledScreenshot(window, results, { quietMs: 1_000 });
  console.log(`snapshot: saved ${results}`);
  await session.x('wmctrl', ['-i', '-c', window]);
  const status = await exitWithin(app, 5_000);
  if (!status) console.log('snapshot: the app did not close within 5 s; ending it');
  else if (status.code !== 0) console.log(`snapshot: the app ended with ${status.code ?? status.signal}`);
} catch (error) {
  failed = true;
  console.error(`snapshot: ${error.message}`);
} finally {
  await session.close();
}
process.exit(failed ? 1 : 0);
