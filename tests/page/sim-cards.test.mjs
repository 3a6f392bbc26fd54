// The four simulator weather cards (Wind, Atmosphere, Visibility & Phenomena, Clouds),
// built by the real page from reports entered and parsed as the user would.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { usePage, parse, findCard, cardElement as elementOf, SAMPLE_METAR } from './load-page.mjs';

const { window } = await usePage();

// Parses `metar` through the page and returns the card with `title` as plain data.
function card(metar, title) {
  parse(window, { metar, elevation: '495', runway: '310', transition: '9000' });
  const found = findCard(window, title);
  assert.ok(found, `no card "${title}" for ${metar}`);
  return found;
}

// The card's element in the simulator grid, for what plain rows cannot show.
const cardElement = (title) => elementOf(window, title);

const RAIN = '\u{1F327}\uFE0F';
const LIGHTNING = '\u26A1';

describe('the sample report', () => {
  test('every simulator card shows the worked values', () => {
    parse(window, { metar: SAMPLE_METAR, elevation: '495', runway: '310', transition: '9000' });
    const expected = {
      Wind: [['Direction', '270°'], ['Speed', '15 kt'], ['Gusts', '28 kt']],
      Atmosphere: [['Pressure (QNH)', '1008 hPa'], ['Temperature (OAT)', '18°C'], ['Humidity', '12 / 20']],
      'Visibility & Phenomena': [
        ['Visibility', '9999 m'], ['Aerosol Density', '5%'], ['Weather', `${RAIN} -SHRA`],
        ['Precipitation', '0.5 mm/h'], ['Snow Depth', '0 cm'], ['Lightning', '0%'],
      ],
      Clouds: [
        // Heights above the airport, and above sea level at 495 ft; the SCT layer ends where
        // the BKN one begins, while the CB towers through both.
        ['Coverage', '20%'], ['Scatter', '20%'], ['Bottom', '1500 ft AGL (1995 ft AMSL)'],
        ['Top', '19500 ft AGL (19995 ft AMSL)'], ['Density', '1 / 5'],
        ['Coverage', '40%'], ['Scatter', '40%'], ['Bottom', '2500 ft AGL (2995 ft AMSL)'],
        ['Top', '4000 ft AGL (4495 ft AMSL)'], ['Density', '2 / 5'],
        ['Coverage', '75%'], ['Scatter', '75%'], ['Bottom', '4000 ft AGL (4495 ft AMSL)'],
        ['Top', '8000 ft AGL (8495 ft AMSL)'], ['Density', '4 / 5'],
      ],
    };
    for (const [title, rows] of Object.entries(expected)) {
      const found = findCard(window, title);
      assert.equal(found.kind, 'msfs-card', title);
      assert.deepEqual(found.rows, rows, title);
    }
    // Copy text: icons copied with the codes, no tooltip mark, no group headings.
    assert.equal(findCard(window, 'Visibility & Phenomena').copyText, [
      'Visibility & Phenomena', '---', 'Visibility: 9999 m', 'Aerosol Density: 5%', `Weather: ${RAIN} -SHRA`,
      'Precipitation: 0.5 mm/h', 'Snow Depth: 0 cm', 'Lightning: 0%', 'Trend: NOSIG',
    ].join('\n'));
    assert.match(findCard(window, 'Clouds').copyText, /^Clouds\n---\nCoverage: 20%\n.*\nDensity: 4 \/ 5$/s);
  });

  test('cloud groups are headed by number, cover and type; the weather icon carries its code', () => {
    parse(window, { metar: SAMPLE_METAR, runway: '310' });
    const clouds = cardElement('Clouds');
    assert.deepEqual(
      [...clouds.querySelectorAll('.cloud-layer > h3')].map((h) => h.textContent),
      ['Cloud Layer 1 (FEWCB)', 'Cloud Layer 2 (SCT)', 'Cloud Layer 3 (BKN)'],
    );
    const icons = cardElement('Visibility & Phenomena').querySelectorAll('.value .weather-icon');
    assert.equal(icons.length, 1);
    assert.equal(icons[0].textContent, RAIN);
    assert.equal(icons[0].title, '-SHRA');
    const tip = cardElement('Visibility & Phenomena').querySelector('.info-icon');
    assert.equal(tip.title, 'Set this value for the Aerosol Density slider in MSFS.');
  });
});

describe('Wind card', () => {
  const cases = [
    ['XXXX 111200Z 9999', [['Direction', 'N/A°'], ['Speed', 'N/A kt']]],
    ['XXXX 111200Z 27008MPS 9999', [['Direction', '270°'], ['Speed', '16 kt']]],
    ['XXXX 111200Z VRB03KT 9999', [['Direction', '000°'], ['Speed', '3 kt']]],
    ['XXXX 111200Z 05005KT 9999', [['Direction', '050°'], ['Speed', '5 kt']]],
    ['XXXX 111200Z 00000KT 9999', [['Direction', 'Calm'], ['Speed', '0 kt']]],
    ['XXXX 111200Z 270100G120KT 9999', [['Direction', '270°'], ['Speed', '100 kt'], ['Gusts', '120 kt']]],
  ];
  for (const [metar, rows] of cases) {
    test(metar, () => assert.deepEqual(card(metar, 'Wind').rows, rows));
  }
});

describe('Atmosphere card: limits in the shown text, humidity from the spread', () => {
  const cases = [
    ['Q0940 M95/M99', [['Pressure (QNH)', '948 hPa'], ['Temperature (OAT)', '-90°C'], ['Humidity', '12 / 20']]],
    ['Q1090 65/10', [['Pressure (QNH)', '1084 hPa'], ['Temperature (OAT)', '60°C'], ['Humidity', '1 / 20']]],
    ['Q0948 M90/M90', [['Pressure (QNH)', '948 hPa'], ['Temperature (OAT)', '-90°C'], ['Humidity', '20 / 20']]],
    ['A2992 M00/M00', [['Pressure (QNH)', '1013 hPa (29.92 inHg)'], ['Temperature (OAT)', '0°C'], ['Humidity', '20 / 20']]],
    // The spread is taken from the decoded temperature, not the limited one (65 - 64 = 1).
    ['Q1013 65/64', [['Pressure (QNH)', '1013 hPa'], ['Temperature (OAT)', '60°C'], ['Humidity', '18 / 20']]],
    ['Q1013 18/', [['Pressure (QNH)', '1013 hPa'], ['Temperature (OAT)', '18°C']]],
    ['18/14', [['Pressure (QNH)', 'N/A'], ['Temperature (OAT)', '18°C'], ['Humidity', '12 / 20']]],
    ['9999', [['Pressure (QNH)', 'N/A']]],
  ];
  for (const [groups, rows] of cases) {
    test(groups, () => assert.deepEqual(card(`XXXX 111200Z ${groups}`, 'Atmosphere').rows, rows));
  }

  test('humidity by spread: two steps per degree, never below 1 nor above 20', () => {
    const bySpread = [[0, '20'], [1, '18'], [4, '12'], [9, '2'], [10, '1'], [25, '1'], [-3, '20']];
    for (const [spread, humidity] of bySpread) {
      const dew = 20 - spread;
      const groups = `20/${dew < 0 ? 'M' : ''}${String(Math.abs(dew)).padStart(2, '0')}`;
      const rows = card(`XXXX 111200Z ${groups}`, 'Atmosphere').rows;
      assert.deepEqual(rows.at(-1), ['Humidity', `${humidity} / 20`], groups);
    }
  });
});

describe('Visibility & Phenomena card', () => {
  test('aerosol density falls with visibility and stays at 5% from 10 km', () => {
    const cases = [
      ['0000', '0 m', '100%'], ['1000', '1000 m', '91%'], ['2000', '2000 m', '81%'],
      ['3000', '3000 m', '72%'], ['4000', '4000 m', '62%'], ['5000', '5000 m', '53%'],
      ['9000', '9000 m', '15%'], ['9999', '9999 m', '5%'], ['10SM', '16093 m', '5%'],
    ];
    for (const [group, visibility, aerosol] of cases) {
      const rows = card(`XXXX 111200Z ${group}`, 'Visibility & Phenomena').rows;
      assert.deepEqual(rows.slice(0, 2), [['Visibility', visibility], ['Aerosol Density', aerosol]], group);
    }
  });

  test('weather entries: icon, a space and the code, joined by ", "', () => {
    const cases = [
      ['9999', 'None'],
      ['9999 -RA TS', `${RAIN} -RA, ${LIGHTNING} TS`],
      // No icon: the entry is the space and the code, so two spaces follow the comma.
      ['9999 -RA FU', `${RAIN} -RA,  FU`],
      ['9999 FU', 'FU'],
      ['9999 TSRA', `${RAIN} TSRA`],
    ];
    for (const [groups, weather] of cases) {
      const rows = card(`XXXX 111200Z ${groups}`, 'Visibility & Phenomena').rows;
      assert.deepEqual(rows[2], ['Weather', weather], groups);
    }
  });

  test('precipitation with one decimal, snow depth and lightning', () => {
    const cases = [
      ['9999', '0.0 mm/h', '0 cm', '0%'],
      ['9999 +DZ', '2.5 mm/h', '0 cm', '0%'],
      ['9999 +SHRA', '8.0 mm/h', '0 cm', '0%'],
      ['9999 +SN', '4.0 mm/h', '15 cm', '0%'],
      ['9999 -SN +TSRA', '6.0 mm/h', '5 cm', '50%'],
    ];
    for (const [groups, precipitation, snow, lightning] of cases) {
      const rows = card(`XXXX 111200Z ${groups}`, 'Visibility & Phenomena').rows;
      assert.deepEqual(rows.slice(3), [
        ['Precipitation', precipitation], ['Snow Depth', snow], ['Lightning', lightning],
      ], groups);
    }
  });
});

describe('weather icons', () => {
  // Every key with its exact characters, then codes where the table order decides.
  const cases = [
    ['RA', '\u{1F327}\uFE0F'], ['DZ', '\u{1F4A7}'], ['SN', '\u2744\uFE0F'], ['SG', '\u2744\uFE0F'],
    ['PL', '\u{1F9CA}'], ['GR', '\u26AB'], ['GS', '\u26AB'], ['SH', '\u{1F4A8}'], ['TS', '\u26A1'],
    ['FG', '\u{1F32B}\uFE0F'], ['BR', '\u{1F32B}\uFE0F'], ['HZ', '\u{1F301}'], ['DU', '\u{1F3DC}\uFE0F'],
    ['SA', '\u{1F3DC}\uFE0F'], ['SQ', '\u203C\uFE0F'], ['FC', '\u{1F32A}\uFE0F'], ['VA', '\u{1F30B}'],
    ['TSRA', '\u{1F327}\uFE0F'], ['SHSN', '\u2744\uFE0F'], ['+GR', '\u26AB'],
    // Keys count only as whole two-letter parts: TS|GR and TS|GS hold S|G, which is no snow.
    ['+TSGR', '\u26AB'], ['TSGS', '\u26AB'], ['VCSH', '\u{1F4A8}'],
    ['-FZDZ', '\u{1F4A7}'], ['BCFG', '\u{1F32B}\uFE0F'],
  ];
  for (const [code, icon] of cases) {
    test(code, () => {
      const node = window.getWeatherIcon(code);
      assert.equal(node.className, 'weather-icon');
      assert.equal(node.textContent, icon);
      assert.equal(node.title, code);
    });
  }

  test('codes holding no key have no icon', () => {
    for (const code of ['FU', 'NSC', 'BLPY', 'FT', 'R']) assert.equal(window.getWeatherIcon(code), null, code);
  });
});

describe('Clouds card', () => {
  const cases = [
    ['OVC010TCU', ['Cloud Layer 1 (OVCTCU)'], [['Coverage', '100%'], ['Scatter', '100%'], ['Bottom', '1000 ft AGL (1495 ft AMSL)'], ['Top', '11000 ft AGL (11495 ft AMSL)'], ['Density', '5 / 5']]],
    ['BKN000', ['Cloud Layer 1 (BKN)'], [['Coverage', '75%'], ['Scatter', '75%'], ['Bottom', '0 ft AGL (495 ft AMSL)'], ['Top', '4000 ft AGL (4495 ft AMSL)'], ['Density', '4 / 5']]],
    ['SCT020CB', ['Cloud Layer 1 (SCTCB)'], [['Coverage', '40%'], ['Scatter', '40%'], ['Bottom', '2000 ft AGL (2495 ft AMSL)'], ['Top', '20000 ft AGL (20495 ft AMSL)'], ['Density', '2 / 5']]],
    // Layers go before CAVOK.
    ['CAVOK FEW020', ['Cloud Layer 1 (FEW)'], [['Coverage', '20%'], ['Scatter', '20%'], ['Bottom', '2000 ft AGL (2495 ft AMSL)'], ['Top', '3500 ft AGL (3995 ft AMSL)'], ['Density', '1 / 5']]],
  ];
  for (const [groups, headings, rows] of cases) {
    test(groups, () => {
      assert.deepEqual(card(`XXXX 111200Z 9999 ${groups}`, 'Clouds').rows, rows);
      const element = cardElement('Clouds');
      assert.deepEqual([...element.querySelectorAll('.cloud-layer > h3')].map((h) => h.textContent), headings);
      assert.equal(element.querySelector('.note'), null);
    });
  }

  test('without layers: the CAVOK note or the no-cloud note, centred in the secondary colour', () => {
    for (const [metar, note] of [
      ['XXXX 111200Z CAVOK 18/10', 'CAVOK - No significant clouds.'],
      ['XXXX 111200Z 9999 VV///', 'No cloud data found.'],
      ['XXXX 111200Z 9999 NSC', 'No cloud data found.'],
    ]) {
      const clouds = card(metar, 'Clouds');
      assert.deepEqual(clouds.rows, [], metar);
      assert.equal(clouds.copyText, 'Clouds\n---', metar);
      const element = cardElement('Clouds');
      assert.equal(element.querySelectorAll('.cloud-layer').length, 0, metar);
      const notes = element.querySelectorAll('.note');
      assert.equal(notes.length, 1, metar);
      assert.equal(notes[0].textContent, note);
      assert.equal(notes[0].style.textAlign, 'center');
      assert.equal(notes[0].style.color, 'var(--secondary-text-color)');
    }
  });
});

