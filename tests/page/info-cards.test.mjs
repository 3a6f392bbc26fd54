// The flight information cards (Station Information, Takeoff & Landing Data, Calculated
// Atmospherics), built by the real page from reports and airport numbers entered as the user would.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { fixtureDir, hasCorpus, NO_CORPUS, readMetars } from '../corpus/corpus.mjs';
import { usePage, parse, findCard, readCard, cardElement, SAMPLE_METAR } from './load-page.mjs';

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
  ];
  for (const [wind, runway, crosswind, along] of cases) {
    test(`${wind} on runway ${runway}`, () => {
      const takeoff = card('Takeoff & Landing Data', { metar: `XXXX 111200Z ${wind} 9999`, runway });
      assert.deepEqual(takeoff.rows, [['Crosswind Comp.', crosswind], along]);
      assert.ok(infoCardElement('Takeoff & Landing Data').querySelector('.wind-visualizer svg'));
    });
  }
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
      assert.deepEqual(readCard(station).rows[1], ['Name', 'N/A'], icao);
    }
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
