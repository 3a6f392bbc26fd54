// nimbra bridge, page side: runs in the page's own world at the start of the top
// document and gives it window.__nimbra.invoke(command, args), a promise that always
// settles with the host's reply or an Error.
//
// The host's message handler lives in an isolated world ("nimbra-bridge") that frames
// and other documents cannot reach. The two worlds share only the DOM, so a request
// and its reply travel as CustomEvents on the document, each carrying JSON text.
(() => {
  'use strict';

  const REQUEST_EVENT = 'nimbra:request';
  const REPLY_EVENT = 'nimbra:reply';
  const pending = new Map();
  let lastId = 0;

  document.addEventListener(REPLY_EVENT, (event) => {
    if (typeof event.detail !== 'string') return;
    let reply;
    try {
      reply = JSON.parse(event.detail);
    } catch {
      return;
    }
    const waiting = pending.get(reply.id);
    if (!waiting) return;
    pending.delete(reply.id);
    if (reply.ok) {
      try {
        waiting.resolve(JSON.parse(reply.value));
      } catch (error) {
        waiting.reject(error);
      }
    } else {
      waiting.reject(new Error(String(reply.error)));
    }
  });

  function invoke(command, args = {}) {
    return new Promise((resolve, reject) => {
      const id = ++lastId;
      let message;
      try {
        message = JSON.stringify({ id, cmd: command, args });
      } catch (error) {
        reject(error);
        return;
      }
      pending.set(id, { resolve, reject });
      const request = new CustomEvent(REQUEST_EVENT, { detail: message, cancelable: true });
      // The isolated world cancels the request when it takes it; dispatch runs its
      // listener before returning, so an untaken request is known at once.
      if (document.dispatchEvent(request)) {
        pending.delete(id);
        reject(new Error('the nimbra command channel is not available'));
      }
    });
  }

  Object.defineProperty(window, '__nimbra', {
    value: Object.freeze({ invoke }),
    enumerable: false,
    configurable: false,
    writable: false,
  });
})();
