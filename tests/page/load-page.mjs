// Loads the real page (src/index.html) into jsdom and runs its scripts (the decoders' files
// beside it, then its own), so tests call the page's own functions and read the cards it builds.
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { after, afterEach } from 'node:test';
import { JSDOM, ResourceLoader, VirtualConsole } from 'jsdom';
import { readCards as readCardsOf, cardTitled } from '../cards.mjs';

export {
  SAMPLE_METAR, SAMPLE_TAF, MSFS_TITLES, INFO_TITLES, REMARKS_TITLE, TAF_TITLE,
} from '../cards.mjs';

export const pagePath = fileURLToPath(new URL('../../src/index.html', import.meta.url));
const pageHtml = readFileSync(pagePath, 'utf8');
const PAGE_ORIGIN = 'nimbra://app/';

// Serves what the page asks of its own origin from src/, as the host does; nothing else
// (the web font) is fetched. The airport table is left out: it would come in at a moment
// of its own and change the results under the test; a test brings it with bringAirportTable.
class PageFiles extends ResourceLoader {
  fetch(url) {
    if (!url.startsWith(PAGE_ORIGIN)) return null;
    const path = new URL(url).pathname;
    if (path === '/airports-table.js') return null;
    return Promise.resolve(readFileSync(new URL(`../../src${path}`, import.meta.url)));
  }
}

// Returns the page's window once its start-up (fill the sample, parse) has run.
// `consoleErrors` collects what the page logs with console.error.
export async function loadPage() {
  const consoleErrors = [];
  const virtualConsole = new VirtualConsole();
  virtualConsole.on('error', (...args) => consoleErrors.push(args));
  virtualConsole.on('jsdomError', (error) => consoleErrors.push([error]));
  const dom = new JSDOM(pageHtml, {
    runScripts: 'dangerously',
    pretendToBeVisual: true,
    resources: new PageFiles(),
    url: `${PAGE_ORIGIN}index.html`,
    virtualConsole,
  });
  const { window } = dom;
  // The decoders' scripts load before the page's own, so its start-up runs by the load event.
  if (window.document.readyState !== 'complete') {
    await new Promise((resolve) => window.addEventListener('load', resolve));
  }
  window.consoleErrors = consoleErrors;
  return window;
}

// Sets the fields and runs Parse as the user would (the button's click).
export function parse(window, { metar = '', taf = '', elevation = '', runway = '', transition = '' } = {}) {
  const doc = window.document;
  doc.getElementById('metarInput').value = metar;
  doc.getElementById('tafInput').value = taf;
  doc.getElementById('airportElevation').value = elevation;
  doc.getElementById('runwayHeading').value = runway;
  doc.getElementById('transitionAltitude').value = transition;
  doc.getElementById('parseButton').click();
}

// A card element as plain data: title, kind, rows [label, value] in display order, copy text.
export const readCard = (card) => readCardsOf(card);

// Every card on the page, in grid order: { msfs: [...], info: [...] } of readCard records.
export const readCards = (window) => readCardsOf(window.document);

// The card titled `title` as plain data, or undefined.
export const findCard = (window, title) => cardTitled(readCards(window), title);

// The element of the card titled `title`, for what plain rows cannot show (badges, notes, the rose).
export function cardElement(window, title) {
  return [...window.document.querySelectorAll('#msfs-grid > .result-card, #info-grid > .result-card')]
    .find((node) => node.querySelector('.card-header h2').textContent === title);
}

// Swaps page functions for a test; `restore()` puts every original back, newest first.
export function pageFunctionSwapper(window) {
  const replaced = [];
  return {
    replace(name, fn) {
      replaced.push([name, window[name]]);
      window[name] = fn;
    },
    restore() {
      while (replaced.length) {
        const [name, original] = replaced.pop();
        window[name] = original;
      }
    },
  };
}

// The page harness of a test file: the page loaded once for the file, and after each test
// the page functions it swapped put back and what the page logged cleared.
//   const { window, document, replace, swapper } = await usePage();
export async function usePage() {
  const window = await loadPage();
  const swapper = pageFunctionSwapper(window);
  afterEach(() => {
    swapper.restore();
    window.consoleErrors.length = 0;
  });
  // A page that fetched keeps its reports fresh on timers, which would keep the test alive.
  after(() => window.close());
  return { window, document: window.document, replace: swapper.replace, swapper };
}

// Elements that Tab visits, in document order (no element of the page sets a
// positive tabindex).
export function tabOrder(doc) {
  const view = doc.defaultView;
  const candidates = doc.querySelectorAll('input, textarea, select, button, a[href], [tabindex]');
  return [...candidates].filter((element) => {
    if (element.disabled || element.type === 'hidden') return false;
    if (element.getAttribute('tabindex') === '-1') return false;
    for (let node = element; node; node = node.parentElement) {
      if (node.hidden) return false;
      const style = view.getComputedStyle(node);
      if (style.display === 'none' || style.visibility === 'hidden') return false;
    }
    return true;
  });
}

// Brings the committed airport table into a loaded page, as it arrives after the first
// results; the page then completes what it shows.
export function bringAirportTable(window) {
  window.eval(readFileSync(fileURLToPath(new URL('../../src/airports-table.js', import.meta.url)), 'utf8'));
}

// The host's side of the command channel: every call is kept, with the JSON that crosses the
// channel as its arguments, and answered only when the test resolves or rejects it.
export function recordingBridge(window) {
  const calls = [];
  window.__nimbra = {
    invoke(command, args) {
      return new Promise((resolve, reject) => {
        calls.push({ command, args: JSON.parse(JSON.stringify(args)), resolve, reject });
      });
    },
  };
  return calls;
}
