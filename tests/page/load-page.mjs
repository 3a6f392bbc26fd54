// Loads the real page (src/index.html) into jsdom and runs its script,
// so tests call the page's own functions and read the cards it builds.
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { JSDOM, VirtualConsole } from 'jsdom';

export const pagePath = fileURLToPath(new URL('../../src/index.html', import.meta.url));
const pageHtml = readFileSync(pagePath, 'utf8');

export const SAMPLE_METAR = 'LHBP 111200Z 27015G28KT 9999 -SHRA FEW015CB SCT025 BKN040 18/14 Q1008 NOSIG';
export const SAMPLE_TAF = 'TAF LHBP 111100Z 1112/1212 27015KT 9999 SCT030 BKN080 TEMPO 1112/1118 28020G35KT 4000 SHRA BKN025CB BECMG 1118/1120 30010KT';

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
    url: 'nimbra://app/index.html',
    virtualConsole,
  });
  const { window } = dom;
  if (window.document.readyState === 'loading') {
    await new Promise((resolve) => window.document.addEventListener('DOMContentLoaded', resolve));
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

// A card as plain data: title, kind, rows [label, value] in display order, copy text.
export function readCard(card) {
  return {
    title: card.querySelector('.card-header h2').textContent,
    kind: card.classList.contains('msfs-card') ? 'msfs-card' : 'info-card',
    rows: [...card.querySelectorAll('.result-item')].map((item) => [
      labelText(item.querySelector('.label')),
      item.querySelector('.value').textContent.trim(),
    ]),
    copyText: card.querySelector('.copy-btn').dataset.copytext,
  };
}

function labelText(label) {
  const clone = label.cloneNode(true);
  clone.querySelectorAll('.info-icon').forEach((mark) => mark.remove());
  return clone.textContent.trim();
}

// Every card on the page, in grid order: { msfs: [...], info: [...] } of readCard records.
export function readCards(window) {
  const doc = window.document;
  return {
    msfs: [...doc.querySelectorAll('#msfs-grid > .result-card')].map(readCard),
    info: [...doc.querySelectorAll('#info-grid > .result-card')].map(readCard),
  };
}

export function findCard(window, title) {
  const { msfs, info } = readCards(window);
  return [...msfs, ...info].find((card) => card.title === title);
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
