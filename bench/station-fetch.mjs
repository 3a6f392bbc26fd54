// Reports by station code when the pilot hurries: the test build of the app
// (nimbra-loopback) in a real window under Xvfb, keys typed through X, against the
// loopback stand-in of the weather service. Two figures, from the Enter of the last
// station typed to its METAR in the METAR field:
//   - a station that never answers, then KDEN (answering at once);
//   - ten stations typed 0.3 s apart, each answered after 2 s.
// The field is read with Ctrl+A, Ctrl+C, which change nothing in it (typing there would
// make the running fetch's answer stale, as it should).
//
//   node bench/station-fetch.mjs [--binary PATH]   (default build/nimbra-loopback)
import { parseArgs } from 'node:util';
import { setTimeout as sleep } from 'node:timers/promises';
import { Session, loopbackAppPath } from '../tests/e2e/xvfb.mjs';
import { denverAs, startWeatherService } from '../tests/e2e/weather-service.mjs';
import { machine } from './report.mjs';

const { values: options } = parseArgs({ options: { binary: { type: 'string', default: loopbackAppPath } } });
const TEN = Array.from({ length: 10 }, (_, i) => `KX${String(i).padStart(2, '0')}`);
const GIVE_UP_MS = 25_000;

const service = await startWeatherService({ stations: Object.fromEntries(TEN.map((code) => [code, denverAs(code)])) });
const session = await Session.start({ windowManager: true });
try {
  const app = session.launchApp({ binary: options.binary, env: { NIMBRA_LOOPBACK_WEATHER_PORT: String(service.port) } });
  const window = await session.findWindow('^nimbra$', { app });
  await sleep(3_000);
  await session.pressKeys(window, 'Tab', 'Tab');

  const type = (code) => session.pressKeys(window, 'ctrl+a', ...code.split(''), 'Return');
  // Milliseconds from now until the METAR field holds `code`'s METAR, or null.
  async function timeUntilShown(code) {
    const started = Date.now();
    while (Date.now() - started < GIVE_UP_MS) {
      await session.pressKeys(window, 'ctrl+a', 'ctrl+c');
      if ((await session.clipboardText())?.startsWith(`METAR ${code} `)) return Date.now() - started;
      await sleep(50);
    }
    return null;
  }
  const seconds = (ms) => (ms === null ? `not shown within ${GIVE_UP_MS / 1000} s` : `${(ms / 1000).toFixed(1)} s`);

  service.hold('NEVR');
  await type('NEVR');
  await sleep(300);
  await type('KDEN');
  const afterSilent = await timeUntilShown('KDEN');

  for (const code of TEN) service.delay(code, 2_000);
  for (const code of TEN.slice(0, -1)) {
    await type(code);
    await sleep(300);
  }
  await type(TEN.at(-1));
  const tenth = await timeUntilShown(TEN.at(-1));

  console.log(machine());
  console.log(`binary: ${options.binary}\n`);
  console.log('| Station fetch | Last station shown after its Enter |\n|---|---|');
  console.log(`| never-answering station, then KDEN | ${seconds(afterSilent)} |`);
  console.log(`| ten stations 0.3 s apart, each answered in 2 s | ${seconds(tenth)} |`);
  service.release('NEVR');
} finally {
  await session.close();
  await service.close();
}
