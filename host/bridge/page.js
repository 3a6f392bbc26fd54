// nimbra bridge, page side: runs in the page's own world at the start of the top
// document, before any script of the page, and gives it
// window.__nimbra.invoke(command, args): a promise that always settles, with the host's
// reply, its error, or a time-out error.
//
// The host's message handler lives in an isolated world ("nimbra-bridge") that the page
// cannot reach. The two worlds talk over a MessageChannel whose far port is handed to
// that world once, here, before the page runs: no script of the page holds either port,
// so it can neither read a request or reply nor answer a call. Every built-in used after
// start is captured now, so a page that patches Map, JSON, Promise, timers or the
// prototypes of ports and events changes nothing here.
//
// The host fills in the __NIMBRA_...__ placeholders when it installs the script.
(() => {
  'use strict';

  const MAX_MESSAGE_BYTES = __NIMBRA_MAX_MESSAGE_BYTES__;
  const CALL_TIMEOUT_MS = __NIMBRA_CALL_TIMEOUT_MS__;
  // Known only to the two bridge scripts: proves each side of the handshake to the other.
  const KEY = '__NIMBRA_BRIDGE_KEY__';
  const READY_EVENT = 'nimbra:bridge-ready';
  const PORT_EVENT = 'nimbra:bridge-port';

  const uncurry = (f) => Function.prototype.call.bind(f);
  const describe = Object.getOwnPropertyDescriptor;
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const PromiseCtor = Promise;
  const ErrorCtor = Error;
  const Words = Uint32Array;
  const setTimer = setTimeout;
  const clearTimer = clearTimeout;
  const randomFill = uncurry(Crypto.prototype.getRandomValues);
  const theCrypto = crypto;
  const codeUnitAt = uncurry(String.prototype.charCodeAt);
  const post = uncurry(MessagePort.prototype.postMessage);
  const messageData = uncurry(describe(MessageEvent.prototype, 'data').get);
  const customDetail = uncurry(describe(CustomEvent.prototype, 'detail').get);
  const dispatch = uncurry(EventTarget.prototype.dispatchEvent);
  const listen = uncurry(EventTarget.prototype.addEventListener);
  const unlisten = uncurry(EventTarget.prototype.removeEventListener);
  const ObjectPrototype = Object.prototype;
  const ArrayPrototype = Array.prototype;
  const prototypeOf = Object.getPrototypeOf;
  const isArray = Array.isArray;
  const doc = document;

  const channel = new MessageChannel();
  const port = channel.port1;
  let connected = false;
  // Calls waiting for their reply, by id. No prototype: nothing the page adds to
  // Object.prototype can answer a lookup here.
  const pending = Object.create(null);

  // UTF-8 size of the text as the host will receive it (a lone surrogate becomes U+FFFD).
  function utf8Bytes(text) {
    let bytes = 0;
    for (let i = 0; i < text.length; i++) {
      const unit = codeUnitAt(text, i);
      if (unit < 0x80) bytes += 1;
      else if (unit < 0x800) bytes += 2;
      else if (unit >= 0xd800 && unit <= 0xdbff && i + 1 < text.length &&
               codeUnitAt(text, i + 1) >= 0xdc00 && codeUnitAt(text, i + 1) <= 0xdfff) {
        bytes += 4;
        i++;
      } else bytes += 3;
    }
    return bytes;
  }

  function tooLarge(text) {
    // Each code unit is at least one byte and at most three.
    if (text.length > MAX_MESSAGE_BYTES) return true;
    return text.length * 3 > MAX_MESSAGE_BYTES && utf8Bytes(text) > MAX_MESSAGE_BYTES;
  }

  // The message's JSON text, or null as soon as it is certain to exceed the limit: the
  // strings it holds already add up to more (each code unit is at least a byte of the
  // text), so a huge argument is refused without first being copied whole.
  const OVER_LIMIT = Object.freeze({});
  function serialize(message) {
    let room = MAX_MESSAGE_BYTES;
    try {
      return stringify(message, function (key, value) {
        if (!isArray(this)) room -= key.length;
        if (typeof value === 'string') room -= value.length;
        if (room < 0) throw OVER_LIMIT;
        return value;
      });
    } catch (error) {
      if (error === OVER_LIMIT) return null;
      throw error;
    }
  }

  // 128 random bits; a template literal turns numbers into text without any method of the page.
  function newId() {
    for (;;) {
      const words = new Words(4);
      randomFill(theCrypto, words);
      const id = `${words[0]}.${words[1]}.${words[2]}.${words[3]}`;
      if (!(id in pending)) return id;
    }
  }

  // Resolving with an object looks up its "then": a "then" added to the shared prototypes
  // would take over the reply, so such a reply is refused instead.
  function prototypesTampered() {
    return describe(ObjectPrototype, 'then') !== undefined || describe(ArrayPrototype, 'then') !== undefined ||
           prototypeOf(ArrayPrototype) !== ObjectPrototype;
  }

  function settle(id, ok, text) {
    const call = pending[id];
    if (call === undefined) return;  // timed out already
    delete pending[id];
    clearTimer(call.timer);
    if (!ok) {
      call.reject(new ErrorCtor(text));
      return;
    }
    let value;
    try {
      value = parse(text);
    } catch {
      call.reject(new ErrorCtor('the host sent a reply that is not JSON'));
      return;
    }
    if (value !== null && typeof value === 'object' && prototypesTampered()) {
      call.reject(new ErrorCtor('the reply was withheld: the page has given its objects a "then"'));
      return;
    }
    call.resolve(value);
  }

  port.onmessage = (event) => {
    const reply = messageData(event);
    if (reply === null || typeof reply !== 'object') return;
    const { id, ok, text } = reply;
    if (typeof id !== 'string' || typeof ok !== 'boolean' || typeof text !== 'string') return;
    settle(id, ok, text);
  };

  // Hands the far port to the isolated world; true once that world has taken it.
  function offerPort() {
    const offer = new MessageEvent(PORT_EVENT, { data: KEY, ports: [channel.port2], cancelable: true });
    connected = !dispatch(doc, offer);
    return connected;
  }

  // The two bridge scripts start in either order, both before the page. Whichever comes
  // second completes the handshake: this side offers now, or when that world says it is
  // ready. Without the key, a page that fakes "ready" gets nothing.
  if (!offerPort()) {
    const onReady = (event) => {
      if (connected || customDetail(event) !== KEY) return;
      unlisten(doc, READY_EVENT, onReady);
      offerPort();
    };
    listen(doc, READY_EVENT, onReady);
  }

  function invoke(command, args = {}) {
    return new PromiseCtor((resolve, reject) => {
      if (!connected) {
        reject(new ErrorCtor('the nimbra command channel is not available'));
        return;
      }
      let text;
      try {
        text = serialize({ cmd: command, args });
      } catch (error) {
        reject(error);
        return;
      }
      if (text !== null && typeof text !== 'string') {
        reject(new ErrorCtor('the command and its arguments cannot be sent as JSON'));
        return;
      }
      if (text === null || tooLarge(text)) {
        reject(new ErrorCtor(`the command message is larger than ${MAX_MESSAGE_BYTES} bytes`));
        return;
      }
      const id = newId();
      const timer = setTimer(() => {
        if (pending[id] === undefined) return;
        delete pending[id];
        reject(new ErrorCtor(`the host did not answer within ${CALL_TIMEOUT_MS / 1000} s`));
      }, CALL_TIMEOUT_MS);
      pending[id] = { resolve, reject, timer };
      post(port, { id, text });
    });
  }

  Object.defineProperty(window, '__nimbra', {
    value: Object.freeze({ invoke }),
    enumerable: false,
    configurable: false,
    writable: false,
  });
})();
