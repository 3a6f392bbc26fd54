// What the pilot dials from the cards, on real reports: cloud heights and their reference,
// QFE at high airports, crosswind sides and gusts, calm winds, remarks that are not lost,
// a TAF pasted into the METAR field, and a transition altitude below the field.
import { describe, test, before } from 'node:test';
import assert from 'node:assert/strict';
import { loadPage, parse, findCard } from './load-page.mjs';

let window;
before(async () => { window = await loadPage(); });

function rowsOf(title, fields) {
  parse(window, fields);
  const card = findCard(window, title);
  assert.ok(card, `no card "${title}" for ${fields.metar}`);
  return card.rows;
}

function value(rows, label) {
  return rows.find(([name]) => name === label)?.[1];
}

function cardElement(title) {
  return [...window.document.querySelectorAll('.result-card')]
    .find((node) => node.querySelector('.card-header h2').textContent === title);
}

describe('cloud heights', () => {
  const KHEY = 'KHEY 272218Z AUTO 00000KT 4SM RA BR FEW003 SCT008 BKN013 OVC020 14/14 A3003 RMK AO2 RAE06RAB09 CIG 006V013 SLP171';

  test('each layer ends where the next begins; the last keeps its thickness', () => {
    const rows = rowsOf('Clouds', { metar: KHEY, elevation: '' });
    const heights = rows.filter(([label]) => label === 'Bottom' || label === 'Top').map(([, text]) => text);
    assert.deepEqual(heights, [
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
      const rows = rowsOf('Clouds', { metar, elevation });
      assert.deepEqual(rows.filter(([label]) => label === 'Bottom' || label === 'Top').map(([, text]) => text), want, metar);
    }
  });

  test('a cumulonimbus towers through the layers above it; two layers at one base keep their thickness', () => {
    const rows = rowsOf('Clouds', { metar: 'LEVX 272222Z 33016G27KT 2500 TSRA FEW011 SCT017CB BKN023 07/05 Q1011', elevation: '' });
    assert.deepEqual(rows.filter(([label]) => label === 'Top').map(([, text]) => text),
      ['1700 ft AGL', '19700 ft AGL', '6300 ft AGL']);
    const same = rowsOf('Clouds', { metar: 'XXXX 111200Z 9999 FEW020 SCT020 Q1013', elevation: '' });
    assert.deepEqual(same.filter(([label]) => label === 'Top').map(([, text]) => text), ['3500 ft AGL', '4500 ft AGL']);
  });
});

describe('QFE', () => {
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
      const rows = rowsOf('Calculated Atmospherics', { metar, elevation, transition: '18000' });
      assert.equal(value(rows, 'Pressure (QFE)'), qfe);
      assert.equal(value(rows, 'Reported QFE'), reported);
    });
  }

  test('the standard atmosphere gives the QNH back at sea level and more than the QNH below it', () => {
    assert.equal(window.formatWhole(window.qfeFromQnh(1013, 0)), '1013');
    assert.equal(window.formatWhole(window.qfeFromQnh(1013, -100)), '1017');
    // No pressure is left at such heights: the row goes rather than show a made-up figure.
    assert.ok(Number.isNaN(window.qfeFromQnh(1013, 200000)));
    const rows = rowsOf('Calculated Atmospherics', { metar: 'XXXX 111200Z 9999 Q1013', elevation: '200000' });
    assert.equal(value(rows, 'Pressure (QFE)'), undefined);
  });
});

describe('crosswind', () => {
  // [report, runway, rows]
  const cases = [
    // The wind from 350 on runway 050 comes from the left of the nose. Halves round up:
    // a headwind of 7.5 kt is 8, a tailwind of 7.5 kt (-7.5) is 7.
    ['LPMA 272200Z 35015KT 9999 SCT015 18/13 Q1029', '050', [
      ['Crosswind Comp.', '13 kt from the left'], ['Headwind Comp.', '8 kt'],
    ]],
    ['LPMA 272200Z 35015KT 9999 SCT015 18/13 Q1029', '230', [
      ['Crosswind Comp.', '13 kt from the right'], ['Tailwind Comp.', '7 kt'],
    ]],
    // The gust gets its own components.
    ['KPPO 272215Z AUTO 23018G25KT 10SM CLR 04/M07 A2973 RMK AO2 PK WND 23030/02 PRESFR', '180', [
      ['Crosswind Comp.', '14 kt from the right'], ['Headwind Comp.', '12 kt'],
      ['Gust Crosswind', '19 kt from the right'], ['Gust Headwind', '16 kt'],
    ]],
    // Straight down the runway: no side to name.
    ['KPPO 272215Z AUTO 23018KT 10SM CLR 04/M07 A2973', '230', [['Crosswind Comp.', '0 kt'], ['Headwind Comp.', '18 kt']]],
  ];
  for (const [metar, runway, want] of cases) {
    test(`${metar} on ${runway}`, () => {
      const rows = rowsOf('Takeoff & Landing Data', { metar, runway });
      assert.deepEqual(rows.slice(0, want.length), want);
      assert.ok(rows.every(([, text]) => !text.includes('-')), 'no negative component');
    });
  }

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
    assert.deepEqual(rowsOf('Wind', { metar: KGUL, runway: '170' }), [['Direction', 'Calm'], ['Speed', '0 kt']]);
    assert.deepEqual(rowsOf('Takeoff & Landing Data', { metar: KGUL, runway: '170' }), [['Wind', 'Calm']]);
    const rose = cardElement('Takeoff & Landing Data').querySelector('.wind-visualizer svg');
    assert.equal(rose.querySelector('polygon'), null);
    assert.equal(rose.querySelectorAll('line').length, 2, 'the runway alone');
    assert.match(rose.getAttribute('aria-label'), /^Wind rose: calm wind, runway heading 170°$/);
  });
});

describe('remarks', () => {
  test('the words no search decodes are shown, in order, and copied', () => {
    parse(window, { metar: 'KHEY 272218Z AUTO 00000KT 4SM RA BR FEW003 SCT008 BKN013 OVC020 14/14 A3003 RMK AO2 RAE06RAB09 CIG 006V013 SLP171' });
    const card = findCard(window, 'Decoded Remarks (RMK)');
    assert.deepEqual(card.rows, [
      ['Station Type', 'Automated (with precip sensor)'],
      ['Sea Level Pressure', '1017.1 hPa'],
      ['Other Remarks', 'RAE06RAB09 CIG 006V013'],
    ]);
    assert.match(card.copyText, /\nOther Remarks: RAE06RAB09 CIG 006V013$/);
  });

  test('a card that decodes nothing still shows what was said', () => {
    const rows = rowsOf('Decoded Remarks (RMK)', { metar: 'YSCB 180742Z 29015G25KT CAVOK 26/00 Q1006 NOSIG RMK USE TAF FOR ARRIVALS AFTER 0830Z' });
    assert.deepEqual(rows, [['Other Remarks', 'USE TAF FOR ARRIVALS AFTER 0830Z']]);
  });

  test('the QFE of Russian remarks is decoded, not left over', () => {
    const rows = rowsOf('Decoded Remarks (RMK)', { metar: 'UWOO 272223Z 15002MPS 0200 FZFG VV001 M03/M03 Q1025 NOSIG RMK QBB050 QFE758/1011' });
    assert.deepEqual(rows, [['QFE', '1011 hPa (758 mmHg)'], ['Other Remarks', 'QBB050']]);
  });
});

describe('a TAF in the METAR field', () => {
  const METAR = 'EGLC 272220Z 24008KT 9999 FEW030 08/04 Q1012';
  const TAF = 'TAF EGLC 272300Z 2800/2812 24008KT 9999 FEW030 TEMPO 2806/2812 4000 -SHSN FEW008 BKN014';

  function fields() {
    const doc = window.document;
    return [doc.getElementById('metarInput').value, doc.getElementById('tafInput').value];
  }

  function message() {
    const placeholder = window.document.getElementById('placeholder');
    return placeholder.hidden ? null : placeholder.textContent;
  }

  test('pasted after the METAR, it moves to an empty TAF field and does not reach the METAR cards', () => {
    parse(window, { metar: `${METAR} ${TAF}`, runway: '240' });
    assert.equal(message(), null);
    assert.deepEqual(fields(), [METAR, TAF]);
    // The TAF's TEMPO cloud is no present layer and its TEMPO no trend.
    assert.equal(findCard(window, 'Clouds').rows.filter(([label]) => label === 'Coverage').length, 1);
    assert.equal(findCard(window, 'Station Information').rows[2][1], 'VFR');
    assert.equal(cardElement('Visibility & Phenomena').querySelector('.note'), null);
    const tafCard = cardElement('TAF Forecast');
    assert.equal(tafCard.querySelector('.note').textContent, 'The TAF pasted after the METAR was moved to the TAF field.');
    // Parsing again finds the two reports where they belong, and says nothing more.
    window.document.getElementById('parseButton').click();
    assert.deepEqual(fields(), [METAR, TAF]);
    assert.equal(cardElement('TAF Forecast').querySelector('.note'), null);
  });

  test('with another TAF in the TAF field, a message; with the same one, the move', () => {
    const other = 'TAF EGLL 272300Z 2800/2906 24010KT 9999 SCT030';
    parse(window, { metar: `${METAR} ${TAF}`, taf: other });
    assert.equal(message(),
      'The METAR field holds a TAF after the METAR, and the TAF field holds another. Remove one of the two and parse again.');
    assert.deepEqual(fields(), [`${METAR} ${TAF}`, other]);
    parse(window, { metar: `${METAR} ${TAF}`, taf: TAF.toLowerCase() });
    assert.equal(message(), null);
    assert.deepEqual(fields(), [METAR, TAF]);
  });

  test('a TAF alone gets a message, not METAR cards; the word TAF in remarks is no TAF', () => {
    const want = 'The METAR field holds a TAF, not a METAR. Paste the TAF into the TAF field and the METAR into the METAR field.';
    for (const metar of [
      TAF,
      'DNBE 091555Z 0918/1024 20005KT 9999 SCT008 FEW022CB BECMG 0920/0922 00000KT 7000',
      'NFTV 272207Z 2800/2824 20015KT 9999 FEW010 SCT017 BECMG 2804/2806 19008KT BECMG 2821/2823 18015KT',
      `${TAF} TAF EGLL 272300Z 2800/2906 24010KT 9999 SCT030`,
    ]) {
      parse(window, { metar });
      assert.equal(message(), want, metar);
      assert.deepEqual(fields(), [metar, ''], 'the fields stay as typed');
    }
    const yscb = 'YSCB 180742Z 29015G25KT CAVOK 26/00 Q1006 NOSIG RMK USE TAF FOR ARRIVALS AFTER 0830Z';
    parse(window, { metar: yscb });
    assert.equal(message(), null);
    assert.deepEqual(fields(), [yscb, '']);
  });
});

describe('transition altitude', () => {
  const NOTE = 'The transition altitude (3000 ft) is below the airport elevation (5430 ft): check the value entered.';

  test('below the field elevation it gets a note that the copy carries; at or above, none', () => {
    const metar = 'KDEN 272153Z 04005KT 10SM CLR 09/M02 A3003';
    parse(window, { metar, elevation: '5430', transition: '3000' });
    const element = cardElement('Calculated Atmospherics');
    assert.equal(element.querySelector('.note').textContent, NOTE);
    assert.match(findCard(window, 'Calculated Atmospherics').copyText, new RegExp(`\n${NOTE.replace(/[()]/g, '\\$&')}\n`));
    parse(window, { metar, elevation: '5430', transition: '18000' });
    assert.equal(cardElement('Calculated Atmospherics').querySelector('.note'), null);
    parse(window, { metar, elevation: '5430', transition: '5430' });
    assert.equal(cardElement('Calculated Atmospherics').querySelector('.note'), null);
  });
});

describe('pressure in inches', () => {
  test('the inches as reported stand beside the hectopascals', () => {
    const cases = [
      ['KJFK 111251Z 31012KT 10SM FEW050 24/13 A2992', '1013 hPa (29.92 inHg)'],
      ['PAMO 272217Z AUTO 1 3/4SM -SN BR OVC020 M20/M22 A2990 RMK AO2 P0000 FZRANO $', '1013 hPa (29.90 inHg)'],
      // Beyond the simulator's range the hectopascals are limited, the inches are as reported.
      ['KXXX 111251Z 31012KT 10SM FEW050 24/13 A2700', '948 hPa (27.00 inHg)'],
      ['LPMA 272200Z 35015KT 9999 SCT015 18/13 Q1029', '1029 hPa'],
    ];
    for (const [metar, want] of cases) {
      assert.equal(value(rowsOf('Atmosphere', { metar }), 'Pressure (QNH)'), want, metar);
    }
  });
});

describe('a wind varying over a sector', () => {
  const LEVX = 'LEVX 272222Z 33016G27KT 300V010 2500 TSRA FEW011 SCT017CB BKN023 07/05 Q1011 TEMPO 6000 NSW';

  test('the Wind card shows the sector, the takeoff card its largest crosswinds', () => {
    assert.deepEqual(rowsOf('Wind', { metar: LEVX, runway: '050' }), [
      ['Direction', '330°'], ['Speed', '16 kt'], ['Gusts', '27 kt'], ['Variation', '300° to 010°'],
    ]);
    assert.deepEqual(rowsOf('Takeoff & Landing Data', { metar: LEVX, runway: '050' }), [
      ['Crosswind Comp.', '16 kt from the left'], ['Headwind Comp.', '3 kt'],
      ['Gust Crosswind', '27 kt from the left'], ['Gust Headwind', '5 kt'],
      // 320° lies within the sector: straight across runway 050.
      ['Max Crosswind in Sector', '16 kt from the left'], ['Max Gust Crosswind in Sector', '27 kt from the left'],
    ]);
    // On runway 360 the sector reaches both sides of the nose.
    const rows = rowsOf('Takeoff & Landing Data', { metar: LEVX, runway: '360' });
    assert.equal(value(rows, 'Max Crosswind in Sector'), '14 kt from the left, 3 kt from the right');
    // The sector is no weather word and no undecoded group.
    assert.equal(window.parseMetar(LEVX).weather.join(' '), 'TSRA');
    assert.deepEqual(JSON.parse(JSON.stringify(window.parseMetar(LEVX).wind.variation)), { from: 300, to: 10 });
  });

  test('a sector that is no sector is not read', () => {
    assert.equal(window.parseMetar('XXXX 111200Z 33016KT 400V010 9999').wind.variation, undefined);
    assert.equal(window.parseMetar('XXXX 111200Z 33016KT R06/0900V1900U 9999').wind.variation, undefined);
  });
});

describe('runway visual range', () => {
  test('range, more or less than, and tendency', () => {
    const rows = rowsOf('Takeoff & Landing Data', { metar: 'ZSNJ 262100Z 07002MPS 1200 R06/0900V1900U R07/P2000 BR FEW016 21/21 Q1013 NOSIG' });
    assert.deepEqual(rows, [['RVR for RWY 06', '900 to 1900 m, rising'], ['RVR for RWY 07', 'more than 2000 m']]);
    const limc = rowsOf('Takeoff & Landing Data', { metar: 'LIMC 262120Z VRB02KT 8000 R35L/P1500N R35R/1300V1400N NSC 12/11 Q1023 NOSIG' });
    assert.deepEqual(limc, [['RVR for RWY 35L', 'more than 1500 m, no change'], ['RVR for RWY 35R', '1300 to 1400 m, no change']]);
    const feet = rowsOf('Takeoff & Landing Data', { metar: 'KORD 111251Z 31005KT 1/2SM R28L/0600VP6000FT/D R10/M0300FT FG OVC002 M05/M07 A2992' });
    assert.deepEqual(feet, [['RVR for RWY 28L', '600 to more than 6000 ft, falling'], ['RVR for RWY 10', 'less than 300 ft']]);
  });
});
