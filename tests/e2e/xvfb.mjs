// The end-to-end tests' side of scripts/xsession.mjs (the real app in a private Xvfb
// display): that module as it is, the test build that asks a loopback weather service,
// and where WebKit's helpers live.
import { realpathSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { check, root } from '../../scripts/xsession.mjs';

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
