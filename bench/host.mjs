// Host benchmarks: cold start under Xvfb, memory of the host and of the web view's
// processes, executable size, compressed page size and the cost of serving the page.
//
//   node bench/host.mjs [--runs N] [--settle MS] [--modes page,empty,bare,app]
//                       [--page FILE] [--json FILE]
//
// Cold starts are timed with build/bench/host/nimbra-bench (the application's main window,
// built by the same code, with a stopwatch), from exec to the sample's results on screen,
// beside two floors: the same window serving an empty page ("empty"), and a web view with
// the toolkit's defaults showing an empty document ("bare"). --page adds the mode "file":
// the same window serving FILE as the page, to weigh a change of the page before building
// it in. "app" runs the real build/nimbra, for its memory. Every run is a new process
// with a new home (no profile, no caches of its own), and the modes take turns in an order
// that rotates, so that whatever else the machine does weighs on all of them alike. Memory
// is read `settle` ms after the page is shown, for the host and each of its WebKit helpers.
//
// The output is Markdown, ready for bench/README.md.
import { spawn, spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { parseArgs } from 'node:util';
import { Session, appPath, root } from '../scripts/xsession.mjs';
import { machine, median, table } from './report.mjs';

const { values: options } = parseArgs({
  options: {
    runs: { type: 'string', default: '10' },
    settle: { type: 'string', default: '1000' },
    modes: { type: 'string', default: 'page,empty,bare,app' },
    page: { type: 'string' },
    json: { type: 'string' },
  },
});
const runs = Number(options.runs);
const settleMs = Number(options.settle);
const chosen = options.modes.split(',');
const modes = ['page', 'empty', 'bare'].filter((mode) => chosen.includes(mode));
if (options.page) modes.splice(1, 0, 'file');
const measureApp = chosen.includes('app');
const benchPath = join(root, 'build', 'bench', 'host', 'nimbra-bench');
const benchArgs = (mode) => (mode === 'file' ? ['file', options.page] : [mode]);

const titles = {
  page: 'nimbra',
  file: `nimbra with ${options.page}`,
  empty: 'empty page, same window',
  bare: 'bare web view',
  app: 'build/nimbra',
};
const events = [
  ['main', 'main() entered'],
  ['gtk-ready', 'GTK initialised'],
  ['window-open', 'window and web view built, load started'],
  ['load-committed', 'document committed'],
  ['page-dom-content-loaded', 'DOMContentLoaded handled (sample parsed)'],
  ['page-first-contentful-paint', 'first contentful paint'],
  ['load-finished', 'load finished'],
  ['shown', 'shown (two frames after)'],
];
const roles = ['host', 'web', 'network', 'other', 'total'];
const roleTitles = {
  host: 'host process',
  web: 'WebKitWebProcess',
  network: 'WebKitNetworkProcess',
  other: 'other children',
  total: 'all',
};

const now = () => performance.timeOrigin + performance.now();

// The process and all its descendants, by walking /proc's parent links.
function processTree(pid) {
  const parents = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      // The name in parentheses may hold spaces: the fields after it are fixed.
      parents.set(Number(entry), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch {
      // gone meanwhile
    }
  }
  const tree = [pid];
  for (let i = 0; i < tree.length; i++) {
    for (const [child, parent] of parents) if (parent === tree[i]) tree.push(child);
  }
  return tree;
}

const kib = (text, field) => Number(new RegExp(`^${field}:\\s+(\\d+) kB`, 'm').exec(text)?.[1] ?? 0);

// MiB by role: the peak resident size (VmHWM, which counts every shared-library page a
// process has touched, so the roles' sum counts shared pages more than once) and the
// proportional set size now (Pss: shared pages split between the processes that map them,
// so the sum is what the group costs).
function memoryOf(pid) {
  const peak = Object.fromEntries(roles.map((role) => [role, 0]));
  const pss = Object.fromEntries(roles.map((role) => [role, 0]));
  for (const member of processTree(pid)) {
    let status;
    let rollup;
    try {
      status = readFileSync(`/proc/${member}/status`, 'utf8');
      rollup = readFileSync(`/proc/${member}/smaps_rollup`, 'utf8');
    } catch {
      continue;
    }
    const name = /^Name:\s+(.*)$/m.exec(status)[1];
    let role = 'other';
    if (member === pid) role = 'host';
    else if (name.startsWith('WebKitWebProces')) role = 'web';
    else if (name.startsWith('WebKitNetworkPr')) role = 'network';
    for (const [into, value] of [[peak, kib(status, 'VmHWM')], [pss, kib(rollup, 'Pss')]]) {
      into[role] += value / 1024;
      into.total += value / 1024;
    }
  }
  return { peak, pss };
}

function freshHome(session) {
  const home = mkdtempSync(join(tmpdir(), 'nimbra-bench-home-'));
  const runtime = join(home, 'runtime');
  mkdirSync(runtime, { mode: 0o700 });
  const env = {
    ...session.env,
    HOME: home,
    XDG_CONFIG_HOME: join(home, '.config'),
    XDG_DATA_HOME: join(home, '.local', 'share'),
    XDG_CACHE_HOME: join(home, '.cache'),
    XDG_STATE_HOME: join(home, '.local', 'state'),
    XDG_RUNTIME_DIR: runtime,
  };
  return { home, env };
}

const running = (child) => child.exitCode === null && child.signalCode === null;

function signalGroup(child, signal) {
  try {
    process.kill(-child.pid, signal);
    return true;
  } catch {
    return false;
  }
}

// Ends the run's process group (the app and its WebKit helpers) and waits for all of it.
async function stopGroup(child) {
  const exited = new Promise((resolve) => (running(child) ? child.once('exit', resolve) : resolve()));
  if (running(child)) signalGroup(child, 'SIGTERM');
  if (!(await Promise.race([exited.then(() => true), sleep(5000, false)]))) {
    signalGroup(child, 'SIGKILL');
    await exited;
  }
  for (let i = 0; i < 100 && signalGroup(child, 0); i++) await sleep(50);
  signalGroup(child, 'SIGKILL');
}

// One cold start of nimbra-bench: its events in ms from exec, and its memory.
async function benchRun(session, mode) {
  const { home, env } = freshHome(session);
  const started = now();
  const child = spawn(benchPath, benchArgs(mode), { env, stdio: ['ignore', 'pipe', 'pipe'], detached: true });
  const times = {};
  let stderr = '';
  child.stderr.on('data', (chunk) => (stderr += chunk));
  try {
    const page = await new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`${mode}: not shown within 60 s; stderr: ${stderr}`)), 60_000);
      let buffer = '';
      child.stdout.on('data', (chunk) => {
        buffer += chunk;
        for (let end = buffer.indexOf('\n'); end >= 0; end = buffer.indexOf('\n')) {
          const line = buffer.slice(0, end);
          buffer = buffer.slice(end + 1);
          const space = line.indexOf(' ');
          const [name, value] = [line.slice(0, space), line.slice(space + 1)];
          if (name !== 'page') {
            times[name] = Number(value) - started;
            continue;
          }
          clearTimeout(timer);
          resolve(JSON.parse(value));
        }
      });
      child.once('exit', (code, signal) => {
        clearTimeout(timer);
        reject(new Error(`${mode}: exited (${code ?? signal}) before it was shown; stderr: ${stderr}`));
      });
    });
    const relative = (epoch) => (epoch ? epoch - started : null);
    times['page-dom-content-loaded'] = relative(page.domContentLoadedEnd);
    times['page-first-contentful-paint'] = relative(page.paint['first-contentful-paint']);
    await sleep(settleMs);
    return { times, memory: memoryOf(child.pid) };
  } finally {
    await stopGroup(child);
    rmSync(home, { recursive: true, force: true, maxRetries: 5 });
  }
}

// The real application, for its memory: read once its window is visible and the page has
// had the time nimbra-bench needed to show the results, plus `settle`.
async function appRun(session, showMs) {
  const { home, env } = freshHome(session);
  const child = spawn(appPath, [], { env, stdio: 'ignore', detached: true });
  try {
    const deadline = Date.now() + 60_000;
    while (spawnSync('xdotool', ['search', '--onlyvisible', '--name', '^nimbra$'], { env }).status !== 0) {
      if (!running(child) || Date.now() > deadline) throw new Error('build/nimbra showed no window');
      await sleep(50);
    }
    await sleep(showMs + settleMs);
    return { memory: memoryOf(child.pid) };
  } finally {
    await stopGroup(child);
    rmSync(home, { recursive: true, force: true, maxRetries: 5 });
  }
}

function spread(values) {
  const present = values.filter((value) => value !== null && value !== undefined);
  return present.length ? { median: median(present), min: Math.min(...present), max: Math.max(...present) } : null;
}

function sizes() {
  const folder = mkdtempSync(join(tmpdir(), 'nimbra-strip-'));
  const stripped = join(folder, 'nimbra');
  const strip = spawnSync('strip', ['-o', stripped, appPath]);
  const result = {
    executableBytes: statSync(appPath).size,
    strippedBytes: strip.status === 0 ? statSync(stripped).size : null,
  };
  rmSync(folder, { recursive: true, force: true });
  const { assets } = JSON.parse(spawnSync(benchPath, ['sizes'], { encoding: 'utf8' }).stdout);
  const page = assets.find((asset) => asset.path === '/index.html');
  return {
    ...result,
    pageBytes: page.bytes,
    pageBrotliBytes: page.brotli,
    pageServeMicroseconds: page.serveMicroseconds,
    assetsBrotliBytes: assets.reduce((sum, asset) => sum + asset.brotli, 0),
  };
}

function summarise(results) {
  const summary = { runs, settleMs, sizes: sizes() };
  for (const [mode, entries] of Object.entries(results)) {
    if (!entries.length) continue;
    summary[mode] = {
      memory: Object.fromEntries(
        ['peak', 'pss'].map((kind) => [
          kind,
          Object.fromEntries(roles.map((role) => [role, spread(entries.map((entry) => entry.memory[kind][role]))])),
        ]),
      ),
    };
    if (entries[0].times) {
      summary[mode].times = Object.fromEntries(
        [...events.map(([name]) => name), 'main-to-shown'].map((name) => [
          name,
          spread(entries.map((entry) => (name === 'main-to-shown' ? entry.times.shown - entry.times.main : entry.times[name]))),
        ]),
      );
    }
  }
  return summary;
}

function report(summary, machineLine) {
  const range = (s, unit) => (s ? `${s.median.toFixed(0)} (${s.min.toFixed(0)}–${s.max.toFixed(0)})${unit}` : '–');
  console.log(`\nLatest run (${machineLine}), ${summary.runs} cold starts of each, median (min–max):\n`);
  const timed = modes.filter((mode) => summary[mode]);
  console.log(
    table(
      ['ms from exec', ...timed.map((mode) => titles[mode])],
      [
        ...events.map(([name, title]) => [title, ...timed.map((mode) => range(summary[mode].times[name], ''))]),
        ['main() to shown', ...timed.map((mode) => range(summary[mode].times['main-to-shown'], ''))],
      ],
    ),
  );
  const measured = [...timed, ...(summary.app ? ['app'] : [])];
  for (const [kind, title] of [
    ['peak', 'Peak memory (VmHWM), MiB'],
    ['pss', `Memory ${summary.settleMs} ms after shown (Pss), MiB`],
  ]) {
    console.log('');
    console.log(
      table(
        [title, ...measured.map((mode) => titles[mode])],
        roles.map((role) => [roleTitles[role], ...measured.map((mode) => range(summary[mode].memory[kind][role], ''))]),
      ),
    );
  }
  const s = summary.sizes;
  console.log('');
  console.log(
    table(
      ['Size', 'Bytes'],
      [
        ['build/nimbra', String(s.executableBytes)],
        ['build/nimbra, stripped', String(s.strippedBytes)],
        ['the page (index.html)', String(s.pageBytes)],
        ['the page, Brotli as embedded', String(s.pageBrotliBytes)],
        ['all embedded assets, Brotli', String(s.assetsBrotliBytes)],
      ],
    ),
  );
  console.log(`\nServing the page (decompression included): median ${s.pageServeMicroseconds} µs.`);
}

async function main() {
  const build = spawnSync('cmake', ['--build', join(root, 'build'), '--target', 'nimbra', 'nimbra-bench'], {
    encoding: 'utf8',
  });
  if (build.status !== 0) {
    throw new Error(`cannot build nimbra and nimbra-bench (run scripts/setup.sh first):\n${build.stdout}${build.stderr}`);
  }
  const machineLine = machine('Xvfb');
  const session = await Session.start();
  const results = Object.fromEntries([...modes, 'app'].map((mode) => [mode, []]));
  try {
    // One start of each first, not counted: the first after a build reads from disk.
    for (const mode of modes) await benchRun(session, mode);
    for (let run = 1; run <= runs; run++) {
      // Each round starts with another mode, so that none always follows the same one.
      const order = modes.map((_, i) => modes[(i + run) % modes.length]);
      for (const mode of order) {
        const result = await benchRun(session, mode);
        results[mode].push(result);
        process.stderr.write(`run ${run}/${runs} ${mode}: shown at ${result.times.shown.toFixed(0)} ms\n`);
      }
    }
    if (measureApp) {
      const pageTimes = results.page.map((result) => result.times.shown - result.times['window-open']);
      const showMs = pageTimes.length ? median(pageTimes) : 2000;
      for (let run = 1; run <= runs; run++) {
        results.app.push(await appRun(session, showMs));
        process.stderr.write(`run ${run}/${runs} app\n`);
      }
    }
  } finally {
    await session.close();
  }
  const summary = summarise(results);
  if (options.json) writeFileSync(options.json, `${JSON.stringify(summary, null, 2)}\n`);
  report(summary, machineLine);
}

await main();
