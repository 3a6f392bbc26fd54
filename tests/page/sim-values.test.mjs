// What the pilot dials must be right, on the real reports that showed it wrong: an obscuration
// no longer overrules a reported visibility, a visibility the report did not give is not
// 10 km and gives no category, the precipitation follows the weather, and a vertical
// visibility is an obscured layer on the Clouds card.
import { describe, test, before } from 'node:test';
import assert from 'node:assert/strict';
import { loadPage, parse, findCard } from './load-page.mjs';

let window;
before(async () => {
  window = await loadPage();
});

const row = (card, label) => card.rows.find(([name]) => name === label)?.[1];
function shown(metar) {
  parse(window, { metar });
  const phenomena = findCard(window, 'Visibility & Phenomena');
  return {
    visibility: row(phenomena, 'Visibility'),
    aerosol: row(phenomena, 'Aerosol Density'),
    precipitation: row(phenomena, 'Precipitation'),
    snow: row(phenomena, 'Snow Depth'),
    category: row(findCard(window, 'Station Information'), 'Flight Category'),
  };
}

describe('visibility and flight category', () => {
  // [report, Visibility row, Flight Category]
  const cases = [
    // Mist, haze and fog do not lower a visibility the report gives.
    ['WIPP 272200Z 33005KT 4000 BR BKN012 25/24 Q1008 NOSIG', '4000 m', 'IFR'],
    ['KLAM 272215Z AUTO 18010KT 6SM HZ CLR 08/M11 A3002 RMK AO2 T00801114 $', '9656 m', 'VFR'],
    ['YPDN 262100Z 18005KT 9999 MIFG FEW016 BKN350 25/24 Q1014', '9999 m', 'VFR'],
    ['GCRR 272200Z 03009KT 340V050 9999 VCFG BKN009 18/15 Q1028', '9999 m', 'IFR'],
    // Nothing observed: not 10 km, and no category.
    ['EKVD 272220Z AUTO 16007KT //// ///////// 05/04 Q0991', 'Not reported', 'N/A'],
    ['KFHM 272220Z 14004G07KT 15/05', 'Not reported', 'N/A'],
    // Fog over the airport without a visibility: its limit, still no category from it.
    ['XXXX 272200Z 00000KT //// FG 10/10 Q1010', '2000 m (not reported; limit for FG)', 'N/A'],
    // A ceiling below 500 ft is LIFR whatever the visibility.
    ['XXXX 272200Z 00000KT //// FG VV003 10/10 Q1010', '2000 m (not reported; limit for FG)', 'LIFR'],
    // Sixteenths of a mile are read.
    ['KMWN 012351Z 29039G44KT 1/16SM FG VV000 02/02 RMK 60004 4/007 10047 20006', '101 m', 'LIFR'],
    // Metres by the usual equivalents: 4800 m is 3 SM.
    ['XXXX 272220Z 11004KT 4800 BR FEW020 01/01 Q1005', '4800 m', 'MVFR'],
    ['XXXX 272220Z 11004KT 1600 BR FEW020 01/01 Q1005', '1600 m', 'IFR'],
    ['XXXX 272220Z 11004KT 8000 FEW020 01/01 Q1005', '8000 m', 'MVFR'],
  ];
  for (const [metar, visibility, category] of cases) {
    test(metar, () => {
      const got = shown(metar);
      assert.deepEqual([got.visibility, got.category], [visibility, category]);
      if (visibility === 'Not reported') assert.equal(got.aerosol, 'N/A');
    });
  }

  test('the Visibility row says so in the copy text too', () => {
    parse(window, { metar: 'EKVD 272220Z AUTO 16007KT //// ///////// 05/04 Q0991' });
    assert.ok(findCard(window, 'Visibility & Phenomena').copyText.split('\n').includes('Visibility: Not reported'));
  });
});

test('precipitation follows the weather', () => {
  // [weather, Precipitation row, Snow Depth row]
  const cases = [
    ['-RA', '0.5 mm/h', '0 cm'],
    ['RA', '2.0 mm/h', '0 cm'],
    ['+TSRA', '6.0 mm/h', '0 cm'],
    ['-TSGR', '5.0 mm/h', '0 cm'],
    ['+TSGR', '5.0 mm/h', '0 cm'],
    ['-SHRA', '0.5 mm/h', '0 cm'],
    ['+SHRA', '8.0 mm/h', '0 cm'],
    ['VCSH', '0.0 mm/h', '0 cm'],
    ['BLSN', '0.0 mm/h', '5 cm'],
    ['-SN BLSN', '0.5 mm/h', '5 cm'],
    ['-DZ BR', '0.3 mm/h', '0 cm'],
  ];
  for (const [weather, precipitation, snow] of cases) {
    const got = shown(`XXXX 272200Z 27010KT 5000 ${weather} OVC010 05/04 Q1010`);
    assert.deepEqual([got.precipitation, got.snow], [precipitation, snow], weather);
  }
});

test('a vertical visibility is an obscured sky on the Clouds card, set as overcast', () => {
  parse(window, { metar: 'UWOO 272223Z 15002MPS 0200 0150E R26/0550N FZFG VV001 M03/M03 Q1025 R26/950140 NOSIG' });
  const headings = [...window.document.querySelectorAll('#msfs-grid .cloud-layer > h3')].map((h) => h.textContent);
  assert.deepEqual(headings, ['Cloud Layer 1 (VV, obscured sky)']);
  assert.deepEqual(findCard(window, 'Clouds').rows, [
    ['Coverage', '100%'], ['Scatter', '100%'], ['Bottom', '100 ft AGL'], ['Top', '5100 ft AGL'], ['Density', '5 / 5'],
  ]);
  assert.equal(row(findCard(window, 'Station Information'), 'Ceiling'), '100 ft');
  // An unmeasured vertical visibility has no height, so no layer.
  parse(window, { metar: 'EGYE 231120Z AUTO 11019KT //// VV/// 05/04 Q1010' });
  assert.equal(window.document.querySelectorAll('#msfs-grid .cloud-layer').length, 0);
});
