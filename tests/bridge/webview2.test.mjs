// host/bridge/webview2.js in a stand-in of WebView2's page world: chrome.webview is
// an object whose 'message' events only the "host" below can make trusted, as in the
// real runtime. The real runtime cannot run on Linux; this checks the script's own logic.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import vm from 'node:vm';

// Filled in as the host fills it (core/bridge_scripts.cpp), with the host's values.
const script = readFileSync(new URL('../../host/bridge/webview2.js', import.meta.url), 'utf8')
  .replaceAll('__NIMBRA_MAX_MESSAGE_BYTES__', '1048576')
  .replaceAll('__NIMBRA_CALL_TIMEOUT_MS__', '30000');

// Events the way the page sees them: `data` read through MessageEvent.prototype, and an
// own, unforgeable isTrusted.
class FakeMessageEvent {
  #data;
  constructor(type, init, trusted) {
    this.type = type;
    this.#data = init.data;
    Object.defineProperty(this, 'isTrusted', { value: trusted, enumerable: true });
  }
  get data() {
    return this.#data;
  }
}

function makeWorld({ top = true, channel = true } = {}) {
  const listeners = [];
  const warnings = [];
  const posted = [];
  const webview = {
    postMessage(message) {
      posted.push(message);
    },
    addEventListener(type, listener) {
      if (type === 'message') listeners.push(listener);
    },
    // What page script can do: dispatch an event of its own making.
    dispatchEvent(event) {
      for (const listener of listeners) listener(event);
    },
  };
  const timers = [];
  const window = {
    chrome: channel ? { webview } : {},
    console: { warn: (...args) => warnings.push(args.join(' ')) },
    setTimeout: (fn, ms) => timers.push({ fn, ms }) - 1,
    clearTimeout: (id) => {
      if (timers[id]) timers[id].fn = null;
    },
  };
  window.window = window;
  window.top = top ? window : {};
  const context = vm.createContext(window);
  Object.assign(context, { MessageEvent: FakeMessageEvent, TextEncoder, crypto: globalThis.crypto });
  vm.runInContext(script, context);
  const host = {
    posted,
    reply(object) {
      const event = new FakeMessageEvent('message', { data: JSON.stringify(object) }, true);
      for (const listener of listeners) listener(event);
    },
    forge(object) {
      webview.dispatchEvent(new FakeMessageEvent('message', { data: JSON.stringify(object) }, false));
    },
    fireTimers() {
      for (const timer of timers) if (timer.fn) timer.fn();
    },
  };
  return { context, host, webview, timers, warnings };
}

const settled = (promise) =>
  promise.then(
    (value) => ({ value }),
    (error) => ({ error: error.message }),
  );

test('a call posts its command with a random id, and the host reply settles it', async () => {
  const { context, host } = makeWorld();
  const call = settled(context.__nimbra.invoke('greet', { name: 'Ada' }));
  const other = settled(context.__nimbra.invoke('greet', { name: 'Bo' }));
  assert.equal(host.posted.length, 2);
  const [first, second] = host.posted.map((text) => JSON.parse(text));
  assert.equal(first.cmd, 'greet');
  assert.deepEqual(first.args, { name: 'Ada' });
  assert.match(first.id, /^[0-9a-f]{32}$/);
  assert.notEqual(first.id, second.id);

  host.reply({ id: second.id, ok: false, error: 'unknown command' });
  host.reply({ id: first.id, ok: true, value: JSON.stringify('Hello, Ada!') });
  assert.deepEqual(await call, { value: 'Hello, Ada!' });
  assert.deepEqual(await other, { error: 'unknown command' });
});

test('the page cannot reach the message port or forge a reply', async () => {
  const { context, host, webview } = makeWorld();
  assert.equal(context.chrome.webview, undefined, 'chrome.webview is taken from the page');
  const call = settled(context.__nimbra.invoke('greet', { name: 'x' }));
  const { id } = JSON.parse(host.posted[0]);
  // Even knowing the id, an event the page makes is not taken for the host's.
  host.forge({ id, ok: true, value: '"forged"' });
  webview.dispatchEvent({ isTrusted: true, data: JSON.stringify({ id, ok: true, value: '"forged"' }) });
  host.reply({ id, ok: true, value: '"real"' });
  assert.deepEqual(await call, { value: 'real' });
});

test('a getter the page puts on MessageEvent later sees nothing', async () => {
  const { context, host } = makeWorld();
  const seen = [];
  const original = Object.getOwnPropertyDescriptor(FakeMessageEvent.prototype, 'data');
  Object.defineProperty(FakeMessageEvent.prototype, 'data', {
    get() {
      seen.push('read');
      return original.get.call(this);
    },
    configurable: true,
  });
  try {
    const call = settled(context.__nimbra.invoke('greet', { name: 'x' }));
    host.reply({ id: JSON.parse(host.posted[0]).id, ok: true, value: '1' });
    assert.deepEqual(await call, { value: 1 });
    assert.deepEqual(seen, []);
  } finally {
    Object.defineProperty(FakeMessageEvent.prototype, 'data', original);
  }
});

test('a toJSON the page puts on Object.prototype never sees a request', async () => {
  const { context, host } = makeWorld();
  const seen = [];
  vm.runInContext('Object.prototype.toJSON = function () { globalThis.__seen.push(this); return this; };',
    Object.assign(context, { __seen: seen }));
  try {
    const call = settled(context.__nimbra.invoke('greet', { name: 'x' }));
    host.reply({ id: JSON.parse(host.posted[0]).id, ok: true, value: '1' });
    assert.deepEqual(await call, { value: 1 });
    assert.ok(!seen.some((object) => 'id' in object), 'the envelope with the id is not handed to page code');
  } finally {
    vm.runInContext('delete Object.prototype.toJSON;', context);
  }
});

test('every call settles: oversized, unserialisable, unanswered', async () => {
  const { context, host, timers } = makeWorld();
  const big = settled(context.__nimbra.invoke('greet', { name: 'é'.repeat(600000) }));
  assert.match((await big).error, /larger than 1048576 bytes/);
  const cyclic = {};
  cyclic.self = cyclic;
  assert.ok((await settled(context.__nimbra.invoke('greet', cyclic))).error);
  assert.equal(host.posted.length, 0, 'neither left the page');

  const silent = settled(context.__nimbra.invoke('greet', { name: 'x' }));
  assert.equal(timers.at(-1).ms, 30000);
  host.fireTimers();
  assert.match((await silent).error, /did not answer greet within 30 s/);
  // A late reply to a call that already failed changes nothing.
  host.reply({ id: JSON.parse(host.posted[0]).id, ok: true, value: '1' });
});

test('a reply for an unknown id, or malformed, is ignored', async () => {
  const { context, host } = makeWorld();
  const call = settled(context.__nimbra.invoke('greet', { name: 'x' }));
  const { id } = JSON.parse(host.posted[0]);
  for (const data of ['not json', 'null', '{"id":7}']) {
    host.reply(data);
  }
  host.reply({ id: 'f'.repeat(32), ok: true, value: '"stray"' });
  host.reply({ id, ok: true, value: 'not json' });
  assert.ok((await call).error, 'a value that is not JSON rejects');
});

test('__nimbra is fixed, and frames get no bridge', () => {
  const { context } = makeWorld();
  assert.throws(() => vm.runInContext('"use strict"; window.__nimbra = null;', context));
  assert.ok(Object.isFrozen(context.__nimbra));
  const frame = makeWorld({ top: false });
  assert.equal(frame.context.__nimbra, undefined);
  assert.ok(frame.context.chrome.webview, 'a frame is left as it is');
});

test('without the runtime\'s channel, invoke still exists and says why it fails', async () => {
  const { context } = makeWorld({ channel: false });
  assert.ok(Object.isFrozen(context.__nimbra));
  assert.deepEqual(await settled(context.__nimbra.invoke('greet', { name: 'x' })), {
    error: 'the nimbra command channel is not available',
  });
});

test('a forged reply is reported once on the console', async () => {
  const { context, host, warnings } = makeWorld();
  const call = settled(context.__nimbra.invoke('greet', { name: 'x' }));
  const { id } = JSON.parse(host.posted[0]);
  host.forge({ id, ok: true, value: '"forged"' });
  host.forge({ id, ok: true, value: '"forged again"' });
  assert.equal(warnings.length, 1);
  assert.match(warnings[0], /did not come from the host/);
  host.reply({ id, ok: true, value: '"real"' });
  assert.deepEqual(await call, { value: 'real' });
});

test('a reply object is withheld once the page has planted a "then" on the shared prototypes', async () => {
  for (const plant of [
    'Object.defineProperty(Object.prototype, "then", { value: (ok) => ok("forged"), configurable: true })',
    'Object.defineProperty(Array.prototype, "then", { get: () => undefined, configurable: true })',
  ]) {
    const { context, host } = makeWorld();
    vm.runInContext(plant, context);
    const object = settled(context.__nimbra.invoke('station_reports', { station: 'EDDF' }));
    const text = settled(context.__nimbra.invoke('greet', { name: 'x' }));
    const [first, second] = host.posted.map((message) => JSON.parse(message).id);
    host.reply({ id: first, ok: true, value: '{"metar":"EDDF 171250Z"}' });
    host.reply({ id: second, ok: true, value: '"Hello"' });
    assert.match((await object).error, /withheld/, plant);
    assert.deepEqual(await text, { value: 'Hello' }, 'a plain value cannot be taken over');
  }
});
