// The real nimbra.exe under Wine against the stand-in WebView2 runtime
// (tests/host/win32/standin): each test writes a scenario file saying what the runtime
// does, runs the program, and reads back the transcript of what the program did (JSON
// lines), with its exit code and stderr. Run by scripts/windows.sh, which builds
// everything and prepares the Wine prefix and display (NIMBRA_WINDOWS_BUILD, WINEPREFIX,
// DISPLAY).
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startWeatherService } from '../e2e/weather-service.mjs';

const root = new URL('../../', import.meta.url).pathname;
const build = process.env.NIMBRA_WINDOWS_BUILD;
const skip = build && process.env.WINEPREFIX && existsSync(join(build, 'tests/standin/WebView2Loader.dll'))
  ? false
  : 'needs the Windows build and a Wine prefix: run scripts/windows.sh';

const ORIGIN = 'http://nimbra.localhost';
const PAGE = `${ORIGIN}/index.html`;
let work;
let app;

// Wine sees the Linux file system as drive Z:.
const windowsPath = (path) => `Z:${path.replaceAll('/', '\\')}`;

before(() => {
  if (skip) return;
  work = mkdtempSync(join(tmpdir(), 'nimbra-scenarios-'));
  app = join(work, 'app');
  mkdirSync(app);
  for (const [from, to] of [['nimbra.exe', 'nimbra.exe'], ['tests/nimbra-loopback.exe', 'nimbra-loopback.exe'],
    ['tests/nimbra-broken-page.exe', 'nimbra-broken-page.exe'], ['tests/standin/WebView2Loader.dll', 'WebView2Loader.dll']]) {
    copyFileSync(join(build, from), join(app, to));
  }
  // The prefix's browser is a recorder: links handed to the shell are noted, not opened.
  const recorder = windowsPath(join(build, 'tests/nimbra-launch-recorder.exe'));
  for (const scheme of ['http', 'https']) {
    wine(['reg', 'add', `HKCR\\${scheme}\\shell\\open\\command`, '/ve', '/d', `"${recorder}" "%1"`, '/f']);
  }
});

after(() => {
  if (work) rmSync(work, { recursive: true, force: true });
});

function wine(args) {
  return spawnSync('wine', args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
}

function setDpi(dpi) {
  wine(['reg', 'add', 'HKCU\\Control Panel\\Desktop', '/v', 'LogPixels', '/t', 'REG_DWORD', '/d', String(dpi), '/f']);
}

function once(scenario, { exe, env, timeoutMs }) {
  const dir = mkdtempSync(join(work, 'run-'));
  const scenarioFile = join(dir, 'scenario.json');
  const transcriptFile = join(dir, 'transcript.jsonl');
  const launchLog = join(dir, 'launched.txt');
  writeFileSync(scenarioFile, JSON.stringify(scenario));
  const started = Date.now();
  return new Promise((resolve) => {
    const child = spawn('wine', [join(app, exe)], {
      cwd: app,
      env: {
        ...process.env,
        NIMBRA_STANDIN_SCENARIO: windowsPath(scenarioFile),
        NIMBRA_STANDIN_TRANSCRIPT: windowsPath(transcriptFile),
        NIMBRA_LAUNCH_LOG: launchLog,
        ...env,
      },
      stdio: ['ignore', 'ignore', 'pipe'],
    });
    let stderr = '';
    child.stderr.on('data', (chunk) => { stderr += chunk; });
    const timer = setTimeout(() => child.kill('SIGKILL'), timeoutMs);
    child.on('close', (code, signal) => {
      clearTimeout(timer);
      const text = existsSync(transcriptFile) ? readFileSync(transcriptFile, 'utf8') : '';
      const events = text.split('\n').filter(Boolean).map((line) => JSON.parse(line));
      const launched = existsSync(launchLog) ? readFileSync(launchLog, 'utf8').split(/\r?\n/).filter(Boolean) : [];
      resolve({ code, signal, stderr, events, launched, seconds: (Date.now() - started) / 1000 });
    });
  });
}

// Under Wine a process now and then does not start at all: it ends at once, having
// written nothing. That is not the program's failure; it is tried once more, and said.
async function run(t, scenario, { exe = 'nimbra.exe', env = {}, timeoutMs = 30_000 } = {}) {
  let result = await once(scenario, { exe, env, timeoutMs });
  if (result.events.length === 0 && result.stderr === '' && result.seconds < 2) {
    t.diagnostic(`retry: ${exe} did not start under Wine (exit ${result.code} after ${result.seconds} s, no output); ` +
      'running it once more');
    result = await once(scenario, { exe, env, timeoutMs });
  }
  result.of = (name) => result.events.filter((event) => event.event === name);
  result.index = (predicate) => result.events.findIndex(predicate);
  return result;
}

const close = [{ wait_ms: 100 }, { close: true }];
const bodyOf = (response) => Buffer.from(response.body_base64, 'base64');
const srcFile = (name) => readFileSync(join(root, 'src', name));
const released = (result) => result.of('objects')[0];

describe('nimbra.exe on the stand-in WebView2 runtime', { skip }, () => {
  test('start: the filter, the script before the first navigation, and what each path is served', async (t) => {
    const paths = ['/', '/index.html', '/styles.css', '/main.js', '/assets/nimbra.svg', '/no/such/deep/path.png',
      '/index.html?station=EDDF&x=%2E', '/styles.css#top'];
    const result = await run(t, { steps: [...paths.map((path) => ({ request: path })), ...close] });
    assert.equal(result.code, 0, result.stderr);
    assert.deepEqual(result.of('filter').map((f) => f.uri), [`${ORIGIN}/*`]);
    const script = result.index((e) => e.event === 'script');
    const navigate = result.index((e) => e.event === 'navigate');
    assert.ok(script >= 0 && navigate > script, 'Navigate only once the document-created script is in place');
    assert.equal(result.events[navigate].uri, PAGE);

    const responses = result.of('response');
    const expected = {
      '/': ['index.html', 'text/html'], '/index.html': ['index.html', 'text/html'],
      '/styles.css': ['styles.css', 'text/css'], '/main.js': ['main.js', 'text/javascript'],
      '/assets/nimbra.svg': ['assets/nimbra.svg', 'image/svg+xml'],
      '/no/such/deep/path.png': ['index.html', 'text/html'],
      '/index.html?station=EDDF&x=%2E': ['index.html', 'text/html'], '/styles.css#top': ['styles.css', 'text/css'],
    };
    // The first response is the navigation's own document.
    assert.equal(responses[0].uri, PAGE);
    assert.deepEqual(responses.map((r) => r.uri), [PAGE, ...paths.map((path) => ORIGIN + path)]);
    for (const [i, path] of paths.entries()) {
      const response = responses[i + 1];
      const [file, type] = expected[path];
      assert.equal(response.uri, ORIGIN + path);
      assert.equal(response.status, 200, path);
      assert.equal(response.headers, `Content-Type: ${type}`, path);
      assert.ok(!/content-security-policy/i.test(response.headers), 'no content security policy');
      assert.ok(bodyOf(response).equals(srcFile(file)), `${path} is ${file} byte for byte`);
    }
  });

  test('start: a request nimbra cannot answer as asked is answered with 500, never left to the network',
    async (t) => {
      const result = await run(t, {
        steps: [{ request: '/styles.css', response_failures: 1 }, { request: '/index.html', response_failures: 2 },
          { request: '/main.js', uri_fails: true }, { request: '/main.js' }, ...close],
      });
      assert.equal(result.code, 0, result.stderr);
      const responses = result.of('response').slice(1);
      assert.equal(result.of('response_refused').length, 3);
      assert.deepEqual(responses.map((r) => [r.status, r.network ?? false]),
        [[500, false], [500, false], [500, false], [200, false]]);
      assert.match(bodyOf(responses[0]).toString(), /^cannot answer: .*\(0x8007000E\)$/);
      assert.equal(bodyOf(responses[1]).length, 0, 'when nothing with a body can be made: 500 without one');
      assert.equal(bodyOf(responses[2]).toString(), 'cannot read the request');
      assert.ok(responses.slice(0, 3).every((r) => r.headers === 'Content-Type: text/plain'));
    });

  test('start: a page that cannot be decompressed is answered with 500 and its reason, and the start fails',
    async (t) => {
      const result = await run(t, { steps: [] }, { exe: 'nimbra-broken-page.exe' });
      const [document] = result.of('response');
      assert.equal(document.uri, PAGE);
      assert.equal(document.status, 500);
      assert.equal(document.headers, 'Content-Type: text/plain');
      assert.match(bodyOf(document).toString(), /^cannot decompress \/index\.html: \S/);
      assert.equal(result.code, 101, result.stderr);
      const [dialog] = result.of('dialog');
      assert.ok(dialog);
      assert.match(dialog.texts.join('\n'), /nimbra could not load its page\./);
    });

  test('bridge: the script as filled in, a station fetch through WinHTTP, and what other messages get',
    async (t) => {
      const service = await startWeatherService();
      t.after(() => service.close());
      const call = (id, cmd, args) => JSON.stringify({ id, cmd, args });
      const result = await run(t, {
        steps: [
          { message: call('station1', 'station_reports', { station: 'KDEN' }) },
          { wait_posts: 1 },
          { message: call('other1', 'greet', { name: 'x' }), source: 'https://elsewhere.example/' },
          { message_json: { id: 'object1', cmd: 'greet', args: { name: 'x' } } },
          { message_bytes: 2 * 1024 * 1024, id: 'big1' },
          { message: call('unknown1', 'reboot', {}) },
          { message: call('greet1', 'greet', { name: 'Ada' }) },
          { wait_posts: 3 },
          ...close,
        ],
      }, { exe: 'nimbra-loopback.exe', env: { NIMBRA_LOOPBACK_WEATHER_PORT: String(service.port) } });
      assert.equal(result.code, 0, result.stderr);

      const [script] = result.of('script');
      const source = readFileSync(join(root, 'host/bridge/webview2.js'), 'utf8');
      assert.equal(script.text, source.replaceAll('__NIMBRA_MAX_MESSAGE_BYTES__', '1048576')
        .replaceAll('__NIMBRA_CALL_TIMEOUT_MS__', '30000'));

      const replies = result.of('post').map((post) => JSON.parse(post.text));
      assert.deepEqual(replies.map((reply) => reply.id), ['station1', 'unknown1', 'greet1'],
        'another source, a message that is not a string and a 2 MiB message get no reply');
      const station = JSON.parse(replies[0].value);
      assert.equal(replies[0].ok, true, replies[0].error);
      assert.equal(station.station, 'KDEN');
      assert.match(station.metar, /^(METAR )?KDEN 171353Z /);
      assert.deepEqual(service.requestsFor('KDEN').map((r) => r.path).sort(), ['/api/data/metar', '/api/data/taf']);
      assert.deepEqual(replies[1], { id: 'unknown1', ok: false, error: 'unknown command "reboot"' });
      assert.equal(replies[2].ok, true);
      assert.match(JSON.parse(replies[2].value), /Hello, Ada!/);
    });

  test('navigation: the same verdicts as on Linux, and the launcher is asked only for a clicked link',
    async (t) => {
      const result = await run(t, {
        steps: [
          { navigation: 'https://example.com/', user: true },
          { navigation: '/index.html?again', user: false },
          { navigation: 'https://frames.example/embed', frame: true },
          { navigation: `${ORIGIN}/assets/nimbra.svg`, frame: true },
          { new_window: 'https://example.com/clicked', user: true },
          { new_window: 'https://example.com/popup', user: false },
          { new_window: 'file:///C:/windows/system32/calc.exe', user: true },
          { wait_ms: 1500 },
          ...close,
        ],
      });
      assert.equal(result.code, 0, result.stderr);
      const starts = result.of('navigation_starting').slice(1).map((n) => [n.uri, n.cancelled]);
      assert.deepEqual(starts, [
        ['https://example.com/', true],
        [`${ORIGIN}/index.html?again`, false],
        ['https://frames.example/embed', true],
        [`${ORIGIN}/assets/nimbra.svg`, false],
      ]);
      const windows = result.of('new_window');
      assert.ok(windows.every((w) => w.handled && !w.new_window_set), 'no new window is ever opened');
      assert.deepEqual(result.launched, ['https://example.com/clicked']);
    });

  test('process failures: a lost renderer is reloaded, a busy one is waited for, the helpers are left alone',
    async (t) => {
      const result = await run(t, {
        steps: [
          { process_failed: 'render_unresponsive' }, { wait_ms: 200 },
          { process_failed: 'render_unresponsive' }, { wait_ms: 200 },
          { process_failed: 'gpu_exited' }, { process_failed: 'utility_exited' }, { wait_ms: 200 },
          { process_failed: 'render_exited' }, { wait_ms: 300 },
          ...close,
        ],
      });
      assert.equal(result.code, 0, result.stderr);
      const navigations = result.of('navigate');
      assert.equal(navigations.length, 2, 'the first load and one reload, for the exited renderer only');
      const failed = result.index((e) => e.event === 'process_failed' && e.kind === 'render_exited');
      assert.ok(result.index((e) => e.event === 'navigate' && result.events.indexOf(e) > failed) > failed);
      assert.equal(result.of('dialog').length, 0);
    });

  test('process failures: the fourth lost renderer in a minute ends the run with a dialog and 101', async (t) => {
    const steps = [];
    for (let i = 0; i < 4; i += 1) steps.push({ process_failed: 'render_exited' }, { wait_ms: 300 });
    const result = await run(t, { steps });
    assert.equal(result.code, 101, result.stderr);
    assert.equal(result.of('navigate').length, 4, 'the first load and three reloads');
    const [dialog] = result.of('dialog');
    assert.ok(dialog, 'an Error dialog was shown');
    assert.equal(dialog.owner, 'nimbra', 'owned by the main window');
    assert.match(dialog.texts.join('\n'), /nimbra had to stop: its web view stopped working\./);
    assert.match(dialog.texts.join('\n'), /render process exited too often to reload the page/);
    assert.match(result.stderr, /render process exited too often/);
  });

  test('process failures: a browser process that exited ends the run with a dialog and 101', async (t) => {
    const result = await run(t, { steps: [{ process_failed: 'browser_exited' }, { wait_ms: 3000 }] });
    assert.equal(result.code, 101, result.stderr);
    const [dialog] = result.of('dialog');
    assert.ok(dialog);
    assert.match(dialog.texts.join('\n'), /browser process exited/);
  });

  describe('creation failures show what went wrong and exit 101', () => {
    const failures = [
      ['environment', '0x80070005', /could not start its web view[\s\S]*0x80070005/],
      ['environment', '0x80004005', /could not start its web view[\s\S]*0x80004005/],
      ['controller', '0x80070005', /could not start its web view[\s\S]*0x80070005/],
      ['controller', '0x80004005', /could not start its web view[\s\S]*0x80004005/],
    ];
    for (const [step, hresult, words] of failures) {
      test(`${step} fails with ${hresult}`, async (t) => {
        const result = await run(t, { [step]: { result: hresult } });
        assert.equal(result.code, 101, result.stderr);
        const [dialog] = result.of('dialog');
        assert.ok(dialog, 'an Error dialog was shown');
        assert.match(dialog.texts.join('\n'), words);
        assert.equal(dialog.owner, 'nimbra');
        assert.match(result.stderr, new RegExp(`^Failed to setup app: .*\\(${hresult}\\)`, 'm'));
      });
    }
    for (const [step, hresult] of [['environment', '0x80070002'], ['environment', '0x80070645'],
      ['controller', '0x80070645']]) {
      test(`${step} fails with ${hresult}: the missing-runtime dialog`, async (t) => {
        const result = await run(t, { [step]: { result: hresult } });
        assert.equal(result.code, 101, result.stderr);
        const [dialog] = result.of('dialog');
        assert.ok(dialog);
        const text = dialog.texts.join('\n');
        assert.match(text, /Could not find the WebView2 Runtime\./);
        assert.match(text, /You may have it installed on another user account/);
      });
    }
    for (const step of ['environment', 'controller']) {
      test(`${step} creation never completes: a start failure after the time limit`, async (t) => {
        const result = await run(t, { [step]: { never: true } }, {
          exe: 'nimbra-loopback.exe', env: { NIMBRA_LOOPBACK_WEATHER_PORT: '9', NIMBRA_LOOPBACK_START_LIMIT_MS: '1500' },
        });
        assert.equal(result.code, 101, result.stderr);
        const [dialog] = result.of('dialog');
        assert.ok(dialog);
        assert.match(dialog.texts.join('\n'), /did not start in time[\s\S]*not shown within 1500 ms/);
        assert.match(result.stderr, /^Failed to setup app: the page was not shown within 1500 ms/m);
      });
    }
  });

  for (const [dpi, client] of [[96, [800, 600]], [144, [1200, 900]]]) {
    test(`window at ${dpi} dpi: the web view fills the client area and has the focus`, async (t) => {
      setDpi(dpi);
      t.after(() => setDpi(96));
      const result = await run(t, { steps: [{ window: true }, ...close] });
      assert.equal(result.code, 0, result.stderr);
      const [window] = result.of('window');
      assert.deepEqual(window.client, [0, 0, ...client]);
      const bounds = result.of('bounds');
      assert.ok(bounds.length > 0);
      for (const entry of bounds) assert.deepEqual(entry.rect, entry.client, 'bounds are the client rectangle');
      assert.deepEqual(bounds.at(-1).rect, window.client);
      const created = result.index((e) => e.event === 'create_controller');
      assert.ok(result.index((e) => e.event === 'focus') > created, 'the web view is given the focus');
    });
  }

  for (const dpi of [168, 192]) {
    test(`window at ${Math.round(dpi / 96 * 100)} % fits the monitor's work area`, async (t) => {
      setDpi(dpi);
      t.after(() => setDpi(96));
      const result = await run(t, { steps: [{ window: true }, ...close] });
      assert.equal(result.code, 0, result.stderr);
      const [{ window, work_area: area }] = result.of('window');
      assert.ok(window[0] >= area[0] && window[1] >= area[1] && window[2] <= area[2] && window[3] <= area[3],
        `window ${window} inside the work area ${area}`);
    });
  }

  test('what a Windows user sees: no white flash, browser keys and release-only menus off', async (t) => {
    const result = await run(t, {
      steps: [{ context_menu: ['back', 'forward', 'reload', 'cut', 'copy', 'paste', 'selectAll', 'undo', 'print',
        'saveAs', 'inspectElement'] }, { context_menu: ['back', 'reload', 'inspectElement'] }, ...close],
    });
    assert.equal(result.code, 0, result.stderr);
    const [editing, browserOnly] = result.of('context_menu');
    assert.deepEqual(editing.kept, ['cut', 'copy', 'paste', 'selectAll', 'undo']);
    assert.equal(editing.handled, false);
    assert.deepEqual(browserOnly.kept, []);
    assert.equal(browserOnly.handled, true, 'no menu rather than an empty one');
    const setting = (name) => result.of('setting').filter((s) => s.name === name).at(-1)?.value;
    assert.equal(setting('AreBrowserAcceleratorKeysEnabled'), false);
    assert.equal(setting('IsZoomControlEnabled'), false);
    assert.equal(setting('AreDevToolsEnabled'), false);
    assert.equal(setting('AllowExternalDrop'), false);
    const [background] = result.of('background');
    assert.ok(background, 'a default background colour is set');
    assert.ok(result.index((e) => e.event === 'background') < result.index((e) => e.event === 'navigate'),
      'before the page loads');
    assert.notEqual(background.argb, '#FFFFFFFF');
  });

  test('close: exit 0, and every object the runtime handed out has been released', async (t) => {
    const result = await run(t, { steps: [{ request: '/' }, { message: '{"id":"a1","cmd":"greet","args":{"name":"x"}}' },
      { process_failed: 'render_unresponsive' }, ...close] });
    assert.equal(result.code, 0, result.stderr);
    assert.equal(result.stderr, '');
    assert.ok(result.of('close').length === 1, 'the controller is closed');
    const objects = released(result);
    assert.ok(objects.handed_out > 5);
    assert.equal(objects.alive, 0, `still referenced: ${JSON.stringify(objects.alive_by_kind)}`);
  });
});
