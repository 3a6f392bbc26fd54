// The standard groups of real reports that a pilot expects read and shown where he looks:
// report marks, groups sent as not reported, unmeasured cloud layers, recent weather, wind
// shear, runway state, the lowest visibility, the end mark "=" and a peak wind's hour. Each
// table is of real reports, decoded by the real page; none of these groups may land in
// "Not decoded".
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { usePage, parse, findCard } from './load-page.mjs';
import { rowValue, rowValues } from '../cards.mjs';

const { window } = await usePage();

const AIRPORT = { elevation: 0, runwayHeading: null, transitionAltitude: 18000 };
const notDecoded = () => findCard(window, 'Station Information').copyText.split('\n')
  .filter((line) => line.startsWith('Not decoded'));

describe('automated and corrected reports', () => {
  // [report, the Station card's "Report" row (undefined: no row)]
  const cases = [
    ['LSGS 272220Z AUTO VRB02KT 4700 RA BR BKN/// 05/04 Q1004', 'Automated'],
    ['CYQK 272200Z CCA 34009G21KT 20SM DRSN FEW040 M08/M20 A2967 RMK SC1 SLP075', 'Corrected'],
    ['KCBM 262108Z COR AUTO 06005KT 10SM BKN045 29/17 A3007 RMK AO2 COR 2112', 'Automated, Corrected'],
    ['METAR COR LPPT 031230Z 35012KT 9999 FEW025 18/10 Q1021', 'Corrected'],
    ['LEST 272200Z 28007G18KT 210V340 9999 SCT015 BKN025 BKN030 04/02 Q1009 NOSIG', undefined],
  ];
  for (const [metar, report] of cases) {
    test(metar, () => {
      parse(window, { metar });
      assert.equal(rowValue(findCard(window, 'Station Information'), 'Report'), report);
      assert.deepEqual(notDecoded(), []);
    });
  }
});

describe('groups sent as not reported', () => {
  test('wind, visibility, weather, sky, temperature and pressure not reported are no leftovers', () => {
    const reports = [
      'WMKE 272200Z AUTO VRB06KT //// // ////// 26/22 Q1010',
      'YBLN 272200Z AUTO 11010KT 9999 // ////// 16/11 Q1020',
      'SVPC 262100Z 05004KT 9999 OVC030 XX/XX Q1009',
      'KVGN 272155Z AUTO 32010KT 10SM M 16/05 A3012 RMK AO2 SLP202 T01640051 $',
      'CZCP 231100Z AUTO VRB03KT ////SM //// SCT009 BKN015 OVC023 M07/M08 A3012',
      'SBTA 262100Z /////KT 3000 -TSRA FEW008 BKN010 FEW030CB OVC070 //// Q1017',
      'OMRK 272200Z 17002KT 7000 NSC 16/12 Q1015 A2997',
    ];
    for (const metar of reports) {
      parse(window, { metar });
      assert.deepEqual(notDecoded(), [], metar);
    }
  });

  test('"//" is weather not observed, "//////" a sky not observed', () => {
    parse(window, { metar: 'YBLN 272200Z AUTO 11010KT 9999 // ////// 16/11 Q1020' });
    assert.equal(rowValue(findCard(window, 'Visibility & Phenomena'), 'Weather'), 'Not observed');
    const notes = window.document.querySelectorAll('#msfs-grid .result-card:last-child .note');
    assert.deepEqual([...notes].map((note) => note.textContent), ['Sky not observed.']);
    // Weather that was observed is shown, whatever else could not be.
    parse(window, { metar: 'YBCS 272218Z AUTO 17006KT 6000 +RA ////// 25/24 Q1008' });
    assert.match(rowValue(findCard(window, 'Visibility & Phenomena'), 'Weather'), /\+RA$/);
  });

  test('a missing wind no longer swallows the observation time or makes a temperature', () => {
    const record = window.parseMetar('FLMW 230600Z 00///KT 9999 BKN100 15/11');
    assert.deepEqual(JSON.parse(JSON.stringify(record.time)), { day: 23, hour: 6, minute: 0 });
    assert.deepEqual([record.wind.speed, record.temp, record.dewPoint], ['N/A', 15, 11]);
    assert.deepEqual([...record.undecoded], []);
  });
});

describe('cloud layers whose base or cover is not reported', () => {
  // [report, layer headings, Bottom values, ceiling]
  const cases = [
    ['EGAA 272220Z AUTO 07004KT 6000 FEW003/// SCT026/// //////TCU 06/06 Q0969',
      ['Cloud Layer 1 (FEW)', 'Cloud Layer 2 (SCT)', 'Cloud Layer 3 (TCU, base not reported)'],
      // A layer of a cover not reported may be the ceiling.
      ['300 ft AGL', '2600 ft AGL', '2500 ft AGL (assumed)'], 'Not reported'],
    ['LSGS 272220Z AUTO VRB02KT 4700 RA BR BKN/// 05/04 Q1004',
      ['Cloud Layer 1 (BKN, base not reported)'], ['Not reported'], 'Not reported'],
    ['EGCC 272220Z AUTO 16006KT 110V250 9999 BKN015/// BKN026/// OVC031/// ///CB 07/04 Q0974',
      ['Cloud Layer 1 (BKN)', 'Cloud Layer 2 (BKN)', 'Cloud Layer 3 (OVC)', 'Cloud Layer 4 (CB, base not reported)'],
      ['1500 ft AGL', '2600 ft AGL', '3100 ft AGL', '2500 ft AGL (assumed)'], '1500 ft'],
  ];
  for (const [metar, headings, bottoms, ceiling] of cases) {
    test(metar, () => {
      parse(window, { metar });
      const clouds = window.document.querySelectorAll('#msfs-grid .cloud-layer > h3');
      assert.deepEqual([...clouds].map((h) => h.textContent), headings);
      assert.deepEqual(rowValues(findCard(window, 'Clouds'), 'Bottom'), bottoms);
      assert.equal(rowValue(findCard(window, 'Station Information'), 'Ceiling'), ceiling);
      assert.deepEqual(notDecoded(), []);
    });
  }

  test('the preset sets a convective layer at the assumed base, scattered, and leaves out a layer it cannot place', () => {
    const tcu = window.parseMetar('EGAA 272220Z AUTO 07004KT 6000 FEW003/// SCT026/// //////TCU 06/06 Q0969');
    const preset = window.weatherPreset(tcu, AIRPORT, 'test');
    const last = preset.clouds.at(-1);
    // 2500 ft, up 10,000 ft for a TCU; scattered: 40 %, density 2 of 5.
    assert.ok(Math.abs(last.baseM - 762) < 1e-9 && Math.abs(last.topM - 3810) < 1e-9, JSON.stringify(last));
    assert.deepEqual([last.coverage, last.density, last.scattering], [0.4, 0.4, 0.4]);
    const bkn = window.parseMetar('LSGS 272220Z AUTO VRB02KT 4700 RA BR BKN/// 05/04 Q1004');
    assert.equal(window.weatherPreset(bkn, AIRPORT, 'test').clouds.length, 0);
    parse(window, { metar: 'LSGS 272220Z AUTO VRB02KT 4700 RA BR BKN/// 05/04 Q1004' });
    const notes = window.document.querySelectorAll('#msfs-grid .result-card:last-child .note');
    assert.deepEqual([...notes].map((note) => note.textContent),
      ['Save to simulator leaves out Cloud Layer 1 (BKN, base not reported): what is not reported cannot be set.']);
  });
});

describe('recent weather', () => {
  const cases = [
    ['LEST 272200Z 28007G18KT 210V340 9999 SCT015 BKN025 BKN030 04/02 Q1009 RETSRA TEMPO 3000 SHRA SCT040TCU',
      'thunderstorm with rain', 'None'],
    ['ESOW 272220Z AUTO 17007KT 8000 BR OVC006/// 02/01 Q0994 RESHUP RERA', 'unknown precipitation showers, rain', ' BR'],
    ['SBYS 262100Z 19018KT 9999 BKN040 FEW045TCU OVC100 19/18 Q1015 RETS', 'thunderstorm', 'None'],
    ['YBLN 272200Z AUTO 11010KT 9999 // ////// 16/11 Q1020 RE//', 'not observed', 'Not observed'],
  ];
  for (const [metar, recent, weather] of cases) {
    test(metar, () => {
      parse(window, { metar });
      const card = findCard(window, 'Visibility & Phenomena');
      assert.equal(rowValue(card, 'Recent weather'), recent);
      // Never present weather, nor its effects.
      assert.equal(rowValue(card, 'Weather').replace(/[^\x20-\x7e]/g, ''), weather);
      assert.equal(rowValue(card, 'Lightning'), '0%');
      assert.deepEqual(notDecoded(), []);
    });
  }
});

describe('wind shear and runway state on the Takeoff & Landing card', () => {
  // [report, [label, value] rows after the wind rows]
  const cases = [
    ['ENBR 180750Z 22011KT 9999 VCSH FEW018 BKN025 06/04 Q0988 WS RWY17 TEMPO SHRA', [['Wind Shear', 'RWY 17']]],
    ['SKBG 272200Z 32005KT 9999 SCT015 SCT070 26/21 Q1011 WS R35', [['Wind Shear', 'RWY 35']]],
    ['RKPC 272200Z 29022G36KT 9999 -SHSN FEW015 BKN035 03/M04 Q1020 WS ALL RWY NOSIG', [['Wind Shear', 'All runways']]],
    ['UEEE 272200Z 35002MPS 0500 0450SW R23/1300D FG NSC M42/M46 Q1043 R23/490140 NOSIG', [
      ['RVR for RWY 23', '1300 m, falling'],
      ['Runway State RWY 23', 'Dry snow, 51 to 100% covered, 1 mm deep, friction coefficient 0.40']]],
    ['URRP 272223Z 13002MPS 0100 0050NE R05/0400N FG VV000 00/00 Q1025 R05/CLRD70 NOSIG', [
      ['RVR for RWY 05', '400 m, no change'], ['Runway State RWY 05', 'Contamination cleared, friction coefficient 0.70']]],
    ['UDYZ 262130Z 06004MPS 9999 SKC 14/M02 Q1014 R09/000070 NOSIG', [
      ['Runway State RWY 09', 'Clear and dry, less than 1 mm deep, friction coefficient 0.70']]],
    ['EGLC 280750Z AUTO 07008KT 9999 NCD M04/M07 Q1018 R/SNOCLO=', [['Runway State', 'Airport closed by snow']]],
    // The older form: the runway's two digits, no "R/"; 88 is every runway.
    ['UKDD 262130Z 01002MPS 5000 BR FEW033 11/09 Q1018 88290070 BECMG 2100 BR', [
      ['Runway State, all RWYs', 'Wet or water patches, 51 to 100% covered, less than 1 mm deep, friction coefficient 0.70']]],
    ['UUWW 272224Z 22004MPS 5000 -DZ BR BKN004 OVC023 04/04 Q1013 R24/290050 NOSIG', [
      ['Runway State RWY 24', 'Wet or water patches, 51 to 100% covered, less than 1 mm deep, friction coefficient 0.50']]],
    ['UUWW 272224Z 22004MPS 5000 -DZ BR BKN004 OVC023 04/04 Q1013 R24L/5/0195 NOSIG', [
      ['Runway State RWY 24L', 'Wet snow, extent not reported, 1 mm deep, braking good']]],
  ];
  for (const [metar, rows] of cases) {
    test(metar, () => {
      parse(window, { metar });
      const card = findCard(window, 'Takeoff & Landing Data');
      assert.deepEqual(card.rows, rows);
      assert.deepEqual(notDecoded(), []);
      // A runway state is never read as a runway visual range.
      assert.equal(window.parseMetar(metar).rvr.length, rows.filter(([label]) => label.startsWith('RVR')).length);
    });
  }

  test('in the old two-digit form a right runway has 50 added', () => {
    parse(window, { metar: 'UKDD 262130Z 01002MPS 5000 BR FEW033 11/09 Q1018 74290070' });
    assert.deepEqual(findCard(window, 'Takeoff & Landing Data').rows.map(([label]) => label), ['Runway State RWY 24R']);
  });
});

describe('the lowest visibility and its direction', () => {
  const cases = [
    ['UEEE 272200Z 35002MPS 0500 0450SW R23/1300D FG NSC M42/M46 Q1043 R23/490140 NOSIG', '500 m', '450 m to the south-west'],
    ['URRP 272223Z 13002MPS 0100 0050NE R05/0400N FG VV000 00/00 Q1025 R05/CLRD70 NOSIG', '100 m', '50 m to the north-east'],
    ['EDDF 031220Z 24012KT 9999 1500SW -SHRA BKN020 12/08 Q1012', '9999 m', '1,500 m to the south-west'],
  ];
  for (const [metar, prevailing, lowest] of cases) {
    test(metar, () => {
      parse(window, { metar });
      const card = findCard(window, 'Visibility & Phenomena');
      assert.deepEqual(card.rows.slice(0, 2), [['Visibility', prevailing], ['Lowest', lowest]]);
      assert.deepEqual(notDecoded(), []);
    });
  }
});

describe('the end mark "=" ends the report', () => {
  test('a METAR keeps its last group', () => {
    parse(window, { metar: 'MDBR 031500Z 13010KT 9999 FEW019 SCT300 33/25 Q1016 NOSIG=' });
    assert.deepEqual(notDecoded(), []);
    assert.equal(rowValue(findCard(window, 'Atmosphere'), 'Pressure (QNH)'), '1016 hPa');
    parse(window, { metar: 'METAR EGLC 280750Z AUTO 07008KT 9999 NCD M04/M07 Q1018=' });
    assert.equal(rowValue(findCard(window, 'Atmosphere'), 'Pressure (QNH)'), '1018 hPa');
  });

  test('a TAF keeps its last group, line by line', () => {
    const withMark = (taf) => findCardAfter(taf);
    const findCardAfter = (taf) => {
      parse(window, { metar: 'EGUW 030550Z 03005KT 0500 PRFG NSC 05/05 Q1020', taf });
      return findCard(window, 'TAF Forecast');
    };
    for (const taf of [
      'TAF EGUW 030549Z 0306/0315 03005KT 0500 PRFG NSC BECMG 0306/0308 9999 NSW',
      'TAF YBAS 082312Z 0900/0924 10014KT CAVOK FM090800 10005KT CAVOK FM091500 07005KT CAVOK',
    ]) {
      assert.deepEqual(withMark(`${taf}=`).rows, findCardAfter(taf).rows, taf);
      assert.deepEqual(withMark(`${taf.replace(/ (BECMG|FM)/g, '\n$1')} =\n`).rows, findCardAfter(taf).rows, taf);
    }
  });
});

describe('a peak wind that gives its minutes only', () => {
  const cases = [
    ['KY70 272215Z AUTO 24023G28KT 10SM FEW070 SCT100 00/M08 A2958 RMK AO2 PK WND 24031/16', '240° @ 31kt at 21:16z'],
    ['KY70 272215Z AUTO 24023G28KT 10SM FEW070 SCT100 00/M08 A2958 RMK AO2 PK WND 24031/15', '240° @ 31kt at 22:15z'],
    ['KY70 270005Z AUTO 24023G28KT 10SM FEW070 SCT100 00/M08 A2958 RMK AO2 PK WND 24031/58', '240° @ 31kt at 23:58z'],
  ];
  for (const [metar, peak] of cases) {
    test(metar, () => {
      parse(window, { metar });
      assert.equal(rowValue(findCard(window, 'Decoded Remarks (RMK)'), 'Peak Wind'), peak);
    });
  }
});
