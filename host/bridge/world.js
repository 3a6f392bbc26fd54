// nimbra bridge, host side: runs in the isolated world "nimbra-bridge" of the top
// document only, where the host's message handler is visible and the page's script
// cannot reach. It takes the one port the page side hands over at document start and
// relays each request on it to the host, and each reply back on the same port. The
// page's objects and events never carry a request or a reply.
//
// The host fills in the __NIMBRA_...__ placeholders when it installs the script.
(() => {
  'use strict';

  const MAX_MESSAGE_BYTES = __NIMBRA_MAX_MESSAGE_BYTES__;
  const KEY = '__NIMBRA_BRIDGE_KEY__';
  const READY_EVENT = 'nimbra:bridge-ready';
  const PORT_EVENT = 'nimbra:bridge-port';
  const handler = window.webkit.messageHandlers.nimbra;

  function serve(port) {
    const reply = (id, ok, text) => port.postMessage({ id, ok, text });
    port.onmessage = (event) => {
      const request = event.data;
      if (request === null || typeof request !== 'object') return;
      const { id, text } = request;
      if (typeof id !== 'string') return;
      if (typeof text !== 'string') {
        reply(id, false, 'a command message must be JSON text');
        return;
      }
      // The page side checks the size in UTF-8; this is the last stop before the host.
      if (text.length > MAX_MESSAGE_BYTES) {
        reply(id, false, `the command message is larger than ${MAX_MESSAGE_BYTES} bytes`);
        return;
      }
      handler.postMessage(text).then(
        (value) => reply(id, true, String(value)),
        (error) => reply(id, false, error instanceof Error ? error.message : String(error)),
      );
    };
  }

  // The page side's offer of its far port; taken once, and only with the key.
  const onPort = (event) => {
    if (event.data !== KEY || event.ports.length !== 1) return;
    document.removeEventListener(PORT_EVENT, onPort);
    event.preventDefault();
    serve(event.ports[0]);
  };
  document.addEventListener(PORT_EVENT, onPort);
  // When the page side started first it waits for this to make its offer.
  document.dispatchEvent(new CustomEvent(READY_EVENT, { detail: KEY }));
})();
