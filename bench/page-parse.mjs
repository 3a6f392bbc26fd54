// One full Parse of the sample (METAR, TAF and the three numbers of the initial load) to all
// its cards, in real Chromium: the median and 95th percentile over many runs.
//
//   node bench/page-parse.mjs [--runs N]
//
// Measured inside the page with performance.now(): from just before the click on Parse to
// the moment the last card (the forecast) is in the grid, and, in a second column, on to the
// end of the style and layout that the new cards force. Each run starts in a task of its own
// after a rendered frame, as a user's click would. The page is served cross-origin isolated,
// which gives performance.now() a resolution of microseconds instead of 0.1 ms.
import { readFileSync } from 'node:fs';
import { launchBrowser, PAGE_URL, pagePath, pageScript } from '../tests/browser/browser.mjs';
import { machine, median, percentile, table } from './report.mjs';

const argRuns = process.argv.indexOf('--runs');
const RUNS = argRuns > 0 ? Number(process.argv[argRuns + 1]) : 500;
const WARM_UP = 50;

const browser = await launchBrowser();
try {
  const context = await browser.newContext({ viewport: { width: 800, height: 600 } });
  const html = readFileSync(pagePath, 'utf8');
  const isolated = { 'Cross-Origin-Opener-Policy': 'same-origin', 'Cross-Origin-Embedder-Policy': 'require-corp' };
  await context.route('**/*', (route) => {
    const url = route.request().url();
    if (url === PAGE_URL) {
      return route.fulfill({ status: 200, contentType: 'text/html; charset=utf-8', headers: isolated, body: html });
    }
    const script = pageScript(url);
    return script ? route.fulfill(script) : route.abort('blockedbyclient');
  });
  const page = await context.newPage();
  await page.goto(PAGE_URL, { waitUntil: 'load' });

  const samples = await page.evaluate(async ({ runs, warmUp }) => {
    const button = document.getElementById('parseButton');
    const infoGrid = document.getElementById('info-grid');
    const nextFrame = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
    const lastCardTitle = () => infoGrid.lastElementChild?.querySelector('.card-header h2')?.textContent;
    const built = [];
    const laidOut = [];
    for (let run = 0; run < warmUp + runs; run += 1) {
      await nextFrame();
      const before = infoGrid.lastElementChild;
      const start = performance.now();
      button.click();
      const present = performance.now();
      if (infoGrid.lastElementChild === before || lastCardTitle() !== 'TAF Forecast') {
        throw new Error(`run ${run}: no new forecast card as the last card`);
      }
      infoGrid.lastElementChild.getBoundingClientRect();
      const end = performance.now();
      if (run >= warmUp) {
        built.push(present - start);
        laidOut.push(end - start);
      }
    }
    return { built, laidOut, isolated: crossOriginIsolated };
  }, { runs: RUNS, warmUp: WARM_UP });

  const ms = (value) => `${value.toFixed(3)} ms`;
  const row = (what, values, target) => [what, ms(median(values)), ms(percentile(values, 0.95)), ms(Math.max(...values)), target];
  console.log(`Full Parse of the sample in Chromium ${browser.version()}, ${RUNS} runs after ${WARM_UP} warm-up`
    + `${samples.isolated ? '' : ' (timer not isolated: 0.1 ms resolution)'} (${machine()})\n`);
  console.log(table(['Parse', 'Median', '95th percentile', 'Max', 'Target'], [
    row('click -> last card in the DOM', samples.built, 'median < 8 ms'),
    row('click -> cards styled and laid out', samples.laidOut, ''),
  ]));
  await context.close();
} finally {
  await browser.close();
}
