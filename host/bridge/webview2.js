// nimbra bridge for WebView2: runs at the start of every document, before any of the
// page's own script, and gives the top document of the private origin
// window.__nimbra.invoke(command, args), a promise that always settles: with the host's
// reply, its error, or an error when the host has not answered in time.
//
// WebView2 runs this in the page's own world, so everything the channel relies on is
// captured here, before the page can replace it, and the message port
// (chrome.webview) is taken away from the page: it can neither read replies nor post
// requests past these checks. Call ids are random, so a reply cannot be forged for a
// call the page cannot see.
(() => {
  'use strict';

  // The host fills in the __NIMBRA_...__ placeholders when it installs the script.
  const MAX_MESSAGE_BYTES = __NIMBRA_MAX_MESSAGE_BYTES__;
  const CALL_TIMEOUT_MS = __NIMBRA_CALL_TIMEOUT_MS__;

  if (window !== window.top) return;
  const webview = window.chrome && window.chrome.webview;

  const { apply } = Reflect;
  const { create } = Object;
  const describe = Object.getOwnPropertyDescriptor;
  const prototypeOf = Object.getPrototypeOf;
  const ObjectPrototype = Object.prototype;
  const ArrayPrototype = Array.prototype;
  const PromiseCtor = Promise;
  const ErrorCtor = Error;

  function publish(invoke) {
    Object.defineProperty(window, '__nimbra', {
      value: Object.freeze({ invoke }),
      enumerable: false,
      configurable: false,
      writable: false,
    });
  }

  // Without the runtime's channel the page still finds the call, and learns why it fails.
  if (!webview) {
    publish(() => new PromiseCtor((resolve, reject) => {
      reject(new ErrorCtor('the nimbra command channel is not available'));
    }));
    return;
  }

  const post = webview.postMessage.bind(webview);
  const listen = webview.addEventListener.bind(webview);
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const encode = TextEncoder.prototype.encode;
  const encoder = new TextEncoder();
  const fillRandom = crypto.getRandomValues.bind(crypto);
  const setTimer = setTimeout.bind(window);
  const clearTimer = clearTimeout.bind(window);
  const warn = console.warn.bind(console);
  const Bytes = Uint8Array;
  const pending = new Map();
  const mapGet = Map.prototype.get;
  const mapSet = Map.prototype.set;
  const mapDelete = Map.prototype.delete;
  const toHex = Number.prototype.toString;
  const toText = String;
  // Read through the getters as they are now: a getter the page puts on a prototype
  // later would otherwise see every request and reply go by.
  const dataOf = Object.getOwnPropertyDescriptor(MessageEvent.prototype, 'data').get;
  const byteLengthOf = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(Bytes.prototype), 'byteLength').get;
  const ID_BYTES = 16;
  const padStart = String.prototype.padStart;

  try {
    delete window.chrome.webview;
  } catch {
    // Not removable in this runtime: the checks below still hold.
  }

  function newId() {
    const bytes = new Bytes(ID_BYTES);
    fillRandom(bytes);
    let id = '';
    for (let i = 0; i < ID_BYTES; i += 1) id += apply(padStart, apply(toHex, bytes[i], [16]), [2, '0']);
    return id;
  }

  function settle(id) {
    const waiting = apply(mapGet, pending, [id]);
    if (!waiting) return null;
    apply(mapDelete, pending, [id]);
    clearTimer(waiting.timer);
    return waiting;
  }

  // Resolving with an object looks up its "then": a "then" added to the shared prototypes
  // would take over the reply, so such a reply is refused instead.
  function prototypesTampered() {
    return describe(ObjectPrototype, 'then') !== undefined || describe(ArrayPrototype, 'then') !== undefined ||
           prototypeOf(ArrayPrototype) !== ObjectPrototype;
  }

  let untrustedReported = false;
  listen('message', (event) => {
    // Only what the host posts: an event made by script is never trusted.
    if (!event.isTrusted) {
      if (!untrustedReported) {
        untrustedReported = true;
        warn('nimbra: a command reply that did not come from the host was ignored');
      }
      return;
    }
    let reply;
    try {
      const data = apply(dataOf, event, []);
      if (typeof data !== 'string') return;
      reply = parse(data);
    } catch {
      return;
    }
    if (!reply || typeof reply.id !== 'string') return;
    const waiting = settle(reply.id);
    if (!waiting) return;
    if (reply.ok === true) {
      let value;
      try {
        value = parse(toText(reply.value));
      } catch {
        waiting.reject(new ErrorCtor('the host sent a reply that is not JSON'));
        return;
      }
      if (value !== null && typeof value === 'object' && prototypesTampered()) {
        waiting.reject(new ErrorCtor('the reply was withheld: the page has given its objects a "then"'));
        return;
      }
      waiting.resolve(value);
    } else {
      waiting.reject(new ErrorCtor(toText(reply.error)));
    }
  });

  function invoke(command, args = {}) {
    return new PromiseCtor((resolve, reject) => {
      const id = newId();
      // No prototype: a toJSON the page puts on Object.prototype never sees the id.
      const envelope = create(null);
      envelope.id = id;
      envelope.cmd = command;
      envelope.args = args;
      let message;
      try {
        message = stringify(envelope);
      } catch (error) {
        reject(error);
        return;
      }
      if (typeof message !== 'string' || apply(byteLengthOf, apply(encode, encoder, [message]), []) > MAX_MESSAGE_BYTES) {
        reject(new ErrorCtor(`the command message is larger than ${MAX_MESSAGE_BYTES} bytes`));
        return;
      }
      const timer = setTimer(() => {
        if (settle(id)) reject(new ErrorCtor(`the host did not answer ${toText(command)} within ${CALL_TIMEOUT_MS / 1000} s`));
      }, CALL_TIMEOUT_MS);
      apply(mapSet, pending, [id, { resolve, reject, timer }]);
      try {
        post(message);
      } catch (error) {
        settle(id);
        reject(error);
      }
    });
  }

  publish(invoke);
})();
