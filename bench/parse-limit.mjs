// Parse of the longest texts the page decodes, in the real window: nimbra-bench (the
// application's window and page, built by the same code) under a private Xvfb runs each case
// in the page (see kParseProbe in bench/host/nimbra_bench.cpp) and reports, per run, the time
// from the click on Parse to the click handled (decoded, every card in the DOM) and to the
// first frame drawn after it. Figures only: nothing passes or fails.
//
//   node bench/parse-limit.mjs [--runs N] [--only TEXT] [--page FILE]
//
// --only keeps the cases whose name holds TEXT; --page serves FILE as the page (and takes
// the limits from it), to weigh a change of the page before building it in.
//
// The cases fill the METAR and TAF texts up to the page's own limits (METAR_MAX_LENGTH and
// TAF_MAX_LENGTH, read from src/index.html) with the groups that cost the most rows: cloud
// layers (five rows each), runway visual ranges, weather codes, forecast pieces; and two
// texts past the limits, which get the message. Needs the build (scripts/setup.sh).
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { parseArgs } from 'node:util';
import { Session, root } from '../scripts/xsession.mjs';
import { SAMPLE_METAR, SAMPLE_TAF } from '../tests/browser/browser.mjs';
import { machine, median, percentile, table } from './report.mjs';

const { values: options } = parseArgs({
  options: {
    runs: { type: 'string', default: '20' }, only: { type: 'string', default: '' }, page: { type: 'string' },
  },
});
const runs = Number(options.runs);
const benchPath = join(root, 'build', 'bench', 'host', 'nimbra-bench');

const page = readFileSync(options.page ?? join(root, 'src', 'index.html'), 'utf8');
const limit = (name) => Number(new RegExp(`const ${name} = (\\d+);`).exec(page)[1]);
const METAR_MAX = limit('METAR_MAX_LENGTH');
const TAF_MAX = limit('TAF_MAX_LENGTH');

// `head` and then `group` said over and over, as long as the text stays within `length`.
function fill(head, group, length) {
  let text = head;
  while (text.length + 1 + group.length <= length) text += ` ${group}`;
  return text;
}
const METAR_HEAD = 'XXXX 111200Z 27015KT 9999';
const TAF_HEAD = 'TAF XXXX 111100Z 1112/1212 27015KT 9999 SCT030';

const cases = [
  { name: 'the sample', metar: SAMPLE_METAR, taf: SAMPLE_TAF },
  { name: 'METAR at the limit: cloud layers', metar: fill(METAR_HEAD, 'OVC001', METAR_MAX), taf: '' },
  { name: 'METAR at the limit: runway visual ranges', metar: fill(METAR_HEAD, 'R27L/1200', METAR_MAX), taf: '' },
  { name: 'METAR at the limit: codes without icon', metar: fill(METAR_HEAD, 'FU', METAR_MAX), taf: '' },
  { name: 'METAR at the limit: codes with icon', metar: fill(METAR_HEAD, '+TSRA', METAR_MAX), taf: '' },
  { name: 'TAF at the limit: TEMPO pieces', metar: SAMPLE_METAR, taf: fill(TAF_HEAD, 'TEMPO', TAF_MAX) },
  { name: 'TAF at the limit: FM pieces', metar: SAMPLE_METAR,
    taf: fill(TAF_HEAD, 'FM111500 27015G25KT 4000 SHRA BKN010', TAF_MAX) },
  { name: 'both at the limit: layers and TEMPO pieces',
    metar: fill(METAR_HEAD, 'OVC001', METAR_MAX), taf: fill(TAF_HEAD, 'TEMPO', TAF_MAX) },
  { name: 'METAR of 100 KB (over the limit)', metar: fill(METAR_HEAD, 'OVC001', 100_000), taf: '' },
  { name: 'TAF of 1 MB (over the limit)', metar: SAMPLE_METAR, taf: fill(TAF_HEAD, 'TEMPO', 1_000_000) },
].filter(({ name }) => name.includes(options.only)).map((item) => ({ ...item, runs }));

async function runBench(session, file) {
  const child = spawn(benchPath, ['parse', file, ...(options.page ? [options.page] : [])], { env: session.env, stdio: ['ignore', 'pipe', 'pipe'] });
  let stdout = '';
  let stderr = '';
  child.stdout.on('data', (chunk) => (stdout += chunk));
  child.stderr.on('data', (chunk) => (stderr += chunk));
  const timeout = setTimeout(() => child.kill('SIGTERM'), 600_000);
  const code = await new Promise((resolve) => child.once('exit', resolve));
  clearTimeout(timeout);
  const line = stdout.split('\n').find((text) => text.startsWith('parse '));
  if (!line) throw new Error(`nimbra-bench parse gave no figures (exit ${code}): ${stderr}`);
  return JSON.parse(line.slice('parse '.length));
}

const dir = mkdtempSync(join(tmpdir(), 'nimbra-parse-limit-'));
const session = await Session.start();
let results;
try {
  const file = join(dir, 'cases.json');
  writeFileSync(file, JSON.stringify(cases));
  results = await runBench(session, file);
} finally {
  await session.close();
  rmSync(dir, { recursive: true, force: true });
}

const ms = (value) => `${value.toFixed(1)} ms`;
console.log(`Parse to the first frame in the real window (WebKitGTK under Xvfb), ${runs} runs a case; `
  + `limits ${METAR_MAX} (METAR) and ${TAF_MAX} (TAF) characters (${machine()})\n`);
console.log(table(
  ['Case', 'METAR / TAF chars', 'Shown', 'Handled, median', 'First frame, median', '95th percentile', 'Max'],
  results.map(({ name, metarLength, tafLength, handled, drawn, shown }) => [
    name, `${metarLength} / ${tafLength}`, shown.startsWith('message') ? 'message' : shown,
    ms(median(handled)), ms(median(drawn)), ms(percentile(drawn, 0.95)), ms(Math.max(...drawn)),
  ]),
));
