// Save to simulator: the preset values the page sends to the host for real reports, taken
// from the simulator cards, and what the pilot is told of the outcome.
import { before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { loadPage, parse, findCard, cardElement, tabOrder, SAMPLE_METAR } from './load-page.mjs';

let window;
let sent;        // the arguments of every save_weather_preset the page asked for
let answer;      // what the stand-in host answers with: a value, or an Error to reject with
before(async () => {
  window = await loadPage();
  window.__nimbra = {
    invoke(command, args) {
      assert.equal(command, 'save_weather_preset');
      sent.push(structuredClone(args));
      return answer instanceof Error ? Promise.reject(answer) : Promise.resolve(answer);
    },
  };
});

const doc = () => window.document;

// The notes of the Clouds card.
function cloudsNotes() {
  const card = cardElement(window, 'Clouds');
  return [...card.querySelectorAll('.note')].map((node) => node.textContent);
}

// Parses `metar` as the pilot would and presses Save to simulator; returns what was sent.
async function save(metar, elevation = '495', reply = { saved: [], failed: [], cancelled: false }) {
  sent = [];
  answer = reply;
  parse(window, { metar, elevation, runway: '310', transition: '9000' });
  doc().getElementById('saveButton').click();
  await new Promise((resolve) => setTimeout(resolve, 0));
  return sent;
}

// A cloud layer as the preset holds it: base and top in metres, coverage and density as fractions.
function layer(baseM, topM, coverage, density) {
  return { baseM, topM, coverage, density, scattering: coverage };
}

// Compares numbers to half a thousandth: the file keeps three decimals, and so do the values here.
function assertClose(actual, expected, path = 'preset') {
  if (typeof expected === 'number') {
    assert.equal(typeof actual, 'number', path);
    assert.ok(Math.abs(actual - expected) <= 0.0005, `${path}: ${actual} is not ${expected}`);
  } else if (expected !== null && typeof expected === 'object') {
    assert.deepEqual(Object.keys(actual ?? {}).sort(), Object.keys(expected).sort(), path);
    for (const key of Object.keys(expected)) assertClose(actual[key], expected[key], `${path}.${key}`);
  } else {
    assert.equal(actual, expected, path);
  }
}

const cases = [
  {
    what: 'more than 6 SM: the simulator values of 9,656 m',
    metar: 'KSFO 171256Z 29012KT P6SM FEW015 14/09 A2990',
    elevation: '0',
    preset: {
      name: 'nimbra KSFO 171256Z',
      wind: { angleDeg: 290, speedKt: 12, gust: null },
      mslPressurePa: 101253, // 29.90 inHg, not 101300
      mslTemperatureK: 287.15,
      // 9656 m: Aerosol Density 8%
      aerosolDensity: 1.126,
      precipitationMmH: 0,
      snowCoverM: 0,
      thunderstormIntensity: 0,
      clouds: [layer(457.2, 914.4, 0.2, 0.2)],
    },
  },
  {
    what: 'a variable wind with its sector: the middle of the sector, clockwise through north',
    metar: 'EGLL 171250Z VRB04KT 340V040 9999 FEW030 10/05 Q1013',
    elevation: '0',
    preset: {
      name: 'nimbra EGLL 171250Z',
      wind: { angleDeg: 10, speedKt: 4, gust: null },
      mslPressurePa: 101300,
      mslTemperatureK: 283.15,
      aerosolDensity: 1,
      precipitationMmH: 0,
      snowCoverM: 0,
      thunderstormIntensity: 0,
      clouds: [layer(914.4, 1371.6, 0.2, 0.2)],
    },
  },
  {
    what: 'a pressure below the simulator\'s range: its limit',
    metar: 'KXYZ 171253Z 18010KT 10SM SCT250 10/05 A2497',
    elevation: '0',
    preset: {
      name: 'nimbra KXYZ 171253Z',
      wind: { angleDeg: 180, speedKt: 10, gust: null },
      mslPressurePa: 94800,
      mslTemperatureK: 283.15,
      aerosolDensity: 1,
      precipitationMmH: 0,
      snowCoverM: 0,
      thunderstormIntensity: 0,
      clouds: [layer(7620, 8382, 0.4, 0.4)],
    },
  },
  {
    what: 'the snow depth from the 4/sss remark: 12 in is 30 cm',
    metar: 'KBUF 171254Z 27010KT 10SM -SN OVC020 M05/M08 A3001 RMK AO2 4/012',
    elevation: '0',
    preset: {
      name: 'nimbra KBUF 171254Z',
      wind: { angleDeg: 270, speedKt: 10, gust: null },
      mslPressurePa: 101626,
      mslTemperatureK: 268.15,
      aerosolDensity: 1,
      precipitationMmH: 0.5,
      snowCoverM: 0.3,
      thunderstormIntensity: 0,
      clouds: [layer(609.6, 2133.6, 1, 1)],
    },
  },
  {
    what: 'the sample: gusts, a CB layer, light rain showers',
    metar: SAMPLE_METAR,
    elevation: '495',
    preset: {
      name: 'nimbra LHBP 111200Z',
      wind: { angleDeg: 270, speedKt: 15, gust: { speedKt: 28, intervalS: 20, durationS: 3 } },
      mslPressurePa: 100800,
      mslTemperatureK: 292.131, // 18 °C at 495 ft
      aerosolDensity: 1,
      precipitationMmH: 0.5,
      snowCoverM: 0,
      thunderstormIntensity: 0,
      // The SCT layer ends where the BKN layer begins, as on the card; the CB towers on.
      clouds: [layer(457.2, 5943.6, 0.2, 0.2), layer(762, 1219.2, 0.4, 0.4), layer(1219.2, 2438.4, 0.75, 0.8)],
    },
  },
  {
    what: 'wind in metres per second, shown and saved in knots',
    metar: 'UUEE 171230Z 24007MPS 9999 BKN016 M05/M08 Q1021 NOSIG',
    elevation: '630',
    preset: {
      name: 'nimbra UUEE 171230Z',
      wind: { angleDeg: 240, speedKt: 14, gust: null },
      mslPressurePa: 102100,
      mslTemperatureK: 269.398, // -5 °C at 630 ft
      aerosolDensity: 1,
      precipitationMmH: 0,
      snowCoverM: 0,
      thunderstormIntensity: 0,
      clouds: [layer(487.68, 1706.88, 0.75, 0.8)],
    },
  },
  {
    what: 'a variable wind as the card shows it (000), pressure in inches to the pascal',
    metar: 'KDEN 171253Z VRB03KT 10SM FEW080 SCT200 M02/M12 A3012 RMK AO2',
    elevation: '5430',
    preset: {
      name: 'nimbra KDEN 171253Z',
      wind: { angleDeg: 0, speedKt: 3, gust: null },
      mslPressurePa: 101998, // 30.12 inHg, not the card's whole 1020 hPa
      mslTemperatureK: 281.908, // -2 °C at 5430 ft
      aerosolDensity: 1,
      precipitationMmH: 0,
      snowCoverM: 0,
      thunderstormIntensity: 0,
      clouds: [layer(2438.4, 2895.6, 0.2, 0.2), layer(6096, 6858, 0.4, 0.4)],
    },
  },
  {
    what: 'CAVOK: no cloud layer',
    metar: 'LFPG 171230Z 20005KT CAVOK 12/08 Q1018 NOSIG',
    elevation: '392',
    preset: {
      name: 'nimbra LFPG 171230Z',
      wind: { angleDeg: 200, speedKt: 5, gust: null },
      mslPressurePa: 101800,
      mslTemperatureK: 285.927, // 12 °C at 392 ft
      aerosolDensity: 1,
      precipitationMmH: 0,
      snowCoverM: 0,
      thunderstormIntensity: 0,
      clouds: [],
    },
  },
  {
    what: 'CB and TCU layers take their thickness from the type; a thunderstorm lightens',
    metar: 'KMIA 171253Z 09012G22KT 6SM +TSRA BKN015CB OVC040TCU 24/22 A2992',
    elevation: '8',
    preset: {
      name: 'nimbra KMIA 171253Z',
      wind: { angleDeg: 90, speedKt: 12, gust: { speedKt: 22, intervalS: 20, durationS: 3 } },
      mslPressurePa: 101321,
      mslTemperatureK: 297.166, // 24 °C at 8 ft
      // 6 SM = 9656 m: Aerosol Density 8%
      aerosolDensity: 1.126,
      precipitationMmH: 6,
      snowCoverM: 0,
      thunderstormIntensity: 0.5,
      clouds: [layer(457.2, 5943.6, 0.75, 0.8), layer(1219.2, 4267.2, 1, 1)],
    },
  },
  {
    what: 'heavy snow in half a mile: snow cover in metres, thick haze, the vertical visibility as overcast',
    metar: 'CYUL 171300Z 05015KT 1/2SM +SN VV008 M08/M09 A2985',
    elevation: '118',
    preset: {
      name: 'nimbra CYUL 171300Z',
      wind: { angleDeg: 50, speedKt: 15, gust: null },
      mslPressurePa: 101084,
      mslTemperatureK: 265.384, // -8 °C at 118 ft
      // 805 m: Aerosol Density 92%
      aerosolDensity: 4.663,
      precipitationMmH: 4,
      snowCoverM: 0.15,
      thunderstormIntensity: 0,
      clouds: [layer(243.84, 1767.84, 1, 1)],
    },
  },
  {
    what: 'no temperature: the standard sea-level temperature',
    metar: 'EDDF 171250Z 25010KT 9999 SCT030 Q1015',
    elevation: '364',
    preset: {
      name: 'nimbra EDDF 171250Z',
      wind: { angleDeg: 250, speedKt: 10, gust: null },
      mslPressurePa: 101500,
      mslTemperatureK: 288.15,
      aerosolDensity: 1,
      precipitationMmH: 0,
      snowCoverM: 0,
      thunderstormIntensity: 0,
      clouds: [layer(914.4, 1676.4, 0.4, 0.4)],
    },
  },
  {
    what: 'an airport below sea level: the sea-level temperature is colder than the airport',
    metar: 'EHAM 171225Z 22015KT 9999 FEW025 08/05 Q1009 NOSIG',
    elevation: '-11',
    preset: {
      name: 'nimbra EHAM 171225Z',
      wind: { angleDeg: 220, speedKt: 15, gust: null },
      mslPressurePa: 100900,
      mslTemperatureK: 281.128, // 8 °C at -11 ft
      aerosolDensity: 1,
      precipitationMmH: 0,
      snowCoverM: 0,
      thunderstormIntensity: 0,
      clouds: [layer(762, 1219.2, 0.2, 0.2)],
    },
  },
  {
    what: 'no wind group and no pressure: calm, standard pressure',
    metar: 'ZZZZ 171200Z 9999 FEW030 10/05',
    elevation: '',
    preset: {
      name: 'nimbra ZZZZ 171200Z',
      wind: { angleDeg: 0, speedKt: 0, gust: null },
      mslPressurePa: 101325,
      mslTemperatureK: 283.15,
      aerosolDensity: 1,
      precipitationMmH: 0,
      snowCoverM: 0,
      thunderstormIntensity: 0,
      clouds: [layer(914.4, 1371.6, 0.2, 0.2)],
    },
  },
];

describe('the preset values of real reports', () => {
  for (const c of cases) {
    test(c.what, async () => {
      const [preset, ...more] = await save(c.metar, c.elevation);
      assert.equal(more.length, 0);
      assertClose(preset, c.preset);
    });
  }
});

describe('more than three cloud layers', () => {
  test('the ceiling layer and the lowest others are kept; the Clouds card names the rest', async () => {
    const [preset] = await save('EGLL 171250Z 23012KT 9000 -RA FEW008 SCT012 BKN020 OVC035 BKN080 10/09 Q0998');
    // Each top as the card shows it: where the next layer begins.
    assertClose(preset.clouds, [layer(243.84, 365.76, 0.2, 0.2), layer(365.76, 609.6, 0.4, 0.4), layer(609.6, 1066.8, 0.75, 0.8)]);
    assert.deepEqual(cloudsNotes(), ['Save to simulator leaves out Cloud Layer 4 (OVC) and Cloud Layer 5 (BKN): '
      + 'the simulator has three cloud layers.']);
    // All five layers still show, and the note is not part of the copied text.
    const clouds = findCard(window, 'Clouds');
    assert.equal(clouds.rows.length, 25);
    assert.doesNotMatch(clouds.copyText, /leaves out/);
  });

  test('a ceiling above three lower layers is kept in place of the highest of them', async () => {
    const [preset] = await save('KSEA 171253Z 18008KT 10SM FEW010 FEW015CB SCT020 BKN030 12/08 A3001');
    assertClose(preset.clouds, [layer(304.8, 457.2, 0.2, 0.2), layer(457.2, 5943.6, 0.2, 0.2), layer(914.4, 2133.6, 0.75, 0.8)]);
    assert.deepEqual(cloudsNotes(),
      ['Save to simulator leaves out Cloud Layer 3 (SCT): the simulator has three cloud layers.']);
  });

  test('three layers or fewer: no note', async () => {
    await save(SAMPLE_METAR);
    assert.deepEqual(cloudsNotes(), []);
  });
});

describe('the button and what the pilot is told', () => {
  const status = () => doc().getElementById('saveStatus');
  const announced = () => doc().getElementById('announcer').textContent.trim();

  test('the button is reached by Tab after Parse, before the cards', async () => {
    parse(window, { metar: SAMPLE_METAR, elevation: '495' });
    const stops = tabOrder(doc());
    const button = doc().getElementById('saveButton');
    assert.equal(button.textContent, 'Save to simulator');
    assert.equal(stops.indexOf(button), stops.indexOf(doc().getElementById('parseButton')) + 1);
    assert.ok(doc().getElementById('msfs-section').contains(button));
  });

  test('absent after Parse showed a message, and nothing is sent', async () => {
    for (const metar of ['', 'NOTHING HERE', 'EGLL 171250Z NIL']) {
      const asked = await save(metar);
      assert.equal(asked.length, 0, metar);
      assert.ok(!tabOrder(doc()).includes(doc().getElementById('saveButton')), metar);
      assert.equal(doc().getElementById('msfs-section').hidden, true);
    }
  });

  test('the outcome is shown and announced', async () => {
    const outcomes = [
      [{ saved: [{ simulator: 'MSFS 2020 (Steam)', file: '/a/x.WPR' },
        { simulator: 'MSFS 2024 (Microsoft Store)', file: 'C:\\b\\x.WPR' }], failed: [], cancelled: false },
      'Saved for MSFS 2020 (Steam) and MSFS 2024 (Microsoft Store). If the simulator is running, restart it to see the preset.'],
      [{ saved: [{ simulator: 'MSFS 2020 (Steam)', file: '/a/x.WPR' }, { simulator: 'MSFS 2020 (Steam)', file: '/b/x.WPR' }],
        failed: [{ simulator: 'MSFS 2024 (Steam)', reason: 'cannot make the folder /c' }], cancelled: false },
      'Saved for MSFS 2020 (Steam). If the simulator is running, restart it to see the preset. '
        + 'Not saved for MSFS 2024 (Steam): cannot make the folder /c.'],
      [{ saved: [{ simulator: '', file: '/home/pilot/nimbra LHBP 111200Z.WPR' }], failed: [], cancelled: false },
        'Saved as /home/pilot/nimbra LHBP 111200Z.WPR.'],
      [{ saved: [], failed: [], cancelled: true }, 'Nothing was saved.'],
      [{ saved: [{ simulator: 'MSFS 2020 (Steam)', file: '/a/x.WPR' }], failed: [],
        unread: [{ file: '/home/pilot/.steam/steam/steamapps/libraryfolders.vdf', reason: 'input/output error' }],
        cancelled: false },
      'Saved for MSFS 2020 (Steam). If the simulator is running, restart it to see the preset. '
        + 'Skipped /home/pilot/.steam/steam/steamapps/libraryfolders.vdf: input/output error.'],
      [new Error('no simulator preset folder was found on this machine'),
        'The preset was not saved: no simulator preset folder was found on this machine.'],
    ];
    for (const [reply, text] of outcomes) {
      await save(SAMPLE_METAR, '495', reply);
      assert.equal(status().hidden, false);
      assert.equal(status().textContent, text);
      assert.equal(announced(), text);
    }
    // A new parse clears the last outcome.
    parse(window, { metar: SAMPLE_METAR });
    assert.equal(status().hidden, true);
  });

  // Values the simulator's file cannot hold are caught here, in the pilot's own terms,
  // before anything goes to the host.
  test('a value outside the preset\'s ranges names its group or field, and nothing is sent', async () => {
    const cases = [
      ['EGLL 171250Z 37010KT 9999 FEW030 10/05 Q1010', '495',
        'the wind group 37010KT gives a direction of 370°, and a preset takes 0 to 360°'],
      ['EGLL 171250Z 360401KT 9999 FEW030 10/05 Q1010', '495',
        'the wind group 360401KT gives a speed of 401 kt, and a preset takes at most 400 kt'],
      ['EGLL 171250Z 36020G450KT 9999 FEW030 10/05 Q1010', '495',
        'the wind group 36020G450KT gives gusts of 450 kt, and a preset takes at most 400 kt'],
      ['EGLL 171250Z 36010KT 9999 FEW030 10/05 Q1010', '99999',
        'the airport elevation of 99999 ft with the temperature of 10°C gives a sea-level temperature of 208°C, '
          + 'and a preset takes -100 to 100°C: check the airport elevation'],
    ];
    for (const [metar, elevation, problem] of cases) {
      const asked = await save(metar, elevation);
      assert.equal(asked.length, 0, metar);
      assert.equal(status().textContent, `The preset was not saved: ${problem}.`);
      assert.equal(announced(), `The preset was not saved: ${problem}.`);
    }
    // The same report within the ranges is sent.
    assert.equal((await save('EGLL 171250Z 36010KT 9999 FEW030 10/05 Q1010', '495')).length, 1);
  });

  test('a METAR without a day and time is named with the present one (UTC)', () => {
    const data = window.parseMetar('EGLL 23012KT 9999 FEW030 10/05 Q1010');
    assert.equal(window.presetName(data, 'EGLL 23012KT 9999 FEW030 10/05 Q1010', new Date(Date.UTC(2026, 11, 7, 9, 5))),
      'nimbra EGLL 070905Z');
    assert.equal(window.presetName(window.parseMetar('METAR <b> 121314Z 9999'), 'METAR <b> 121314Z 9999'),
      'nimbra 121314Z');
  });
});
