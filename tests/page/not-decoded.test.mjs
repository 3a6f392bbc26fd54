// Nothing of an observation is dropped unseen: the words that no reader took are named on the
// Station Information card, as plain text, and copied with it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { usePage, parse, findCard, SAMPLE_METAR } from './load-page.mjs';

const { window } = await usePage();

const stationNote = () => {
  const notes = [...window.document.querySelectorAll('#info-grid > .result-card')]
    .find((card) => card.querySelector('h2').textContent === 'Station Information')
    .querySelectorAll('.note');
  return [...notes].map((note) => note.textContent);
};

test('the words no reader took are named, in report order, and copied with the card', () => {
  parse(window, { metar: 'DAAY 141500Z AUTO 26018KT 240V300 6000 -RA FEW026CB BKN100 22/08 Q1019 RERA WS R27' });
  // The variation sector 240V300 is read (the Wind card shows it).
  const note = 'Not decoded: AUTO RERA WS R27';
  assert.deepEqual(stationNote().filter((text) => text.startsWith('Not decoded')), [note]);
  assert.ok(findCard(window, 'Station Information').copyText.split('\n').includes(note));
});

test('a report whose every word was read has no note; trend and remarks are not listed', () => {
  const reports = [
    SAMPLE_METAR,
    'KJFK 111251Z 31012G20KT 10SM FEW050 SCT250 24/13 A3002 RMK AO2 SLP166 T02440128',
    'METAR COR EGLL 111220Z 24008KT 4000 BR BKN004 OVC010 12/11 Q1002 TEMPO 3000 RADZ',
    'KORD 111251Z VRB03KT 1 1/2SM R28L/2400FT -SN BR OVC008 M05/M07 A2992 RMK',
    'LHBP 111200Z 27015KT CAVOK VV/// NSC 18/14 Q1008',
  ];
  for (const metar of reports) {
    parse(window, { metar });
    assert.deepEqual(stationNote(), [], metar);
    assert.ok(!findCard(window, 'Station Information').copyText.includes('Not decoded'), metar);
  }
});

test('the note is text, never markup', () => {
  parse(window, { metar: 'LHBP 111200Z 27015KT 9999 <IMG SRC=X ONERROR=ALERT(1)> 18/14 Q1008' });
  assert.deepEqual(stationNote(), ['Not decoded: <IMG SRC=X ONERROR=ALERT(1)>']);
  assert.equal(window.document.querySelector('#info-grid img'), null);
});
