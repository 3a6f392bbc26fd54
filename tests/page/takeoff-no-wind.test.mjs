// With a runway heading entered and no wind in the METAR, the takeoff card says that the wind
// is missing, not the heading.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { usePage, parse, findCard } from './load-page.mjs';

const { window } = await usePage();

const takeoffNote = () => [...window.document.querySelectorAll('#info-grid > .result-card')]
  .find((card) => card.querySelector('h2').textContent === 'Takeoff & Landing Data')
  .querySelector('.note').textContent;

test('the takeoff note names what is missing: the heading, or the wind', () => {
  const cases = [
    // The station sent no wind at all, or only missing digits.
    ['EKVD 272220Z AUTO 16007KT 9999 05/04 Q0991', '', 'Enter a runway (such as 27L) or a heading (such as 270) for wind components.'],
    ['EKVD 272220Z AUTO 9999 05/04 Q0991', '', 'Enter a runway (such as 27L) or a heading (such as 270) for wind components.'],
    ['EKVD 272220Z AUTO 9999 05/04 Q0991', '090', 'The METAR gives no wind: no wind components.'],
    ['EKVD 272220Z AUTO /////KT 9999 05/04 Q0991', '270', 'The METAR gives no wind: no wind components.'],
  ];
  for (const [metar, runway, note] of cases) {
    parse(window, { metar, runway });
    assert.equal(takeoffNote(), note, `${metar} / ${runway}`);
    assert.deepEqual(findCard(window, 'Takeoff & Landing Data').rows, []);
  }
});
