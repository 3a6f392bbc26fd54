// host/bridge/webview2.js in Chromium, under a chrome.webview built on a MessageChannel:
// a native event target, so the messages it delivers are trusted as the runtime's are,
// and an event the page makes is not. The "host" is this test, at the channel's far
// end, out of the page's reach. What the Node tests prove with fakes, proven here in a
// real browser.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { CHROMIUM, launchBrowser, openPage } from '../browser/browser.mjs';

const CALL_TIMEOUT_MS = 400;
const MAX_BYTES = 1048576;
const bridge = readFileSync(new URL('../../host/bridge/webview2.js', import.meta.url), 'utf8')
  .replaceAll('__NIMBRA_MAX_MESSAGE_BYTES__', String(MAX_BYTES))
  .replaceAll('__NIMBRA_CALL_TIMEOUT_MS__', String(CALL_TIMEOUT_MS));

// Runs before the bridge, as the runtime's own set-up does. The far port stays in this
// closure; the test reads the requests that reached it and answers through
// window.__host (a test hook standing for the runtime's PostWebMessageAsString), or has
// every request answered at once with a value (autoReply).
const standIn = `(() => {
  const channel = new MessageChannel();
  const host = channel.port2;
  const port = channel.port1;
  const received = [];
  const push = Array.prototype.push;
  const slice = Array.prototype.slice;
  const parse = JSON.parse;
  const stringify = JSON.stringify;
  let automatic = null;
  host.onmessage = (event) => {
    push.call(received, event.data);
    if (automatic !== null) host.postMessage(stringify({ id: parse(event.data).id, ok: true, value: automatic }));
  };
  port.start();
  window.chrome = { webview: port };
  Object.defineProperty(window, '__host', { value: Object.freeze({
    reply: (text) => host.postMessage(text),
    forge: (text) => port.dispatchEvent(new MessageEvent('message', { data: text })),
    autoReply: (value) => { automatic = value; },
    requests: () => slice.call(received),
  }) });
})();`;

const skip = existsSync(CHROMIUM) ? false : `${CHROMIUM} is not installed (scripts/setup.sh installs it)`;
let browser;
before(async () => {
  if (!skip) browser = await launchBrowser();
});
after(() => browser?.close());

async function open({ channel = true } = {}) {
  const warnings = [];
  const { context, page, close } = await openPage(browser, {
    html: '<!doctype html><title>bridge</title><p>page</p>',
    initScript: channel ? `${standIn}\n${bridge}` : bridge,
  });
  page.on('console', (message) => {
    if (message.type() === 'warning') warnings.push(message.text());
  });
  const requests = () => page.evaluate(() => window.__host.requests());
  return { page, requests, warnings, close };
}



test('in Chromium: built-ins captured first, the channel gone, forged and late replies ignored', { skip },
  async () => {
    const { page, warnings, close } = await open();
    try {
      assert.equal(await page.evaluate(() => window.chrome.webview), undefined, 'the channel is taken from the page');
      // The page replaces what the bridge relies on; calls go on working. All in one
      // step, inside the time-out: the host forges twice, then answers.
      const { request, outcome } = await page.evaluate(async () => {
        const nextTask = () => new Promise((resolve) => { const c = new MessageChannel(); c.port1.onmessage = resolve; c.port2.postMessage(0); });
        JSON.parse = () => ({ id: 'x', ok: true, value: '"patched"' });
        Map.prototype.get = () => undefined;
        Map.prototype.set = () => undefined;
        crypto.getRandomValues = (bytes) => bytes;
        window.setTimeout = () => 0;
        TextEncoder.prototype.encode = () => new Uint8Array(0);
        const call = window.__nimbra.invoke('greet', { name: 'Ada' }).then(
          (value) => `value ${value}`, (error) => `error ${error.message}`);
        while (window.__host.requests().length === 0) await nextTask();
        const [text] = window.__host.requests();
        const id = /"id":"([0-9a-f]*)"/.exec(text)[1];
        window.__host.forge(`{"id":"${id}","ok":true,"value":"\\"forged\\""}`);
        window.__host.forge(`{"id":"${id}","ok":true,"value":"\\"again\\""}`);
        await nextTask();
        window.__host.reply(`{"id":"${id}","ok":true,"value":"\\"real\\""}`);
        return { request: text, outcome: await call };
      });
      const sent = JSON.parse(request);
      assert.deepEqual({ cmd: sent.cmd, args: sent.args }, { cmd: 'greet', args: { name: 'Ada' } });
      assert.match(sent.id, /^[0-9a-f]{32}$/, 'a random id, though the page broke crypto.getRandomValues');
      assert.equal(outcome, 'value real');
      assert.equal(warnings.filter((w) => /did not come from the host/.test(w)).length, 1, 'reported once');
    } finally {
      await close();
    }
  });

test('in Chromium: the size limit before sending, the time-out, and a late reply', { skip }, async () => {
  const { page, requests, close } = await open();
  try {
    const big = await page.evaluate(() => window.__nimbra.invoke('greet', { name: 'é'.repeat(600000) }).then(
      () => 'resolved', (error) => error.message));
    assert.match(big, /larger than 1048576 bytes/);
    assert.equal((await requests()).length, 0, 'the oversized call never left the page');

    const started = Date.now();
    const late = await page.evaluate(() => window.__nimbra.invoke('greet', { name: 'x' }).then(
      () => 'resolved', (error) => error.message));
    assert.match(late, /did not answer greet within 0.4 s/);
    assert.ok(Date.now() - started >= 350);
    const { id } = JSON.parse((await requests())[0]);
    await page.evaluate((callId) => window.__host.reply(`{"id":"${callId}","ok":true,"value":"1"}`), id);
    assert.equal(await page.evaluate(() => 'still here'), 'still here');
  } finally {
    await close();
  }
});

test('in Chromium: a reply object is withheld once the page has planted a "then"', { skip }, async () => {
  const { page, requests, close } = await open();
  try {
    // All inside the page: while the "then" is planted, no object may cross to the test.
    const outcome = await page.evaluate(async () => {
      window.__host.autoReply('{"station":"KDEN"}');
      const result = await new Promise((done) => {
        Object.defineProperty(Object.prototype, 'then', { value: (resolve) => resolve('forged'), configurable: true });
        window.__nimbra.invoke('station_reports', { station: 'KDEN' }).then(
          (value) => done(`value ${typeof value}`), (error) => done(`error ${error.message}`));
      });
      delete Object.prototype.then;
      return result;
    });
    assert.equal((await requests()).length, 1);
    assert.match(outcome, /^error the reply was withheld/);
  } finally {
    await close();
  }
});

test('in Chromium: without chrome.webview, invoke exists and says why it fails', { skip }, async () => {
  const { page, close } = await open({ channel: false });
  try {
    const message = await page.evaluate(() => window.__nimbra.invoke('greet', { name: 'x' }).then(
      () => 'resolved', (error) => error.message));
    assert.equal(message, 'the nimbra command channel is not available');
  } finally {
    await close();
  }
});
