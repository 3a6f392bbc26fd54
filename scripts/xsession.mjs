// Runs the real nimbra binary in a private Xvfb display, optionally under a
// window manager, and drives it with the usual X tools (xdotool, xwininfo,
// ImageMagick's import, xclip): run.sh's screenshot without a display
// (snapshot.mjs), the end-to-end tests and the benchmarks of the host. Everything
// a session starts is ended and its temporary directory removed by close(), and
// as a last resort when the process exits, so a failure leaves no display or app
// behind.
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { setTimeout as sleep } from 'node:timers/promises';

export const root = fileURLToPath(new URL('..', import.meta.url));
// NIMBRA_BINARY runs the same tests against another build of the app.
export const appPath = process.env.NIMBRA_BINARY || join(root, 'build', 'nimbra');

// Children still running, ended on exit whatever happened to the caller.
const live = new Set();
process.on('exit', () => {
  for (const child of live) killTree(child, 'SIGKILL');
});

function killTree(child, signal) {
  try {
    // A detached child leads its own process group: end the helpers it started too.
    if (child.nimbraGroup) process.kill(-child.pid, signal);
    else child.kill(signal);
  } catch {
    // already gone
  }
}

function track(child, { group = false } = {}) {
  child.nimbraGroup = group;
  child.exitStatus = null;
  live.add(child);
  child.exited = new Promise((resolve) => {
    child.on('exit', (code, signal) => {
      child.exitStatus = { code, signal };
      live.delete(child);
      resolve(child.exitStatus);
    });
    child.on('error', (error) => {
      child.exitStatus = { code: null, signal: null, error };
      live.delete(child);
      resolve(child.exitStatus);
    });
  });
  return child;
}

async function stop(child, graceMs = 2000) {
  if (!child) return;
  if (!child.exitStatus) {
    killTree(child, 'SIGTERM');
    const ended = await Promise.race([child.exited, sleep(graceMs, null)]);
    if (!ended) {
      killTree(child, 'SIGKILL');
      await child.exited;
    }
  }
  // The app's helpers (WebKit's web and network processes) share its process
  // group and may outlive it for a moment, still writing to the home directory.
  if (child.nimbraGroup) {
    const deadline = Date.now() + graceMs;
    while (groupAlive(child.pid) && Date.now() < deadline) await sleep(50);
    if (groupAlive(child.pid)) {
      killTree(child, 'SIGKILL');
      while (groupAlive(child.pid)) await sleep(50);
    }
  }
}

function groupAlive(pgid) {
  try {
    process.kill(-pgid, 0);
    return true;
  } catch {
    return false;
  }
}

// Runs a command to its end (or kills it after timeoutMs) and collects its output.
export function run(command, args, { env = process.env, timeoutMs = 10_000 } = {}) {
  return new Promise((resolve) => {
    const child = track(spawn(command, args, { env, stdio: ['ignore', 'pipe', 'pipe'] }));
    const out = [];
    const err = [];
    child.stdout.on('data', (chunk) => out.push(chunk));
    child.stderr.on('data', (chunk) => err.push(chunk));
    const timer = setTimeout(() => killTree(child, 'SIGKILL'), timeoutMs);
    child.exited.then(({ code, signal, error }) => {
      clearTimeout(timer);
      resolve({
        code,
        signal,
        error,
        stdout: Buffer.concat(out),
        stderr: Buffer.concat(err).toString('utf8'),
      });
    });
  });
}

export async function check(command, args, options) {
  const result = await run(command, args, options);
  if (result.code !== 0) {
    const why = result.error ? result.error.message : `exit ${result.code ?? result.signal}`;
    throw new Error(`${command} ${args.join(' ')} failed (${why}): ${result.stderr.trim()}`);
  }
  return result.stdout.toString('utf8');
}

async function until(what, probe, { timeoutMs, intervalMs = 100 }) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out after ${timeoutMs} ms waiting for ${what}`);
    await sleep(intervalMs);
  }
}

export class Session {
  // A fresh display, ":N" with N picked by Xvfb itself, and a temporary home; with
  // `sessionBus`, a private D-Bus session bus too, on which the app's accessibility tree can
  // be read (AT-SPI starts on it when the app asks).
  static async start({ windowManager = false, sessionBus = false } = {}) {
    if (!existsSync(appPath)) throw new Error(`${appPath} is missing: build it with scripts/setup.sh`);
    const session = new Session();
    try {
      await session.#startDisplay();
      if (windowManager) await session.#startWindowManager();
      if (sessionBus) await session.#startSessionBus();
    } catch (error) {
      await session.close();
      throw error;
    }
    return session;
  }

  constructor() {
    this.dir = mkdtempSync(join(tmpdir(), 'nimbra-e2e-'));
    this.home = join(this.dir, 'home');
    this.runtimeDir = join(this.dir, 'runtime');
    mkdirSync(this.home);
    mkdirSync(this.runtimeDir, { mode: 0o700 });
    this.display = null;
    this.busAddress = null;
    this.processes = [];
  }

  // The environment of everything started in this session: this display, a
  // home and XDG directories of its own, and no way to reach the desktop the
  // tests may have been started from (its Wayland or session bus): only the
  // session's own bus, when it has one.
  get env() {
    const env = {
      ...process.env,
      DISPLAY: this.display,
      HOME: this.home,
      XDG_CONFIG_HOME: join(this.home, '.config'),
      XDG_DATA_HOME: join(this.home, '.local', 'share'),
      XDG_CACHE_HOME: join(this.home, '.cache'),
      XDG_STATE_HOME: join(this.home, '.local', 'state'),
      XDG_RUNTIME_DIR: this.runtimeDir,
    };
    delete env.WAYLAND_DISPLAY;
    delete env.DBUS_SESSION_BUS_ADDRESS;
    delete env.XAUTHORITY;
    if (this.busAddress) env.DBUS_SESSION_BUS_ADDRESS = this.busAddress;
    return env;
  }

  async #startDisplay() {
    const xvfb = track(
      spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp', '-noreset'], {
        stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
      }),
    );
    this.processes.push(xvfb);
    let stderr = '';
    xvfb.stderr.on('data', (chunk) => (stderr += chunk));
    const number = await new Promise((resolve, reject) => {
      let text = '';
      const timer = setTimeout(() => reject(new Error(`Xvfb did not start: ${stderr}`)), 15_000);
      xvfb.stdio[3].on('data', (chunk) => {
        text += chunk;
        if (text.includes('\n')) {
          clearTimeout(timer);
          resolve(text.trim());
        }
      });
      xvfb.exited.then(() => {
        clearTimeout(timer);
        reject(new Error(`Xvfb exited: ${stderr}`));
      });
    });
    this.display = `:${number}`;
  }

  async #startWindowManager() {
    const openbox = track(spawn('openbox', ['--sm-disable'], { env: this.env, stdio: 'ignore' }));
    this.processes.push(openbox);
    // wmctrl -m answers once a window manager has announced itself.
    await until('openbox to manage the display', async () => (await this.x('wmctrl', ['-m'])).code === 0, {
      timeoutMs: 15_000,
    });
  }

  // The bus leads its own process group, so that the services it starts (the accessibility
  // bus and registry) end with it; its socket is in the session's runtime directory.
  async #startSessionBus() {
    const bus = track(spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1', `--address=unix:dir=${this.runtimeDir}`], {
      env: this.env, stdio: ['ignore', 'pipe', 'ignore'], detached: true,
    }), { group: true });
    this.processes.push(bus);
    let text = '';
    this.busAddress = await new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error('dbus-daemon gave no address')), 15_000);
      bus.stdout.on('data', (chunk) => {
        text += chunk;
        if (text.includes('\n')) {
          clearTimeout(timer);
          resolve(text.trim());
        }
      });
      bus.exited.then(() => {
        clearTimeout(timer);
        reject(new Error('dbus-daemon exited'));
      });
    });
  }

  // Runs an X client on this display.
  x(command, args, options = {}) {
    return run(command, args, { env: this.env, ...options });
  }

  // Starts build/nimbra, or `binary` with `env` added (after `prefix`, e.g. a
  // namespace wrapper), in its own process group. The returned child has
  // stdout/stderr texts that grow as the app writes, `exited` (a promise of
  // { code, signal }) and `exitStatus`.
  launchApp({ prefix = [], binary = appPath, env = {} } = {}) {
    const [command, ...args] = [...prefix, binary];
    const options = { env: { ...this.env, ...env }, stdio: ['ignore', 'pipe', 'pipe'], detached: true };
    const app = track(spawn(command, args, options), {
      group: true,
    });
    this.processes.push(app);
    app.stdoutText = '';
    app.stderrText = '';
    app.stdout.on('data', (chunk) => (app.stdoutText += chunk));
    app.stderr.on('data', (chunk) => (app.stderrText += chunk));
    return app;
  }

  // The id of the visible top-level window whose title matches `pattern`
  // (without --onlyvisible xdotool also finds an unmapped helper window of
  // the same name). Fails early when `app` exits first.
  async findWindow(pattern, { app, timeoutMs = 30_000 } = {}) {
    return until(
      `a visible window named ${pattern}`,
      async () => {
        if (app?.exitStatus) {
          throw new Error(
            `the app exited (${JSON.stringify(app.exitStatus)}) before a window named ${pattern} appeared; ` +
              `stderr: ${app.stderrText}`,
          );
        }
        const result = await this.x('xdotool', ['search', '--onlyvisible', '--name', pattern]);
        return result.code === 0 ? result.stdout.toString().trim().split('\n')[0] : null;
      },
      { timeoutMs, intervalMs: 150 },
    );
  }

  async windowName(id) {
    return (await check('xdotool', ['getwindowname', id], { env: this.env })).replace(/\n$/, '');
  }

  // The window's own (inner) size, without a window manager's frame.
  async windowSize(id) {
    const info = await check('xwininfo', ['-id', id], { env: this.env });
    return {
      width: Number(/Width:\s+(\d+)/.exec(info)[1]),
      height: Number(/Height:\s+(\d+)/.exec(info)[1]),
    };
  }

  // Writes a PNG of the window and returns a hash of its pixels and how many
  // colours they hold.
  async screenshot(id, path) {
    await check('import', ['-window', id, path], { env: this.env, timeoutMs: 20_000 });
    const [hash, colours] = (await check('identify', ['-format', '%# %k', path])).trim().split(' ');
    return { hash, colours: Number(colours) };
  }

  // Takes screenshots until the picture is not blank (a window still waiting
  // for its page is one or two flat colours; cards of text have hundreds) and
  // has not changed for quietMs: the page may paint its markup a moment before
  // its script has filled in and parsed the sample. Returns the last one.
  async settledScreenshot(id, path, { minColours = 64, quietMs = 2_000, timeoutMs = 60_000 } = {}) {
    let last = null;
    let since = 0;
    try {
      return await until(
        'the window to show settled, non-blank content',
        async () => {
          const shot = await this.screenshot(id, path);
          const now = Date.now();
          if (shot.hash !== last?.hash) since = now;
          last = shot;
          return shot.colours >= minColours && now - since >= quietMs ? shot : null;
        },
        { timeoutMs, intervalMs: 250 },
      );
    } catch (error) {
      error.message += ` (last screenshot: ${last?.colours} colours, ${path})`;
      throw error;
    }
  }

  // Gives the window the input focus the way a user's click would, then
  // types keys (xdotool names: Tab, space, Return, alt+F4). WebKit ignores
  // events sent to a window that has no focus.
  async pressKeys(id, ...keys) {
    await check('xdotool', ['windowfocus', '--sync', id], { env: this.env });
    await check('xdotool', ['key', '--delay', '60', ...keys], { env: this.env });
  }

  // The clipboard's text as UTF-8, or null when nobody offers one.
  async clipboardText() {
    const result = await this.x('xclip', ['-o', '-selection', 'clipboard', '-t', 'UTF8_STRING'], {
      timeoutMs: 5_000,
    });
    return result.code === 0 ? result.stdout.toString('utf8') : null;
  }

  // The clipboard belongs to the running app: read it while it runs, waiting a
  // moment for an asynchronous write. Returns the last text read.
  async waitForClipboard(expected, timeoutMs = 5_000) {
    let text = null;
    const deadline = Date.now() + timeoutMs;
    while (Date.now() < deadline) {
      text = await this.clipboardText();
      if (text === expected) break;
      await sleep(150);
    }
    return text;
  }

  async close() {
    for (const child of [...this.processes].reverse()) await stop(child);
    this.processes = [];
    rmSync(this.dir, { recursive: true, force: true, maxRetries: 5 });
  }
}

// Resolves with the app's exit status, or null when it is still running after timeoutMs.
export function exitWithin(app, timeoutMs) {
  return Promise.race([app.exited, sleep(timeoutMs, null)]);
}
