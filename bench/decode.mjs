// Decoder throughput: the page's parseMetar and parseTaf against the npm package
// metar-taf-parser (used as a black box: its parseMetar and parseTAF) over the whole corpus,
// the same texts to both. Prints reports per second, the ratio and how many reports each
// throws on.
//
//   node bench/decode.mjs [--rounds N] [--ref COMMIT]
//
// With --ref, the decoders' files of COMMIT (read with git) run in the same rounds beside
// those of src/, each pair of a kind in turn, and get rows of their own: before and after a
// change, against the same peer figures.
// The decoders' files (src/numbers.js, metar.js, remarks.js, taf.js) are compiled into this
// realm (tests/decoders.mjs), so both decoders run under the same engine and the same
// harness. Every text is first put in the form Parse hands to the decoders (white space
// collapsed, trimmed, upper case). After a warm-up pass of each, every round runs both
// decoders over the whole corpus (a fast one several times); the figure is the median round.
import { execFileSync } from 'node:child_process';
import { createRequire } from 'node:module';
import v8 from 'node:v8';
import vm from 'node:vm';
import * as peer from 'metar-taf-parser';
import { readMetars, readTafs } from '../tests/corpus/corpus.mjs';
import { DECODER_FILES, loadDecoders } from '../tests/decoders.mjs';
import { machine, median, table } from './report.mjs';

const argRounds = process.argv.indexOf('--rounds');
const ROUNDS = argRounds > 0 ? Number(process.argv[argRounds + 1]) : 5;

const argRef = process.argv.indexOf('--ref');
const REF = argRef > 0 ? process.argv[argRef + 1] : null;

const page = loadDecoders();
const refPage = REF && loadDecoders(DECODER_FILES.map((file) => execFileSync('git', ['show', `${REF}:src/${file}`], { encoding: 'utf8' })));
const metars = readMetars().map(page.normaliseReport);
const tafs = readTafs().map(page.normaliseReport);
const peerVersion = createRequire(import.meta.url)('metar-taf-parser/package.json').version;

// A full garbage collection before each timed pass, so that neither decoder pays for the
// garbage the other left behind.
v8.setFlagsFromString('--expose-gc');
const collectGarbage = vm.runInNewContext('gc');

// Runs `decode` over every report `repeat` times: elapsed ms and how many threw (in one
// round of the reports). The sink keeps the results alive, so no call can be dropped as
// dead code.
let sink = 0;
function pass(decode, reports, repeat = 1) {
  let throws = 0;
  collectGarbage();
  const started = performance.now();
  for (let time = 0; time < repeat; time += 1) {
    for (const report of reports) {
      try {
        if (decode(report)) sink += 1;
      } catch {
        throws += 1;
      }
    }
  }
  return { ms: performance.now() - started, throws: throws / repeat };
}

const runs = [
  { name: 'nimbra METAR', decode: page.parseMetar, reports: metars },
  { name: 'peer METAR', decode: peer.parseMetar, reports: metars },
  { name: 'nimbra TAF', decode: page.parseTaf, reports: tafs },
  { name: 'peer TAF', decode: peer.parseTAF, reports: tafs },
  ...(REF ? [
    { name: `${REF} METAR`, decode: refPage.parseMetar, reports: metars },
    { name: `${REF} TAF`, decode: refPage.parseTaf, reports: tafs },
  ] : []),
];
// The warm-up passes also set how many times a pass goes over the corpus: enough to last
// about half a second, so that a fast decoder is not timed over a few milliseconds only. The
// second pass sets it: the first runs largely before the engine has compiled the decoder.
for (const run of runs) {
  run.throws = pass(run.decode, run.reports).throws;
  run.repeat = Math.max(1, Math.ceil(500 / pass(run.decode, run.reports).ms));
  run.times = [];
}
// Every round runs each decoder once, the two of a kind back to back, the one that goes
// first alternating from round to round.
for (let round = 0; round < ROUNDS; round += 1) {
  const kinds = REF ? [[runs[0], runs[1], runs[4]], [runs[2], runs[3], runs[5]]] : [[runs[0], runs[1]], [runs[2], runs[3]]];
  for (const pair of kinds) {
    for (const run of round % 2 === 0 ? pair : [...pair].reverse()) {
      run.times.push(pass(run.decode, run.reports, run.repeat).ms / run.repeat);
    }
  }
}
if (sink === 0) throw new Error('no decoder returned anything');

const rate = (run) => run.reports.length / (median(run.times) / 1000);
const [ourMetar, peerMetar, ourTaf, peerTaf] = runs;
const row = (kind, ours, theirs, target) => [
  kind,
  ours.reports.length.toLocaleString('en-US'),
  Math.round(rate(ours)).toLocaleString('en-US'),
  Math.round(rate(theirs)).toLocaleString('en-US'),
  `${(rate(ours) / rate(theirs)).toFixed(1)}x`,
  target,
  String(ours.throws),
  String(theirs.throws),
];

console.log(`Decoder throughput over the corpus, median of ${ROUNDS} rounds (${machine()})\n`);
console.log(table(
  ['Reports', 'Count', 'nimbra /s', `metar-taf-parser ${peerVersion} /s`, 'Ratio', 'Target', 'nimbra throws', 'peer throws'],
  [
    row('METAR', ourMetar, peerMetar, '>= 30x'),
    ...(REF ? [row(`METAR (${REF})`, runs[4], peerMetar, '')] : []),
    row('TAF', ourTaf, peerTaf, '>= 15x'),
    ...(REF ? [row(`TAF (${REF})`, runs[5], peerTaf, '')] : []),
  ],
));
