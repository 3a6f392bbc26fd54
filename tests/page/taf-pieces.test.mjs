// The forecast card hides no ceiling: on a real forecast every piece shows all its layers, and
// a change group says what it leaves unchanged instead of "N/A".
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { loadPage, parse, findCard, SAMPLE_METAR } from './load-page.mjs';

let window;
before(async () => {
  window = await loadPage();
});

test('EGLC: the TEMPO ceiling shows beside its FEW layer, and unchanged elements say so', () => {
  parse(window, {
    metar: SAMPLE_METAR,
    taf: 'TAF EGLC 280512Z 2806/2815 07004KT 9999 SCT040 TEMPO 2806/2815 4000 -SHSN FEW008 BKN014 '
      + 'PROB30 TEMPO 2806/2807 1200 SHSN BKN008 BECMG 2809/2812 07014KT TEMPO 2812/2815 07018G28KT=',
  });
  // The forecast's own times (issued, valid) head the card; the pieces follow, four rows each.
  const rows = findCard(window, 'TAF Forecast').rows.filter(([label]) => !['Issued', 'Valid'].includes(label));
  const groups = [];
  for (let index = 0; index < rows.length; index += 4) groups.push(rows.slice(index, index + 4).map(([, value]) => value));
  assert.deepEqual(groups, [
    ['070° @ 04kt', '>10km', 'N/A', 'SCT at 4000ft'],
    ['Unchanged', '4000m', '-SHSN', 'FEW at 800ft, BKN at 1400ft'],
    ['Unchanged', '1200m', 'SHSN', 'BKN at 800ft'],
    ['070° @ 14kt', 'Unchanged', 'Unchanged', 'Unchanged'],
    ['070° @ 18kt G28kt', 'Unchanged', 'Unchanged', 'Unchanged'],
  ]);
});

test('a piece names its cumulonimbus, its obscured sky, NSC, NSW and CAVOK, and a variable wind', () => {
  const periods = Array.from(window.parseTaf('TAF KXXX 280512Z 2806/2906 VRB04KT CAVOK '
    + 'TEMPO 2806/2810 3000 TSRA BR BKN015CB OVC030 BECMG 2810/2812 0800 FG VV002 BECMG 2812/2814 9999 NSW NSC'),
  ({ wind, weather, clouds }) => [wind, weather, clouds]);
  assert.deepEqual(periods, [
    ['Variable @ 04kt', 'None (CAVOK)', 'None below 5000ft (CAVOK)'],
    ['Unchanged', 'TSRA, BR', 'BKN at 1500ft (CB), OVC at 3000ft'],
    ['Unchanged', 'FG', 'Obscured sky at 200ft'],
    ['Unchanged', 'NSW: no significant weather', 'NSC: no significant cloud'],
  ]);
});
