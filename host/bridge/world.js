// nimbra bridge, host side: runs in the isolated world "nimbra-bridge" of the top
// document only. It takes the page's requests from the DOM, hands them to the host's
// message handler (visible only in this world) and sends each reply back as an event.
// The page's script cannot touch this world's objects or its copies of JSON and Promise.
(() => {
  'use strict';

  const REQUEST_EVENT = 'nimbra:request';
  const REPLY_EVENT = 'nimbra:reply';
  const handler = window.webkit.messageHandlers.nimbra;

  function reply(id, outcome) {
    const detail = JSON.stringify(Object.assign({ id }, outcome));
    document.dispatchEvent(new CustomEvent(REPLY_EVENT, { detail }));
  }

  document.addEventListener(REQUEST_EVENT, (event) => {
    if (typeof event.detail !== 'string') return;
    let id = null;
    try {
      id = JSON.parse(event.detail).id;
    } catch {
      // The host answers malformed text itself; without an id nobody waits for it.
    }
    event.preventDefault();
    handler.postMessage(event.detail).then(
      (value) => reply(id, { ok: true, value: String(value) }),
      (error) => reply(id, { ok: false, error: error instanceof Error ? error.message : String(error) }),
    );
  });
})();
