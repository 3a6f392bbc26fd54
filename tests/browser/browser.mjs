// Runs the real page (src/index.html) in headless Chromium through playwright-core.
//
// The page is served from a private test origin (https://nimbra.test/) by request
// interception, so nothing ever reaches the network: the web-font host either fails at
// once ('fail', the default) or never answers ('hang'); every other address fails.
// The origin is a secure context, so the asynchronous clipboard works once granted.
//
// Typical use (node:test runs each file in its own process, so one browser per file):
//
//   import { test } from 'node:test';
//   import { useBrowser, openPage, parseIn, readCardsIn } from '../browser/browser.mjs';
//   const browser = await useBrowser();
//   test('...', async () => {
//     const { page, close } = await openPage(browser, { width: 800 });
//     try { ... } finally { await close(); }
//   });
import { readFileSync, existsSync } from 'node:fs';
import { after } from 'node:test';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { readCards } from '../cards.mjs';

export {
  SAMPLE_METAR, SAMPLE_TAF, MSFS_TITLES, INFO_TITLES, REMARKS_TITLE, TAF_TITLE,
} from '../cards.mjs';

export const pagePath = fileURLToPath(new URL('../../src/index.html', import.meta.url));
export const ORIGIN = 'https://nimbra.test';
export const PAGE_URL = `${ORIGIN}/index.html`;
export const CHROMIUM = '/usr/bin/chromium';
const CLOCK_START = Date.UTC(2024, 0, 11, 12, 0, 0);

// Hosts of the web-font service; the page's only network access.
const FONT_HOSTS = /^https?:\/\/fonts\.(googleapis|gstatic)\.com\//;
// What 'serve' answers for the font style sheet: an Inter face whose file never arrives.
const FONT_CSS = "@font-face { font-family: 'Inter'; font-style: normal; font-weight: 400; font-display: swap; "
  + "src: url(https://fonts.gstatic.com/s/inter/v1/inter.woff2) format('woff2'); }\n";

const LAUNCH_ARGS = [
  '--no-sandbox', '--disable-gpu', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync', '--disable-quic',
];

// Chromium may still be being installed when the tests start; wait for it a little.
async function waitForChromium(timeoutMs = 180_000) {
  const end = Date.now() + timeoutMs;
  while (!existsSync(CHROMIUM)) {
    if (Date.now() > end) throw new Error(`${CHROMIUM} not found`);
    await new Promise((resolve) => setTimeout(resolve, 1000));
  }
}

export async function launchBrowser() {
  await waitForChromium();
  return chromium.launch({ executablePath: CHROMIUM, headless: true, args: LAUNCH_ARGS });
}

// The browser harness of a test file: one browser, launched once for the file and closed
// after its last test.
export async function useBrowser() {
  const browser = await launchBrowser();
  after(() => browser.close());
  return browser;
}

// The page's own scripts beside it (the decoders, the airport look-ups), served from src/ as
// the host serves them: a route.fulfill answer for `url`, or null when it is none of them.
// The airport table (airports-table.js) is not among them unless openPage is asked for it.
const PAGE_SCRIPT = new RegExp(`^${ORIGIN.replaceAll('.', '\\.')}/([a-z]+\\.js)$`);
export function pageScript(url) {
  const match = PAGE_SCRIPT.exec(url);
  const path = match && fileURLToPath(new URL(`../../src/${match[1]}`, import.meta.url));
  if (!path || !existsSync(path)) return null;
  return { status: 200, contentType: 'text/javascript; charset=utf-8', body: readFileSync(path, 'utf8') };
}

// Opens the page in a fresh context and waits until its start-up parse has run.
// Options:
//   width, height   viewport in CSS pixels (default 800 x 600, the window's size)
//   fonts           'fail' (font requests fail at once), 'hang' (they never answer) or
//                   'serve' (the font style sheet arrives; the font files fail)
//   clipboard       true grants clipboard read and write to the page's origin
//   clock           true installs Playwright's fake clock before the page's script runs and
//                   pauses it once the page has started: page timers then fire only when
//                   the test moves time on, with page.clock.runFor(ms)
//   html            page text to serve instead of src/index.html (read fresh each call)
//   airportTable    true serves the airport table, which the page then loads after its
//                   first results (wait with page.waitForFunction(() => airportTableLoaded()))
//   initScript      script run in every document before the page's own (e.g. a stand-in
//                   for the host's command channel)
//   reducedMotion   'reduce' or 'no-preference' (the default)
// Returns { context, page, fontRequests (URLs the page asked of the font host), close }.
export async function openPage(browser, options = {}) {
  const {
    width = 800, height = 600, fonts = 'fail', clipboard = false, clock = false,
    html = readFileSync(pagePath, 'utf8'), initScript = null, reducedMotion = 'no-preference', airportTable = false,
  } = options;
  const context = await browser.newContext({ viewport: { width, height }, reducedMotion });
  if (initScript) await context.addInitScript(initScript);
  if (clipboard) await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: ORIGIN });
  const fontRequests = [];
  await context.route('**/*', (route) => {
    const url = route.request().url();
    if (url === PAGE_URL) {
      return route.fulfill({ status: 200, contentType: 'text/html; charset=utf-8', body: html });
    }
    const script = pageScript(url);
    if (script) return route.fulfill(script);
    if (airportTable && url === `${ORIGIN}/airports-table.js`) {
      return route.fulfill({ status: 200, contentType: 'text/javascript; charset=utf-8',
        body: readFileSync(fileURLToPath(new URL('../../src/airports-table.js', import.meta.url)), 'utf8') });
    }
    if (FONT_HOSTS.test(url)) {
      fontRequests.push(url);
      if (fonts === 'hang') return undefined; // never answered: a network that drops packets
      if (fonts === 'serve' && url.startsWith('https://fonts.googleapis.com/')) {
        return route.fulfill({ status: 200, contentType: 'text/css', body: FONT_CSS });
      }
      return route.abort('internetdisconnected');
    }
    return route.abort('blockedbyclient');
  });
  const page = await context.newPage();
  if (clock) await page.clock.install({ time: CLOCK_START });
  // The start-up parse runs on DOMContentLoaded; 'load' may wait on the font.
  await page.goto(PAGE_URL, { waitUntil: 'domcontentloaded', timeout: 10_000 });
  if (clock) await page.clock.pauseAt(CLOCK_START + 60_000);
  const close = () => context.close();
  return { context, page, fontRequests, close };
}

// Sets the fields and clicks Parse, as the user would.
export async function parseIn(page, { metar = '', taf = '', elevation = '', runway = '', transition = '' } = {}) {
  await page.evaluate((fields) => {
    const set = (id, value) => { document.getElementById(id).value = value; };
    set('metarInput', fields.metar);
    set('tafInput', fields.taf);
    set('airportElevation', fields.elevation);
    set('runwayHeading', fields.runway);
    set('transitionAltitude', fields.transition);
  }, { metar, taf, elevation, runway, transition });
  await page.click('#parseButton');
}

// Every card on the page, as { msfs: [...], info: [...] } of
// { title, kind, rows: [[label, value]], copyText }, read as the jsdom tests read them.
export function readCardsIn(page) {
  return page.evaluate(readCards);
}

// A locator for the card with this title.
export function cardIn(page, title) {
  return page.locator('.result-card').filter({
    has: page.locator('.card-header h2', { hasText: new RegExp(`^${escapeRegExp(title)}$`) }),
  });
}

// Switches the theme with the header switch, as the user would; `light` true or false.
export async function setTheme(page, light) {
  const isLight = await page.evaluate(() => document.body.classList.contains('light-mode'));
  if (isLight !== light) await page.click('.theme-switcher .switch');
  // Transitions would make computed colours read mid-fade; wait until they settle.
  await settleTransitions(page);
}

// Resolves once every running CSS transition and animation of the page has finished; an
// endless one (a spinner) is left running.
export function settleTransitions(page) {
  return page.evaluate(() => Promise.all(document.getAnimations()
    .filter((animation) => animation.effect?.getComputedTiming().endTime !== Infinity)
    .map((animation) => animation.finished.catch(() => undefined))));
}

// The computed values of `properties` for the first element matching `selector`
// (pseudo, e.g. '::before', optional). Throws when nothing matches.
export function computed(page, selector, properties, pseudo = null) {
  return page.evaluate(({ selector, properties, pseudo }) => {
    const node = document.querySelector(selector);
    if (!node) throw new Error(`no element matches ${selector}`);
    const style = getComputedStyle(node, pseudo);
    return Object.fromEntries(properties.map((name) => [name, style.getPropertyValue(name).trim()]));
  }, { selector, properties, pseudo });
}

// A palette entry's value as the body sees it, e.g. cssVar(page, '--bg-color') -> '#1a1b26'.
export function cssVar(page, name) {
  return page.evaluate((name) => getComputedStyle(document.body).getPropertyValue(name).trim(), name);
}

// '#9ece6a' -> 'rgb(158, 206, 106)', the form computed colours take.
export function rgb(hex) {
  const digits = hex.replace('#', '');
  const full = digits.length === 3 ? [...digits].map((d) => d + d).join('') : digits;
  const [r, g, b] = [0, 2, 4].map((i) => parseInt(full.slice(i, i + 2), 16));
  return `rgb(${r}, ${g}, ${b})`;
}

// Polls `probe` (an async function) until it returns a truthy value; for waiting on
// something another part of the page delivers (never for timing the page itself).
export async function waitFor(probe, { timeoutMs = 5000, intervalMs = 50 } = {}) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (Date.now() > end) return value;
    await new Promise((resolve) => setTimeout(resolve, intervalMs));
  }
}

function escapeRegExp(text) {
  return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}
