// The end-to-end tests' side of scripts/xsession.mjs (the real app in a private Xvfb
// display): that module as it is, the test build that asks a loopback weather service,
// and where WebKit's helpers live.
import { realpathSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { check, root, run } from '../../scripts/xsession.mjs';

export { Session, appPath, exitWithin, root, run } from '../../scripts/xsession.mjs';

// The test build that asks a loopback weather service (NIMBRA_LOOPBACK_WEATHER_PORT).
export const loopbackAppPath = process.env.NIMBRA_LOOPBACK_BINARY || join(root, 'build', 'nimbra-loopback');

// The directory of WebKit's helper processes, beside the WebKitGTK library the
// app loads. Hiding it is how the tests make the web view unable to start.
export async function webkitHelperDir() {
  const listing = await check('ldconfig', ['-p']);
  const line = listing.split('\n').find((entry) => entry.includes('libwebkit2gtk-4.1.so.0 '));
  if (!line) throw new Error('libwebkit2gtk-4.1.so.0 is not in the linker cache');
  const library = line.split('=>')[1].trim();
  return realpathSync(join(dirname(library), 'webkit2gtk-4.1'));
}

// What a screen reader hears of the page's live region in the running app: its text as the
// accessibility tree (AT-SPI) gives it, or null before the app is in the tree. The session
// needs its own bus (Session.start({ sessionBus: true })).
export async function liveRegionText(session) {
  // Debian's own Python: its GObject bindings (python3-gi) are Debian packages.
  const result = await run('/usr/bin/python3', [join(root, 'tests', 'e2e', 'live-region.py')], { env: session.env,
    timeoutMs: 20_000 });
  if (result.code !== 0) throw new Error(`live-region.py failed (${result.code ?? result.signal}): ${result.stderr}`);
  return JSON.parse(result.stdout.toString('utf8'));
}
