// Decoder throughput: the page's parseMetar and parseTaf against the npm package
// metar-taf-parser (used as a black box: its parseMetar and parseTAF) over the whole corpus,
// the same texts to both. Prints reports per second, the ratio and how many reports each
// throws on.
//
//   node bench/decode.mjs [--rounds N]
//
// The decoders' files (src/numbers.js, metar.js, remarks.js, taf.js) are compiled into this
// realm (tests/decoders.mjs), so both decoders run under the same engine and the same
// harness. Every text is first put in the form Parse hands to the decoders (white space
// collapsed, trimmed, upper case). After a warm-up pass of each, every round runs both
// decoders over the whole corpus (a fast one several times); the figure is the median round.
import { createRequire } from 'node:module';
import v8 from 'node:v8';
import vm from 'node:vm';
import * as peer from 'metar-taf-parser';
import { readMetars, readTafs } from '../tests/corpus/corpus.mjs';
import { loadDecoders } from '../tests/decoders.mjs';
import { machine, median, table } from './report.mjs';

const argRounds = process.argv.indexOf('--rounds');
const ROUNDS = argRounds > 0 ? Number(process.argv[argRounds + 1]) : 5;

const page = loadDecoders();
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
];
// The warm-up pass also sets how many times a pass goes over the corpus: enough to last
// about half a second, so that a fast decoder is not timed over a few milliseconds only.
for (const run of runs) {
  const warmUp = pass(run.decode, run.reports);
  run.throws = warmUp.throws;
  run.repeat = Math.max(1, Math.ceil(500 / warmUp.ms));
  run.times = [];
}
// Every round runs each decoder once, the two of a kind back to back, the one that goes
// first alternating from round to round.
for (let round = 0; round < ROUNDS; round += 1) {
  for (const pair of [[runs[0], runs[1]], [runs[2], runs[3]]]) {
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
  [row('METAR', ourMetar, peerMetar, '>= 30x'), row('TAF', ourTaf, peerTaf, '>= 15x')],
));
