// The flight information cards (Station Information, Takeoff & Landing Data, Calculated
// Atmospherics), built by the real page from reports and airport numbers entered as the user would:
// card by card, with the real reports that once showed a value wrong, and then no card ever
// showing a value the page failed to compute.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { fixtureDir, hasCorpus, NO_CORPUS, readMetars } from '../corpus/corpus.mjs';
import { usePage, parse, findCard, readCard, cardElement, SAMPLE_METAR } from './load-page.mjs';
import { rowValue } from '../cards.mjs';

const { window } = await usePage();
// The computer's clock, for the reports' ages: 11 January 2024, 13:00 UTC.
window.nowMs = () => Date.UTC(2024, 0, 11, 13, 0);

const infoCardElement = (title) => cardElement(window, title);

// Parses with the given fields (elevation and transition default to the sample's) and
// returns the card with `title` as plain data.
function card(title, { metar, elevation = '495', runway = '', transition = '9000' }) {
  parse(window, { metar, elevation, runway, transition });
  const found = findCard(window, title);
  assert.ok(found, `no card "${title}" for ${metar}`);
  return found;
}

describe('the sample report', () => {
  const fields = { metar: SAMPLE_METAR, elevation: '495', runway: '310', transition: '9000' };

  test('Station Information rows and copy text', () => {
    const station = card('Station Information', fields);
    assert.equal(station.kind, 'info-card');
    assert.deepEqual(station.rows, [
      ['ICAO', 'LHBP'], ['Name', 'Budapest Ferenc Liszt Intl'], ['Flight Category', 'VFR'], ['Ceiling', '4000 ft'],
      ['Observed', '11th 12:00Z, 1 h 0 min ago'],
    ]);
    assert.equal(station.copyText,
      'Station Information\n---\nICAO: LHBP\nName: Budapest Ferenc Liszt Intl\nFlight Category: VFR\nCeiling: 4000 ft'
      + '\nObserved: 11th 12:00Z, 1 h 0 min ago');
  });

  test('Calculated Atmospherics rows, tooltips and copy text', () => {
    const atmospherics = card('Calculated Atmospherics', fields);
    assert.deepEqual(atmospherics.rows, [
      ['Pressure (QFE)', '990 hPa'], ['Transition Alt/Level', '9000 ft / FL110'], ['Density Altitude', '1148 ft'],
    ]);
    assert.equal(atmospherics.copyText,
      'Calculated Atmospherics\n---\nPressure (QFE): 990 hPa\nTransition Alt/Level: 9000 ft / FL110\nDensity Altitude: 1148 ft');
    const tips = [...infoCardElement('Calculated Atmospherics').querySelectorAll('.result-item')]
      .map((item) => item.querySelector('.info-icon')?.title ?? null);
    assert.deepEqual(tips, [
      'Pressure at airfield level, from the QNH and the elevation by the ICAO standard atmosphere.',
      null,
      'The altitude the aircraft "feels" it\'s at. Affects performance.',
    ]);
  });

  test('Takeoff & Landing Data: the diagram first, then the components, no RVR rows', () => {
    const takeoff = card('Takeoff & Landing Data', fields);
    assert.deepEqual(takeoff.rows, [
      ['Crosswind Comp.', '10 kt from the left'], ['Headwind Comp.', '11 kt'],
      ['Gust Crosswind', '18 kt from the left'], ['Gust Headwind', '21 kt'],
    ]);
    const element = infoCardElement('Takeoff & Landing Data');
    assert.equal(element.children[1].className, 'wind-visualizer');
    // Without the airport table's position, the heading typed is taken as true.
    assert.equal(element.querySelector('.note').textContent,
      'Runway heading: 310°, taken as true (no position of the station for the magnetic variation)');
  });

  test('the category badge carries the class that gives its colour', () => {
    card('Station Information', fields);
    const badge = infoCardElement('Station Information').querySelector('.value .flight-category');
    assert.equal(badge.textContent, 'VFR');
    assert.equal(badge.className, 'flight-category vfr');
  });
});

describe('Station Information', () => {
  const cases = [
    ['KORD 111251Z 9999 FEW050', "Chicago O'Hare Intl", 'VFR', 'Unlimited', '11th 12:51Z, 9 min ago'],
    ['SBGR 111200Z 9999 BKN020', 'São Paulo-Guarulhos Intl', 'MVFR', '2000 ft', '11th 12:00Z, 1 h 0 min ago'],
    ['ZZZZ 111200Z 9999 OVC008', 'N/A', 'IFR', '800 ft', '11th 12:00Z, 1 h 0 min ago'],
    ['LSZH 111200Z 9999 OVC004', 'Zurich', 'LIFR', '400 ft', '11th 12:00Z, 1 h 0 min ago'],
    // Vertical visibility lowers the ceiling though it is no cloud layer.
    ['METAR EGLL 111200Z 0800 FG VV001', 'London Heathrow', 'LIFR', '100 ft', '11th 12:00Z, 1 h 0 min ago'],
    // No day and time, no Observed row.
    ['CAVOK', 'N/A', 'VFR', 'Unlimited', null],
  ];
  for (const [metar, name, category, ceiling, observed] of cases) {
    test(metar, () => {
      const station = card('Station Information', { metar });
      const icao = metar.replace(/^METAR /, '').split(' ')[0];
      assert.deepEqual(station.rows, [['ICAO', icao], ['Name', name], ['Flight Category', category], ['Ceiling', ceiling],
        ...(observed ? [['Observed', observed]] : [])]);
      const badge = infoCardElement('Station Information').querySelector('.flight-category');
      assert.equal(badge.className, `flight-category ${category.toLowerCase()}`);
    });
  }

  test('identifiers that name inherited properties are not stations', () => {
    for (const icao of ['CONSTRUCTOR', '__PROTO__', 'TOSTRING']) {
      const station = window.buildStationCard(window.parseMetar(`${icao} 9999`), { elevation: 0, runwayHeading: null, transitionAltitude: 18000 });
      assert.equal(rowValue(readCard(station), 'Name'), 'N/A', icao);
    }
  });
});

// Nothing of an observation is dropped unseen: the words that no reader took are named on the
// Station Information card, as plain text, and copied with it.
const stationNote = () => [...infoCardElement('Station Information').querySelectorAll('.note')].map((note) => note.textContent);

test('the words no reader took are named, in report order, and copied with the card', () => {
  parse(window, { metar: 'MHTE 262100Z 36004KT 240V300 9999 SCT024CB SCT250 29/24 Q1008 CB N S SW RERA WS R27' });
  // The variation sector 240V300, the recent weather and the wind shear are read; the cloud
  // places written after the pressure are no group of the code.
  const note = 'Not decoded: CB N S SW';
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

describe('wind components', () => {
  // [wind group, runway heading, crosswind row, head- or tailwind row]
  const cases = [
    // sin 30° is 0.49999999999999994 in double precision: 2.4999999999999996 rounds down.
    ['28005KT', '310', '2 kt from the left', ['Headwind Comp.', '4 kt']],
    ['28001KT', '310', '0 kt', ['Headwind Comp.', '1 kt']],
    ['27010KT', '090', '0 kt', ['Tailwind Comp.', '10 kt']],
    ['22015KT', '310', '15 kt from the left', ['Headwind Comp.', '0 kt']],
    // A = 270: the headwind is about -2.8e-15, which rounds to zero and stays a headwind.
    ['04015KT', '310', '15 kt from the right', ['Headwind Comp.', '0 kt']],
    ['35010KT', '010', '3 kt from the left', ['Headwind Comp.', '9 kt']],
    ['01010KT', '350', '3 kt from the right', ['Headwind Comp.', '9 kt']],
    ['03010KT', '010', '3 kt from the right', ['Headwind Comp.', '9 kt']],
    // A = 120: -0.4999999999999998 rounds to 0, a headwind; at 3 kt -1.5 rounds to -1.
    ['19001KT', '310', '1 kt from the left', ['Headwind Comp.', '0 kt']],
    ['19003KT', '310', '3 kt from the left', ['Tailwind Comp.', '1 kt']],
    // North is 360 (or 000); A = 230 on 040.
    ['27015KT', '360', '15 kt from the left', ['Headwind Comp.', '0 kt']],
    ['27015KT', '000', '15 kt from the left', ['Headwind Comp.', '0 kt']],
    ['27010KT', '040', '8 kt from the left', ['Tailwind Comp.', '6 kt']],
    // A runway's designator is its number times ten.
    ['27010KT', '9', '0 kt', ['Tailwind Comp.', '10 kt']],
    ['24010KT', 'RWY 27L', '5 kt from the left', ['Headwind Comp.', '9 kt']],
    ['09010KT', '090', '0 kt', ['Headwind Comp.', '10 kt']],
    // The wind from 350 on runway 050 comes from the left of the nose. Halves round up:
    // a headwind of 7.5 kt is 8, a tailwind of 7.5 kt (-7.5) is 7.
    ['35015KT', '050', '13 kt from the left', ['Headwind Comp.', '8 kt']],
    ['35015KT', '230', '13 kt from the right', ['Tailwind Comp.', '7 kt']],
    // Straight down the runway: no side to name.
    ['23018KT', '230', '0 kt', ['Headwind Comp.', '18 kt']],
  ];
  for (const [wind, runway, crosswind, along] of cases) {
    test(`${wind} on runway ${runway}`, () => {
      const takeoff = card('Takeoff & Landing Data', { metar: `XXXX 111200Z ${wind} 9999`, runway });
      assert.deepEqual(takeoff.rows, [['Crosswind Comp.', crosswind], along]);
      assert.ok(infoCardElement('Takeoff & Landing Data').querySelector('.wind-visualizer svg'));
    });
  }

  test('the gust gets its own components, none of them negative', () => {
    const takeoff = card('Takeoff & Landing Data', {
      metar: 'KPPO 272215Z AUTO 23018G25KT 10SM CLR 04/M07 A2973 RMK AO2 PK WND 23030/02 PRESFR', runway: '180',
    });
    assert.deepEqual(takeoff.rows, [
      ['Crosswind Comp.', '14 kt from the right'], ['Headwind Comp.', '12 kt'],
      ['Gust Crosswind', '19 kt from the right'], ['Gust Headwind', '16 kt'],
    ]);
  });

  test('within a variation sector: the largest crosswind from each side it reaches', () => {
    const text = (from, to, speed, runway) => window.sectorCrosswindText(from, to, speed, runway);
    // 300 to 010 on runway 050: from the left all the way, largest at 320 (90° off the runway).
    assert.equal(text(300, 10, 16, 50), '16 kt from the left');
    // Across the runway axis the wind reaches both sides.
    assert.equal(text(20, 80, 10, 50), '5 kt from the left, 5 kt from the right');
    assert.equal(text(50, 50, 10, 50), null);
  });
});

describe('a calm wind', () => {
  const KGUL = 'KGUL 272225Z AUTO 00000KT 9SM CLR 22/18 A3010 RMK A01';

  test('is "Calm" on the Wind card and on the takeoff card, with no arrow on the rose', () => {
    parse(window, { metar: KGUL, runway: '170' });
    assert.deepEqual(findCard(window, 'Wind').rows, [['Direction', 'Calm'], ['Speed', '0 kt']]);
    assert.deepEqual(findCard(window, 'Takeoff & Landing Data').rows, [['Wind', 'Calm']]);
    const rose = infoCardElement('Takeoff & Landing Data').querySelector('.wind-visualizer svg');
    assert.equal(rose.querySelector('polygon'), null);
    assert.equal(rose.querySelectorAll('line').length, 2, 'the runway alone');
    assert.match(rose.getAttribute('aria-label'), /^Wind rose: calm wind, runway heading 170°$/);
  });
});

describe('a wind varying over a sector', () => {
  const LEVX = 'LEVX 272222Z 33016G27KT 300V010 2500 TSRA FEW011 SCT017CB BKN023 07/05 Q1011 TEMPO 6000 NSW';

  test('the Wind card shows the sector, the takeoff card its largest crosswinds', () => {
    parse(window, { metar: LEVX, runway: '050' });
    assert.deepEqual(findCard(window, 'Wind').rows, [
      ['Direction', '330°'], ['Speed', '16 kt'], ['Gusts', '27 kt'], ['Variation', '300° to 010°'],
    ]);
    assert.deepEqual(findCard(window, 'Takeoff & Landing Data').rows, [
      ['Crosswind Comp.', '16 kt from the left'], ['Headwind Comp.', '3 kt'],
      ['Gust Crosswind', '27 kt from the left'], ['Gust Headwind', '5 kt'],
      // 320° lies within the sector: straight across runway 050.
      ['Max Crosswind in Sector', '16 kt from the left'], ['Max Gust Crosswind in Sector', '27 kt from the left'],
    ]);
    // On runway 360 the sector reaches both sides of the nose.
    const onNorth = card('Takeoff & Landing Data', { metar: LEVX, runway: '360' });
    assert.equal(rowValue(onNorth, 'Max Crosswind in Sector'), '14 kt from the left, 3 kt from the right');
    // The sector is no weather word and no undecoded group.
    assert.equal(window.parseMetar(LEVX).weather.join(' '), 'TSRA');
    assert.deepEqual(JSON.parse(JSON.stringify(window.parseMetar(LEVX).wind.variation)), { from: 300, to: 10 });
  });

  test('a sector that is no sector is not read', () => {
    assert.equal(window.parseMetar('XXXX 111200Z 33016KT 400V010 9999').wind.variation, undefined);
    assert.equal(window.parseMetar('XXXX 111200Z 33016KT R06/0900V1900U 9999').wind.variation, undefined);
  });
});

describe('a variable wind has no direction', () => {
  test('VRB04KT on runway 180: the speed as a variable wind, no components, no arrow', () => {
    parse(window, { metar: 'KIKT 272225Z AUTO VRB04KT 10SM SCT028 BKN033 OVC050 22/12 A3011 RMK A01', runway: '180' });
    assert.deepEqual(findCard(window, 'Takeoff & Landing Data').rows, [['Wind', 'Variable, 4 kt']]);
    const rose = window.document.querySelector('#info-grid .wind-visualizer svg');
    assert.ok(rose);
    assert.equal(rose.querySelector('polygon'), null);
    assert.equal(rose.querySelectorAll('line').length, 2);
    // The simulator still gets a number, and the Wind card says it is one to dial.
    assert.equal(rowValue(findCard(window, 'Wind'), 'Direction'), 'Variable (000° to dial)');
  });

  test('variable winds in other units; without a heading, no rows and the note that asks for one', () => {
    parse(window, { metar: 'UAAA 031200Z VRB01MPS 9999 SKC 05/M06 Q1030 NOSIG', runway: '050' });
    assert.deepEqual(findCard(window, 'Takeoff & Landing Data').rows, [['Wind', 'Variable, 2 kt']]);
    parse(window, { metar: 'LOWW 031220Z VRB03KT CAVOK 14/04 Q1023 NOSIG', runway: '' });
    assert.deepEqual(findCard(window, 'Takeoff & Landing Data').rows, []);
    assert.equal(window.document.querySelector('#info-grid .note').textContent, 'Enter a runway (such as 27L) or a heading (such as 270) for wind components.');
  });
});

describe('takeoff card without components, and runway visual ranges', () => {
  const NO_HEADING = 'Enter a runway (such as 27L) or a heading (such as 270) for wind components.';
  const NO_WIND = 'The METAR gives no wind: no wind components.';
  const cases = [
    // [metar, runway field, RVR rows, note]
    ['XXXX 111200Z 27010KT 9999 R27L/P2000 R09/0600', '', [['RVR for RWY 27L', 'more than 2000 m'], ['RVR for RWY 09', '600 m']], NO_HEADING],
    ['XXXX 111200Z 9999 R27L/1200U', '270', [['RVR for RWY 27L', '1200 m, rising']], NO_WIND],
    ['XXXX 111200Z 9999', 'abc', [],
      'Runway "ABC" is neither a runway (01 to 36, with L, C or R) nor a heading (three digits, 000 to 360).'],
    // The station sent no wind at all, or only missing digits: the note names the wind.
    ['EKVD 272220Z AUTO 16007KT 9999 05/04 Q0991', '', [], NO_HEADING],
    ['EKVD 272220Z AUTO 9999 05/04 Q0991', '', [], NO_HEADING],
    ['EKVD 272220Z AUTO 9999 05/04 Q0991', '090', [], NO_WIND],
    ['EKVD 272220Z AUTO /////KT 9999 05/04 Q0991', '270', [], NO_WIND],
  ];
  for (const [metar, runway, rvrRows, NOTE] of cases) {
    test(`${metar} / runway "${runway}"`, () => {
      const takeoff = card('Takeoff & Landing Data', { metar, runway });
      assert.deepEqual(takeoff.rows, rvrRows);
      const element = infoCardElement('Takeoff & Landing Data');
      assert.equal(element.querySelector('.wind-visualizer'), null);
      const note = element.querySelector('.note');
      assert.equal(note.textContent, NOTE);
      assert.equal(note.style.fontSize, '0.9rem');
      assert.equal(note.style.color, 'var(--secondary-text-color)');
      // The note stands first in the body, before any RVR row.
      assert.equal(element.children[1], note);
    });
  }

  test('a range reported in feet shows feet; metres otherwise; after the components', () => {
    const takeoff = card('Takeoff & Landing Data', {
      metar: 'KORD 111251Z 31005KT 1 1/2SM R28L/2400FT R10/M0050V0600 -SN BR OVC008 M05/M07 A2992', runway: '280',
    });
    assert.deepEqual(takeoff.rows, [
      ['Crosswind Comp.', '2 kt from the right'], ['Headwind Comp.', '4 kt'],
      ['RVR for RWY 28L', '2400 ft'], ['RVR for RWY 10', 'less than 50 to 600 m'],
    ]);
  });

  test('range, more or less than, and tendency', () => {
    const rows = card('Takeoff & Landing Data', { metar: 'ZSNJ 262100Z 07002MPS 1200 R06/0900V1900U R07/P2000 BR FEW016 21/21 Q1013 NOSIG' }).rows;
    assert.deepEqual(rows, [['RVR for RWY 06', '900 to 1900 m, rising'], ['RVR for RWY 07', 'more than 2000 m']]);
    const limc = card('Takeoff & Landing Data', { metar: 'LIMC 262120Z VRB02KT 8000 R35L/P1500N R35R/1300V1400N NSC 12/11 Q1023 NOSIG' }).rows;
    assert.deepEqual(limc, [['RVR for RWY 35L', 'more than 1500 m, no change'], ['RVR for RWY 35R', '1300 to 1400 m, no change']]);
    const feet = card('Takeoff & Landing Data', { metar: 'KORD 111251Z 31005KT 1/2SM R28L/0600VP6000FT/D R10/M0300FT FG OVC002 M05/M07 A2992' }).rows;
    assert.deepEqual(feet, [['RVR for RWY 28L', '600 to more than 6000 ft, falling'], ['RVR for RWY 10', 'less than 300 ft']]);
  });
});

describe('Calculated Atmospherics', () => {
  // [metar groups, elevation, transition, rows]
  const cases = [
    ['Q1013', '495', '5000', [['Pressure (QFE)', '995 hPa'], ['Transition Alt/Level', '5000 ft / FL60']]],
    ['Q1012', '495', '5000', [['Pressure (QFE)', '994 hPa'], ['Transition Alt/Level', '5000 ft / FL70']]],
    ['Q0978', '0', '5200', [['Pressure (QFE)', '978 hPa'], ['Transition Alt/Level', '5200 ft / FL70']]],
    ['Q0977', '0', '5200', [['Pressure (QFE)', '977 hPa'], ['Transition Alt/Level', '5200 ft / FL80']]],
    // An empty or zero transition altitude is read as 18000 ft.
    ['Q1013', '0', '', [['Pressure (QFE)', '1013 hPa'], ['Transition Alt/Level', '18000 ft / FL190']]],
    ['Q1012', '0', '0', [['Pressure (QFE)', '1012 hPa'], ['Transition Alt/Level', '18000 ft / FL200']]],
    // Below the simulator's range: the decoded QNH is used, not the 948 of the Atmosphere card.
    ['Q0940', '0', '5000', [['Pressure (QFE)', '940 hPa'], ['Transition Alt/Level', '5000 ft / FL70']]],
    ['Q1013 15/10', '-100', '9000', [
      ['Pressure (QFE)', '1017 hPa'], ['Transition Alt/Level', '9000 ft / FL100'], ['Density Altitude', '-115 ft'],
    ]],
    ['Q1030 M05/M07', '0', '9000', [
      ['Pressure (QFE)', '1030 hPa'], ['Transition Alt/Level', '9000 ft / FL100'], ['Density Altitude', '-2959 ft'],
    ]],
    ['Q0990 30/20', '1500', '9000', [
      ['Pressure (QFE)', '937 hPa'], ['Transition Alt/Level', '9000 ft / FL110'], ['Density Altitude', '4434 ft'],
    ]],
    ['Q1090 15/10', '0', '9000', [
      ['Pressure (QFE)', '1090 hPa'], ['Transition Alt/Level', '9000 ft / FL100'], ['Density Altitude', '-2564 ft'],
    ]],
    ['18/14', '495', '9000', []],
  ];
  for (const [groups, elevation, transition, rows] of cases) {
    test(`${groups}, elevation ${elevation}, transition "${transition}"`, () => {
      const atmospherics = card('Calculated Atmospherics', { metar: `XXXX 111200Z 9999 ${groups}`, elevation, transition });
      assert.deepEqual(atmospherics.rows, rows);
    });
  }
});

describe('QFE at high airports, and the QFE a report gives', () => {
  // [report, elevation, QFE row, reported QFE row]
  const cases = [
    // 1017 hPa at Denver: 819 by 27 ft per hPa, about 480 ft too low.
    ['KDEN 272153Z 04005KT 10SM CLR 09/M02 A3003 RMK AO2 SLP183 T00891017', '5430', '833 hPa', undefined],
    ['K0CO 272215Z AUTO 03005KT 10SM CLR M10/M16 A3011 RMK AO2', '11312', '667 hPa', undefined],
    ['LPMA 272200Z 35015KT 9999 SCT015 18/13 Q1029', '192', '1022 hPa', undefined],
    ['UWOO 272223Z 15002MPS 0200 0150E R26/0550N FZFG VV001 M03/M03 Q1025 R26/950140 NOSIG RMK QBB050 QFE758/1011',
      '469', '1008 hPa', '1011 hPa (758 mmHg)'],
    ['UIII 272223Z 28003MPS 3500 -SHSN OVC004CB M17/M19 Q1027 R12/490337 NOSIG RMK QBB140 MT OBSC QFE727/0970',
      '1675', '966 hPa', '970 hPa (727 mmHg)'],
  ];
  for (const [metar, elevation, qfe, reported] of cases) {
    test(metar, () => {
      const atmospherics = card('Calculated Atmospherics', { metar, elevation, transition: '18000' });
      assert.equal(rowValue(atmospherics, 'Pressure (QFE)'), qfe);
      assert.equal(rowValue(atmospherics, 'Reported QFE'), reported);
    });
  }

  test('the standard atmosphere gives the QNH back at sea level and more than the QNH below it', () => {
    assert.equal(window.formatWhole(window.qfeFromQnh(1013, 0)), '1013');
    assert.equal(window.formatWhole(window.qfeFromQnh(1013, -100)), '1017');
    // No pressure is left at such heights: the row goes rather than show a made-up figure.
    assert.ok(Number.isNaN(window.qfeFromQnh(1013, 200000)));
    const atmospherics = card('Calculated Atmospherics', { metar: 'XXXX 111200Z 9999 Q1013', elevation: '200000' });
    assert.equal(rowValue(atmospherics, 'Pressure (QFE)'), undefined);
  });
});

describe('transition altitude', () => {
  const NOTE = 'The transition altitude (3000 ft) is below the airport elevation (5430 ft): check the value entered.';

  test('below the field elevation it gets a note that the copy carries; at or above, none', () => {
    const metar = 'KDEN 272153Z 04005KT 10SM CLR 09/M02 A3003';
    parse(window, { metar, elevation: '5430', transition: '3000' });
    const element = infoCardElement('Calculated Atmospherics');
    assert.equal(element.querySelector('.note').textContent, NOTE);
    assert.match(findCard(window, 'Calculated Atmospherics').copyText, new RegExp(`\n${NOTE.replace(/[()]/g, '\\$&')}\n`));
    parse(window, { metar, elevation: '5430', transition: '18000' });
    assert.equal(infoCardElement('Calculated Atmospherics').querySelector('.note'), null);
    parse(window, { metar, elevation: '5430', transition: '5430' });
    assert.equal(infoCardElement('Calculated Atmospherics').querySelector('.note'), null);
  });
});

// Real reports and odd hand-made ones, with odd airport numbers: no card of this section nor
// of the simulator section may show a value the page failed to compute.
// The odd reports are tried with odd airports too.
const ODD_REPORTS = [
  'X', 'XXXX 1/0SM', 'XXXX 0/0SM', 'XXXX 99999999999999999999999999SM', 'XXXX M1/4SM',
  'XXXX /////KT //// ////// /////////', 'XXXX VRBKT', 'XXXX 270KT', 'XXXX Q A M/M',
  'XXXX 999100G999KT 0000 +TSRAGR FC VV000 M99/99 Q9999', 'XXXX 00000KT 9999 Q0000 00/',
];

function assertNoFaultTexts(reports, odd = []) {
  const sample = { elevation: 495, runwayHeading: 310, transitionAltitude: 9000 };
  const oddAirports = [
    sample,
    { elevation: 0, runwayHeading: null, transitionAltitude: 18000 },
    { elevation: -99999, runwayHeading: -720, transitionAltitude: 1 },
    { elevation: 1e25, runwayHeading: 1e25, transitionAltitude: -1e25 },
  ];
  const builders = [
    'buildWindCard', 'buildAtmosphereCard', 'buildVisibilityCard', 'buildCloudsCard',
    'buildStationCard', 'buildTakeoffCard', 'buildAtmosphericsCard',
  ];
  const trials = [
    ...reports.map((report) => [report, [sample]]),
    ...odd.map((report) => [report, oddAirports]),
  ];
  for (const [report, airports] of trials) {
    const data = window.parseMetar(report.trim().toUpperCase());
    for (const airport of airports) {
      for (const builder of builders) {
        const node = window[builder](data, airport);
        const text = node.textContent + [...node.querySelectorAll('[title]')].map((n) => n.title).join(' ');
        assert.doesNotMatch(text, /NaN|Infinity|undefined|null/, `${builder}: ${report}`);
        // Whole numbers in plain digits, never in exponent form, however large.
        assert.doesNotMatch(text, /\de[+-]\d/, `${builder}: ${report}`);
      }
    }
  }
}

test('no NaN, Infinity, undefined or null in any card, for the fixture and odd reports', () => {
  assertNoFaultTexts(readMetars(fixtureDir), ODD_REPORTS);
});

// Every 200th report keeps the sweep quick (jsdom builds about a card per millisecond) while
// still covering the corpus's variety.
test('no NaN, Infinity, undefined or null in any card, for real corpus reports', { skip: hasCorpus ? false : NO_CORPUS }, () => {
  assertNoFaultTexts(readMetars().filter((_, index) => index % 200 === 0));
});

describe('ceiling and flight category when the sky or the visibility is not reported', () => {
  // [real report, Ceiling, Flight Category]
  const cases = [
    // A sky reported clear is an unlimited ceiling; no sky group is an unknown one.
    ['ESGP 272220Z AUTO 18010KT 9999 NCD 05/04 Q0991', 'Unlimited', 'VFR'],
    ['SARP 180700Z 16004KT 9999 21/20 Q1011', 'Not reported', 'N/A'],
    // The visibility alone gives IFR or LIFR: at least that, marked.
    ['KCIU 272222Z AUTO 31014KT 1/4SM SN FZFG 10/M03 A2929', 'Not reported', 'LIFR (sky not reported)'],
    ['XXXX 272220Z 11004KT 2000 BR 01/01 Q1005', 'Not reported', 'IFR (sky not reported)'],
    // A known ceiling with the visibility not reported.
    ['CZCP 220239Z AUTO 08013KT ////SM //// OVC007 M07/M08 A2997', '700 ft', 'IFR (visibility not reported)'],
    ['XXXX 220239Z AUTO 08013KT //// BKN025 M07/M08 Q1002', '2500 ft', 'MVFR (visibility not reported)'],
    ['XXXX 220239Z AUTO 08013KT //// BKN045 M07/M08 Q1002', '4500 ft', 'N/A'],
    // A sky not observed is no sky reported.
    ['XXXX 272220Z 11004KT 9999 VV/// 01/01 Q1005', 'Not reported', 'N/A'],
    ['YBLN 272200Z AUTO 11010KT 9999 // ////// 16/11 Q1020', 'Not reported', 'N/A'],
    ['ETSI 231120Z AUTO 08004KT 0300 // ////// 17/11 Q1016 ///', 'Not reported', 'LIFR (sky not reported)'],
    // A broken layer without its base may be the ceiling: unknown, unless a measured one is lower.
    ['RJCC 262100Z VRB01KT 9999 FEW020 BKN/// 07/05 Q1023', 'Not reported', 'N/A'],
    ['LSGS 272220Z AUTO VRB02KT 4700 RA BR BKN/// 05/04 Q1004', 'Not reported', 'IFR (sky not reported)'],
    ['ULWC 180730Z 25002MPS 9999 BKN008 OVC/// 00/M00 Q0996 NOSIG RMK QBB260 QFE737/0983 SC037', '800 ft', 'IFR'],
    ['LOWW 031220Z VRB03KT CAVOK 14/04 Q1023 NOSIG', 'Unlimited', 'VFR'],
  ];
  for (const [metar, ceiling, category] of cases) {
    test(metar, () => {
      const station = card('Station Information', { metar });
      assert.deepEqual([rowValue(station, 'Ceiling'), rowValue(station, 'Flight Category')], [ceiling, category]);
    });
  }
});
