// The four simulator weather cards (Wind, Atmosphere, Visibility & Phenomena, Clouds),
// built by the real page from reports entered and parsed as the user would.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { usePage, parse, findCard, cardElement as elementOf, SAMPLE_METAR } from './load-page.mjs';
import { rowValue, rowValues } from '../cards.mjs';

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

// Parses with exactly the fields given (no elevation unless one is given) and returns the
// card titled `title`.
function shownCard(title, fields) {
  parse(window, fields);
  const found = findCard(window, title);
  assert.ok(found, `no card "${title}" for ${fields.metar}`);
  return found;
}

// The Bottom and Top rows of the Clouds card, layer by layer.
function heights(fields) {
  return shownCard('Clouds', fields).rows.filter(([label]) => label === 'Bottom' || label === 'Top').map(([, text]) => text);
}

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
    // A variable wind: what to dial, 000 or the middle of its sector (clockwise through north).
    ['XXXX 111200Z VRB03KT 9999', [['Direction', 'Variable (000° to dial)'], ['Speed', '3 kt']]],
    ['XXXX 111200Z VRB03KT 340V040 9999',
      [['Direction', 'Variable (010° to dial)'], ['Speed', '3 kt'], ['Variation', '340° to 040°']]],
    ['XXXX 111200Z VRB02KT 180V250 9999',
      [['Direction', 'Variable (215° to dial)'], ['Speed', '2 kt'], ['Variation', '180° to 250°']]],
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
    // Beyond the simulator's range the reported value stays, and the row names the limit dialled.
    ['Q0940 M95/M99', [['Pressure (QNH)', "940 hPa: below the simulator's range, 948 hPa dialled"], ['Temperature (OAT)', '-90°C'], ['Humidity', '12 / 20']]],
    ['Q1090 65/10', [['Pressure (QNH)', "1090 hPa: above the simulator's range, 1084 hPa dialled"], ['Temperature (OAT)', '60°C'], ['Humidity', '1 / 20']]],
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

describe('pressure in inches', () => {
  test('the inches as reported stand beside the hectopascals', () => {
    const cases = [
      ['KJFK 111251Z 31012KT 10SM FEW050 24/13 A2992', '1013 hPa (29.92 inHg)'],
      ['PAMO 272217Z AUTO 1 3/4SM -SN BR OVC020 M20/M22 A2990 RMK AO2 P0000 FZRANO $', '1013 hPa (29.90 inHg)'],
      // Beyond the simulator's range both stay as reported, and the row names the limit dialled.
      ['KXXX 111251Z 31012KT 10SM FEW050 24/13 A2700', "914 hPa (27.00 inHg): below the simulator's range, 948 hPa dialled"],
      ['K1MW 231055Z AUTO 27006KT 10SM M 06/M08 A2497 RMK AO2 SLP382 T00551077 FZRANO $',
        "846 hPa (24.97 inHg): below the simulator's range, 948 hPa dialled"],
      ['DTTH 150900Z 28021KT 8000 FEW010 BKN023 05/03 Q0884', "884 hPa: below the simulator's range, 948 hPa dialled"],
      ['LPMA 272200Z 35015KT 9999 SCT015 18/13 Q1029', '1029 hPa'],
    ];
    for (const [metar, want] of cases) {
      assert.equal(rowValue(shownCard('Atmosphere', { metar }), 'Pressure (QNH)'), want, metar);
    }
  });
});

describe('Visibility & Phenomena card', () => {
  test('aerosol density falls with visibility and stays at 5% from 10 km', () => {
    const cases = [
      ['0000', '0 m', '100%'], ['1000', '1000 m', '91%'], ['2000', '2000 m', '81%'],
      ['3000', '3000 m', '72%'], ['4000', '4000 m', '62%'], ['5000', '5000 m', '53%'],
      ['9000', '9000 m', '15%'], ['9999', '9999 m', '5%'], ['10SM', '16,093 m (10 SM)', '5%'],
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
      // A thunderstorm with its intensity and no precipitation is weather, with its icon.
      ['6000 -TS FEW026CB', `${LIGHTNING} -TS`],
      ['3000 +TS BKN020CB', `${LIGHTNING} +TS`],
    ];
    for (const [groups, weather] of cases) {
      assert.equal(rowValue(card(`XXXX 111200Z ${groups}`, 'Visibility & Phenomena'), 'Weather'), weather, groups);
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

// On the real reports that showed them wrong: an obscuration does not overrule a reported
// visibility, a visibility the report did not give is not 10 km and gives no category, the
// precipitation follows the weather, and a vertical visibility is an obscured layer.
function shown(metar) {
  parse(window, { metar });
  const phenomena = findCard(window, 'Visibility & Phenomena');
  return {
    visibility: rowValue(phenomena, 'Visibility'),
    aerosol: rowValue(phenomena, 'Aerosol Density'),
    precipitation: rowValue(phenomena, 'Precipitation'),
    snow: rowValue(phenomena, 'Snow Depth'),
    category: rowValue(findCard(window, 'Station Information'), 'Flight Category'),
  };
}

describe('visibility and flight category', () => {
  // [report, Visibility row, Flight Category]
  const cases = [
    // Mist, haze and fog do not lower a visibility the report gives.
    ['WIPP 272200Z 33005KT 4000 BR BKN012 25/24 Q1008 NOSIG', '4000 m', 'IFR'],
    ['KLAM 272215Z AUTO 18010KT 6SM HZ CLR 08/M11 A3002 RMK AO2 T00801114 $', '9,656 m (6 SM)', 'VFR'],
    ['YPDN 262100Z 18005KT 9999 MIFG FEW016 BKN350 25/24 Q1014', '9999 m', 'VFR'],
    ['GCRR 272200Z 03009KT 340V050 9999 VCFG BKN009 18/15 Q1028', '9999 m', 'IFR'],
    // Nothing observed: not 10 km, and no category.
    ['EKVD 272220Z AUTO 16007KT //// ///////// 05/04 Q0991', 'Not reported', 'N/A'],
    ['KFHM 272220Z 14004G07KT 15/05', 'Not reported', 'N/A'],
    // Fog over the airport without a visibility: its limit, still no category from it.
    ['XXXX 272200Z 00000KT //// FG 10/10 Q1010', '2000 m (not reported; limit for FG)', 'N/A'],
    // A ceiling below 500 ft is LIFR whatever the visibility.
    ['XXXX 272200Z 00000KT //// FG VV003 10/10 Q1010', '2000 m (not reported; limit for FG)', 'LIFR (visibility not reported)'],
    // Sixteenths of a mile are read, and shown as reported beside the metres.
    ['KMWN 012351Z 29039G44KT 1/16SM FG VV000 02/02 RMK 60004 4/007 10047 20006', '101 m (1/16 SM)', 'LIFR'],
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
      ['XXXX 111200Z 9999', 'No cloud data found.'],
      // A sky reported clear says so, in words.
      ['XXXX 111200Z 9999 NSC', 'No significant cloud (NSC)'],
      ['XXXX 111200Z 10SM CLR', 'Clear sky (CLR)'],
      ['XXXX 111200Z 10SM SKC', 'Clear sky (SKC)'],
      ['XXXX 111200Z AUTO 9999 NCD', 'No cloud detected (NCD)'],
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

describe('cloud heights', () => {
  const KHEY = 'KHEY 272218Z AUTO 00000KT 4SM RA BR FEW003 SCT008 BKN013 OVC020 14/14 A3003 RMK AO2 RAE06RAB09 CIG 006V013 SLP171';

  test('each layer ends where the next begins; the last keeps its thickness', () => {
    assert.deepEqual(heights({ metar: KHEY, elevation: '' }), [
      '300 ft AGL', '800 ft AGL',
      '800 ft AGL', '1300 ft AGL',
      '1300 ft AGL', '2000 ft AGL',
      '2000 ft AGL', '7000 ft AGL',
    ]);
  });

  test('with an elevation the heights above sea level follow; a negative elevation too', () => {
    const cases = [
      ['KHEY 272218Z AUTO 00000KT 10SM BKN013 OVC020 14/14 A3003', '1200',
        ['1300 ft AGL (2500 ft AMSL)', '2000 ft AGL (3200 ft AMSL)', '2000 ft AGL (3200 ft AMSL)', '7000 ft AGL (8200 ft AMSL)']],
      ['OJAQ 111200Z 9999 FEW030 Q1013', '-1266', ['3000 ft AGL (1734 ft AMSL)', '4500 ft AGL (3234 ft AMSL)']],
      // At sea level the two are one.
      ['OJAQ 111200Z 9999 FEW030 Q1013', '0', ['3000 ft AGL', '4500 ft AGL']],
    ];
    for (const [metar, elevation, want] of cases) {
      assert.deepEqual(heights({ metar, elevation }), want, metar);
    }
  });

  test('a cumulonimbus towers through the layers above it; two layers at one base keep their thickness', () => {
    const towering = shownCard('Clouds', { metar: 'LEVX 272222Z 33016G27KT 2500 TSRA FEW011 SCT017CB BKN023 07/05 Q1011', elevation: '' });
    assert.deepEqual(rowValues(towering, 'Top'), ['1700 ft AGL', '19700 ft AGL', '6300 ft AGL']);
    const same = shownCard('Clouds', { metar: 'XXXX 111200Z 9999 FEW020 SCT020 Q1013', elevation: '' });
    assert.deepEqual(rowValues(same, 'Top'), ['3500 ft AGL', '4500 ft AGL']);
  });
});

test('a vertical visibility is an obscured sky on the Clouds card, set as overcast', () => {
  parse(window, { metar: 'UWOO 272223Z 15002MPS 0200 0150E R26/0550N FZFG VV001 M03/M03 Q1025 R26/950140 NOSIG' });
  const headings = [...window.document.querySelectorAll('#msfs-grid .cloud-layer > h3')].map((h) => h.textContent);
  assert.deepEqual(headings, ['Cloud Layer 1 (VV, obscured sky)']);
  assert.deepEqual(findCard(window, 'Clouds').rows, [
    ['Coverage', '100%'], ['Scatter', '100%'], ['Bottom', '100 ft AGL'], ['Top', '5100 ft AGL'], ['Density', '5 / 5'],
  ]);
  assert.equal(rowValue(findCard(window, 'Station Information'), 'Ceiling'), '100 ft');
  // An unmeasured vertical visibility has no height, so no layer.
  parse(window, { metar: 'EGYE 231120Z AUTO 11019KT //// VV/// 05/04 Q1010' });
  assert.equal(window.document.querySelectorAll('#msfs-grid .cloud-layer').length, 0);
});

describe('statute miles beside the metres', () => {
  const cases = [
    ['KCIU 272222Z AUTO 31014KT 1/4SM SN FZFG BKN016 OVC024 M02/M03 A2929', '402 m (1/4 SM)'],
    ['PALU 051625Z AUTO 18040G67KT 150V210 1 1/4SM -PL BR SCT007 OVC029 02/M02 A2956', '2,012 m (1 1/4 SM)'],
    ['KJFK 111251Z 31012G20KT 10SM FEW050 SCT250 24/13 A3002', '16,093 m (10 SM)'],
    ['KSFO 171256Z 29012KT P6SM FEW015 14/09 A2990', 'More than 9,656 m (6 SM)'],
    ['KXXX 171256Z 29012KT M1/4SM FG VV001 14/14 A2990', 'Less than 402 m (1/4 SM)'],
    // Metres stay as they were.
    ['EGLL 111220Z 24008KT 4000 BR BKN004 OVC010 12/11 Q1002', '4000 m'],
  ];
  for (const [metar, visibility] of cases) {
    test(metar, () => assert.equal(rowValue(card(metar, 'Visibility & Phenomena'), 'Visibility'), visibility));
  }
});

describe('ice pellets, snow grains, ice crystals, unknown precipitation, and the 4/sss snow depth', () => {
  // [real report, Precipitation, Snow Depth]
  const cases = [
    ['ENBS 272150Z AUTO 19028G40KT 170V230 3900 PL FEW010 SCT012 M07/M07 Q0996', '1.0 mm/h', '0 cm'],
    ['PALU 051625Z AUTO 18040G67KT 150V210 1 1/4SM -PL BR SCT007 OVC029 02/M02 A2956', '0.5 mm/h', '0 cm'],
    ['CYYH 272200Z 20005KT 4SM -SG BR BKN014 OVC022 M32/M35 A2959', '0.3 mm/h', '0 cm'],
    ['CYEK 272213Z 33020KT 1 1/2SM IC BLSN SKC M30/M33 A2962', '0.1 mm/h', '5 cm'],
    ['CYRQ 272221Z AUTO 23026G40KT 2 1/2SM -UP OVC048 00/M06 A2918', '0.5 mm/h', '0 cm'],
    ['XXXX 272221Z AUTO 23026G40KT 2 1/2SM +UP OVC048 00/M06 A2918', '2.5 mm/h', '0 cm'],
    // The snow on the ground, in inches, wins over the guess from the weather.
    ['PAEI 222355Z 00000KT 10SM -SN FEW006 BKN033 BKN060 M00/M01 A2990 RMK AO2A SLP135 60001 4/009 T10041013',
      '0.5 mm/h', '23 cm (9 in reported)'],
  ];
  for (const [metar, precipitation, snow] of cases) {
    test(metar, () => {
      const phenomena = card(metar, 'Visibility & Phenomena');
      assert.deepEqual([rowValue(phenomena, 'Precipitation'), rowValue(phenomena, 'Snow Depth')], [precipitation, snow]);
    });
  }
});
