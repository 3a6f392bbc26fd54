// The airport table: its size (as committed, and as Brotli at the build's setting), the
// time to take it in (the script run, then the index), the time of one look-up, in Node
// and in Chromium (skipped when /usr/bin/chromium is absent); in the application's own
// window (WebKitGTK, build/bench/host/nimbra-bench under a private Xvfb, when built): when
// the table arrives after the sample's results are shown, the same again timed, and the
// look-ups; and the executables' sizes (build/nimbra, stripped, and
// build-windows/nimbra.exe when they have been built).
//
//   node bench/airports.mjs [--runs N]
import { existsSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { spawn, spawnSync } from 'node:child_process';
import { cpus, loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import vm from 'node:vm';
import { brotliCompressSync, constants } from 'node:zlib';

const root = fileURLToPath(new URL('..', import.meta.url));
const src = (name) => join(root, 'src', name);
const runsArg = process.argv.indexOf('--runs');
const runs = runsArg > 0 ? Math.max(1, Number(process.argv[runsArg + 1]) || 1) : 20;

const airportsJs = readFileSync(src('airports.js'), 'utf8');
const tableJs = readFileSync(src('airports-table.js'), 'utf8');
let tableText = '';
vm.runInContext(tableJs, vm.createContext({ registerAirportTable: (text) => { tableText = text; } }));
const codes = tableText.split('\n').filter((line) => /^[A-Z0-9]{4}\t/.test(line)).map((line) => line.slice(0, 4));
// Codes the table does not hold, one for each first two letters it has, and some it has not.
const misses = [...new Set(codes.map((code) => code.slice(0, 2)))].map((prefix) => `${prefix}99`).concat(['ZZZZ', '9999', 'QQQQ']);

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// Runs in the page (Chromium) or in a fresh realm (Node): takes the table in `runs` times,
// each in a fresh start of the look-up, and times every code's look-up.
function measure({ codes, misses, runs }) {
  const now = () => performance.now();
  const run = [];
  const register = [];
  for (let i = 0; i < runs; i += 1) {
    const started = now();
    globalThis.runTableScript();
    run.push(now() - started);
    const registerStarted = now();
    registerAirportTable(globalThis.lastTableText);
    register.push(now() - registerStarted);
  }
  const timeAll = (list) => {
    const started = now();
    let found = 0;
    for (const code of list) if (findAirport(code)) found += 1;
    return { microseconds: ((now() - started) * 1000) / list.length, found };
  };
  timeAll(codes); // warm-up
  const hits = [];
  const missTimes = [];
  for (let i = 0; i < 5; i += 1) {
    hits.push(timeAll(codes));
    missTimes.push(timeAll(misses));
  }
  // Each code's look-up timed alone (to the timer's resolution), once over every code.
  const single = codes.map((code) => {
    const started = now();
    findAirport(code);
    return now() - started;
  }).sort((a, b) => a - b);
  const p99 = single[Math.floor(single.length * 0.99)];
  const slowest = single[single.length - 1];
  return { run, register, hits, missTimes, p99, slowest };
}

function inNode() {
  const realm = vm.createContext({ performance });
  vm.runInContext(airportsJs, realm);
  vm.runInContext('registerAirportTable = ((original) => (text) => { globalThis.lastTableText = text; original(text); })(registerAirportTable);', realm);
  realm.runTableScript = () => vm.runInContext(tableJs, realm);
  const script = `(${measure})(${JSON.stringify({ codes, misses, runs })})`;
  return vm.runInContext(script, realm);
}

async function inChromium() {
  if (!existsSync('/usr/bin/chromium')) return null;
  const { chromium } = await import('playwright-core');
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: ['--no-sandbox', '--disable-gpu'] });
  try {
    const page = await browser.newPage();
    await page.route('**/*', (route) => {
      const url = route.request().url();
      if (url === 'https://bench.test/') return route.fulfill({ contentType: 'text/html', body: '<!DOCTYPE html><title>airports</title>' });
      if (url.startsWith('https://bench.test/airports-table.js')) return route.fulfill({ contentType: 'text/javascript', body: tableJs });
      return route.abort();
    });
    await page.goto('https://bench.test/');
    await page.addScriptTag({ content: airportsJs.replace(/\nif \(typeof window[\s\S]*$/, '\n') });
    await page.evaluate(() => {
      const original = registerAirportTable;
      window.registerAirportTable = (text) => { window.lastTableText = text; original(text); };
      window.runTableScript = () => { (0, eval)(document.tableScript); };
    });
    await page.evaluate((text) => { document.tableScript = text; }, tableJs);
    const result = await page.evaluate(`(${measure})(${JSON.stringify({ codes, misses, runs })})`);
    return { ...result, version: browser.version() };
  } finally {
    await browser.close();
  }
}

// The application's window, started cold, `starts` times.
async function inWebKit(starts) {
  const benchPath = join(root, 'build', 'bench', 'host', 'nimbra-bench');
  if (!existsSync(benchPath)) return null;
  const { Session } = await import('../scripts/xsession.mjs');
  const dir = mkdtempSync(join(tmpdir(), 'nimbra-airports-'));
  const file = join(dir, 'codes.json');
  writeFileSync(file, JSON.stringify(codes));
  const session = await Session.start();
  const results = [];
  try {
    for (let i = 0; i < starts; i += 1) {
      const child = spawn(benchPath, ['airports', file], { env: session.env, stdio: ['ignore', 'pipe', 'pipe'] });
      let stdout = '';
      let stderr = '';
      child.stdout.on('data', (chunk) => (stdout += chunk));
      child.stderr.on('data', (chunk) => (stderr += chunk));
      const timeout = setTimeout(() => child.kill('SIGTERM'), 120_000);
      const code = await new Promise((resolve) => child.once('exit', resolve));
      clearTimeout(timeout);
      const line = stdout.split('\n').find((text) => text.startsWith('airports '));
      if (!line) throw new Error(`nimbra-bench airports gave no figures (exit ${code}): ${stderr}`);
      results.push(JSON.parse(line.slice('airports '.length)));
    }
  } finally {
    await session.close();
    rmSync(dir, { recursive: true, force: true });
  }
  return results;
}

function executableSizes() {
  const rows = [];
  const linux = join(root, 'build', 'nimbra');
  if (existsSync(linux)) {
    const folder = mkdtempSync(join(tmpdir(), 'nimbra-strip-'));
    const stripped = join(folder, 'nimbra');
    const strip = spawnSync('strip', ['-o', stripped, linux]);
    rows.push(['build/nimbra', statSync(linux).size]);
    if (strip.status === 0) rows.push(['build/nimbra, stripped', statSync(stripped).size]);
    rmSync(folder, { recursive: true, force: true });
  }
  const windows = join(root, 'build-windows', 'nimbra.exe');
  if (existsSync(windows)) rows.push(['build-windows/nimbra.exe', statSync(windows).size]);
  return rows;
}

const format = (ms) => (Number.isFinite(ms) ? `${ms.toFixed(3)} ms` : "–");
const us = (value) => `${value.toFixed(2)} µs`;
const table = (header, rows) => {
  const widths = header.map((h, i) => Math.max(h.length, ...rows.map((r) => String(r[i]).length)));
  const line = (cells) => `| ${cells.map((c, i) => String(c).padEnd(widths[i])).join(' | ')} |`;
  return [line(header), line(widths.map((w) => '-'.repeat(w))), ...rows.map(line)].join('\n');
};

const brotli = brotliCompressSync(Buffer.from(tableJs), {
  params: { [constants.BROTLI_PARAM_QUALITY]: 11, [constants.BROTLI_PARAM_MODE]: constants.BROTLI_MODE_TEXT, [constants.BROTLI_PARAM_SIZE_HINT]: tableJs.length },
});
console.log(`Machine: ${cpus().length} x ${cpus()[0]?.model ?? '?'}, Node ${process.version}, load ${loadavg()[0].toFixed(1)}\n`);
console.log(table(['Airport table', 'Value'], [
  ['airports', codes.length.toLocaleString('en')],
  ['runways', tableText.split('\n').filter((l) => /^[A-Z0-9]{4}\t/.test(l)).reduce((n, l) => n + l.split('\t').length - 10, 0).toLocaleString('en')],
  ['table text, characters', tableText.length.toLocaleString('en')],
  ['src/airports-table.js, bytes', Buffer.byteLength(tableJs).toLocaleString('en')],
  ['the same, Brotli quality 11 (as embedded), bytes', brotli.length.toLocaleString('en')],
]));

const engines = [['Node (V8)', inNode()]];
const chromium = await inChromium();
if (chromium) engines.push([`Chromium ${chromium.version}`, chromium]);
const rows = [];
for (const [name, r] of engines) {
  rows.push([
    name,
    format(r.run[0]),
    format(median(r.run.slice(1))),
    format(median(r.register)),
    us(median(r.hits.map((h) => h.microseconds))),
    us(median(r.missTimes.map((h) => h.microseconds))),
    format(r.p99),
    format(r.slowest),
  ]);
}
console.log(`\n${runs} runs of the table's script, ${codes.length} codes looked up 5 times, ${misses.length} absent codes:\n`);
console.log(table(['Engine', 'table script, first run', 'later runs, median', 'index only, median', 'look-up, mean', 'absent code, mean', 'one look-up, 99th percentile', 'slowest'], rows));

const webkit = await inWebKit(Math.min(runs, 5));
const serveMicroseconds = (() => {
  const benchPath = join(root, 'build', 'bench', 'host', 'nimbra-bench');
  if (!existsSync(benchPath)) return null;
  const sizes = spawnSync(benchPath, ['sizes'], { encoding: 'utf8' });
  const asset = sizes.status === 0 ? JSON.parse(sizes.stdout).assets.find((a) => a.path === '/airports-table.js') : null;
  return asset ? asset.serveMicroseconds : null;
})();
if (webkit) {
  const column = (name) => format(median(webkit.map((r) => r[name]).filter(Number.isFinite)));
  console.log(`\nIn the application's window (WebKitGTK under Xvfb), ${webkit.length} cold starts, medians:\n`);
  console.log(table(['Airport table in the application', 'Median'], [
    ['arrived, after the sample\'s results were shown', column('arrivedAfterShownMs')],
    ['again: script element to its load event (served, parsed, run)', column('againMs')],
    ...(serveMicroseconds === null ? [] : [['of which the host serving it (Brotli decompression)', format(serveMicroseconds / 1000)]]),
    ['again: the index alone', column('indexMs')],
    ['one look-up, mean over every code', us(median(webkit.map((r) => r.lookUpMicroseconds)))],
    ['codes found', `${webkit[0].found} of ${webkit[0].codes}`],
  ]));
}

const sizes = executableSizes();
if (sizes.length) console.log(`\n${table(['Executable', 'Bytes'], sizes.map(([n, b]) => [n, b.toLocaleString('en')]))}`);
