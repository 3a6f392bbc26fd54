// The TAF decoder and the forecast card of the real page: the sample card as the user sees
// and copies it, one table per kind of group, how the text is cut into pieces (station
// identifiers that begin with FM, pasted line breaks, amended forecasts, a typed "|"), and the
// guarantee that no text makes the decoder throw or show a non-finite or missing value.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import fc from 'fast-check';
import { loadPage, usePage, parse, SAMPLE_METAR, SAMPLE_TAF } from './load-page.mjs';

const { window } = await usePage();

const NA = 'N/A';
// The base forecast's time: its validity, 1112/1212.
const VALID = 'valid 11th 12:00z to 12th 12:00z';
const period = (type, time, wind = NA, vis = NA, weather = NA, clouds = NA) =>
  ({ type, time, wind, vis, weather, clouds });

// The decoded list as plain data (records come from the page's realm), each piece as its six
// texts; the times beside them (issue, start, end) are tested with the report times.
const decode = (text) => JSON.parse(JSON.stringify(window.parseTaf(text)))
  .map(({ type, time, wind, vis, weather, clouds }) => ({ type, time, wind, vis, weather, clouds }));
// The first period of a forecast whose base piece holds `groups`.
const base = (groups) => decode(`TAF LHBP 111100Z 1112/1212 ${groups}`)[0];

// The forecast card as the page shows it: headings, the time part of each heading, rows in
// display order and the copy text; null when the page shows no forecast card.
function readTafCard(page = window) {
  const cards = [...page.document.querySelectorAll('#info-grid > .result-card')];
  const card = cards.find((node) => node.querySelector('.card-header h2').textContent === 'TAF Forecast');
  if (!card) return null;
  const groups = [...card.querySelectorAll(':scope > .taf-period')];
  return {
    isLast: card === cards.at(-1),
    kind: card.classList.contains('info-card') ? 'info-card' : 'other',
    headings: groups.map((group) => group.querySelector('h3').textContent),
    // The mark of the pieces in force follows the computer's clock.
    inForce: groups.map((group) => group.querySelector('.taf-now') !== null),
    times: groups.map((group) => group.querySelector('h3 .taf-time').textContent),
    rows: [...card.querySelectorAll('.result-item')].map((item) => [
      item.querySelector('.label').textContent.trim(),
      item.querySelector('.value').textContent.trim(),
    ]),
    tooltips: card.querySelectorAll('.info-icon').length,
    copyText: card.querySelector('.copy-btn').dataset.copytext,
  };
}

function showTaf(taf) {
  parse(window, { metar: SAMPLE_METAR, taf });
  return readTafCard();
}

const SAMPLE_ROWS = [
  ['Wind', '270° @ 15kt'], ['Visibility', '>10km'], ['Weather', NA], ['Clouds', 'SCT at 3000ft'],
  ['Wind', '280° @ 20kt G35kt'], ['Visibility', '4000m'], ['Weather', 'SHRA'], ['Clouds', 'BKN at 2500ft'],
  ['Wind', '300° @ 10kt'], ['Visibility', NA], ['Weather', NA], ['Clouds', NA],
];

describe('the sample forecast', () => {
  test('the start-up card shows three groups, twelve rows and copies them without headings', async () => {
    const page = await loadPage();
    const { inForce, ...card } = readTafCard(page);
    // The issue time's age follows the computer's clock.
    const [issued, ...rows] = card.rows;
    assert.match(issued.join(': '), /^Issued: 11th 11:00Z, .+$/);
    const timeRows = [issued, ['Valid', '11th 12:00Z to 12th 12:00Z']];
    assert.deepEqual({ ...card, rows: [issued, ...rows] }, {
      isLast: true,
      kind: 'info-card',
      headings: [`BASE (${VALID})`, 'TEMPORARY (between 11th 12:00z and 11th 18:00z)', 'BECOMING (between 11th 18:00z and 11th 20:00z)'],
      times: [`(${VALID})`, '(between 11th 12:00z and 11th 18:00z)', '(between 11th 18:00z and 11th 20:00z)'],
      rows: [...timeRows, ...SAMPLE_ROWS],
      tooltips: 0,
      copyText: ['TAF Forecast', '---', ...[...timeRows, ...SAMPLE_ROWS].map(([label, value]) => `${label}: ${value}`)].join('\n'),
    });
    assert.equal(inForce.length, 3);
    assert.deepEqual(page.consoleErrors, []);
  });

  test('the same text without the leading TAF, or typed in lower case, gives the same card', () => {
    const want = showTaf(SAMPLE_TAF);
    assert.deepEqual(showTaf(SAMPLE_TAF.replace(/^TAF /, '')), want);
    assert.deepEqual(showTaf(SAMPLE_TAF.toLowerCase()), want);
  });
});

describe('kind and time of each piece', () => {
  const cases = [
    ['FM with day, hour and minute', 'FM111530 27010KT', period('FROM', 'from 11th 15:30z', '270° @ 10kt')],
    ['FM with hours only', 'FM1500 27010KT', period('FROM', '', '270° @ 10kt')],
    ['TEMPO without end hour', 'TEMPO 1112/11 -RA', period('TEMPORARY', 'between 11th 12:00z and 11th 12:00z', NA, NA, '-RA')],
    ['BECMG in the older hours-only form', 'BECMG 1820 BKN010', period('BECOMING', '', NA, '1820m', NA, 'BKN at 1000ft')],
    ['BECMG hours-only beside 9999', 'BECMG 1820 9999', period('BECOMING', '', NA, '>10km')],
    ['BECMG without a time group', 'BECMG NSW', period('BECOMING', '', NA, NA, NA)],
    ['INTER with its time', 'INTER 1114/1116 4000 SHRA', period('INTERMITTENT', 'between 11th 14:00z and 11th 16:00z', NA, '4000m', 'SHRA')],
    ['PROB40 with its time', 'PROB40 1114/1116 TSRA', period('PROBABILITY 40%', 'between 11th 14:00z and 11th 16:00z', NA, NA, 'TSRA')],
    ['PROB30 TEMPO', 'PROB30 TEMPO 1114/1116 1500 +TSRA', period('PROBABILITY 30% TEMPORARY', 'between 11th 14:00z and 11th 16:00z', NA, '1500m', '+TSRA')],
    ['PROB30 INTER', 'PROB30 INTER 1114/1116 TSRA', period('PROBABILITY 30% INTERMITTENT', 'between 11th 14:00z and 11th 16:00z', NA, NA, 'TSRA')],
    ['PROB30 without a time group', 'PROB30 TSRA', period('PROBABILITY 30%', '', NA, NA, 'TSRA')],
  ];
  for (const [name, piece, want] of cases) {
    test(name, () => {
      assert.deepEqual(decode(`TAF LHBP 111100Z 1112/1212 27015KT ${piece}`)[1], want);
    });
  }

  test('PROB30 in front of TEMPO joins the TEMPO piece and changes nothing before it', () => {
    const plain = decode(SAMPLE_TAF);
    const withProb = decode(`${SAMPLE_TAF.replace(' TEMPO', ' PROB30 TEMPO')}`);
    assert.deepEqual(withProb, [plain[0], { ...plain[1], type: 'PROBABILITY 30% TEMPORARY' }, plain[2]]);
  });

  test('PROB40 without TEMPO is a piece of its own: the base keeps its own weather', () => {
    const text = 'TAF LHBP 111100Z 1112/1212 27015KT 9999 SCT030 PROB40 1114/1116 TSRA BECMG 1118/1120 30010KT';
    assert.deepEqual(decode(text), [
      period('BASE', VALID, '270° @ 15kt', '>10km', NA, 'SCT at 3000ft'),
      period('PROBABILITY 40%', 'between 11th 14:00z and 11th 16:00z', NA, NA, 'TSRA'),
      period('BECOMING', 'between 11th 18:00z and 11th 20:00z', '300° @ 10kt'),
    ]);
    assert.deepEqual(showTaf(text).headings,
      [`BASE (${VALID})`, 'PROBABILITY 40% (between 11th 14:00z and 11th 16:00z)', 'BECOMING (between 11th 18:00z and 11th 20:00z)']);
  });

  test('Australian INTER groups, alone or after PROB30, are pieces of their own', () => {
    // After an FM piece, as such forecasts give them.
    const text = 'TAF YBCS 101030Z 1012/1112 12012KT 9999 SCT030 FM110000 14015KT 9999 -SHRA BKN025 '
      + 'INTER 1012/1018 4000 SHRA BKN012 PROB30 INTER 1100/1104 2000 TSRA BKN008';
    assert.deepEqual(decode(text).map((piece) => [piece.type, piece.time, piece.vis, piece.weather]), [
      ['BASE', 'valid 10th 12:00z to 11th 12:00z', '>10km', NA],
      ['FROM', 'from 11th 00:00z', '>10km', '-SHRA'],
      ['INTERMITTENT', 'between 10th 12:00z and 10th 18:00z', '4000m', 'SHRA'],
      ['PROBABILITY 30% INTERMITTENT', 'between 11th 00:00z and 11th 04:00z', '2000m', 'TSRA'],
    ]);
    // Words that merely begin with the letters start nothing.
    assert.equal(decode('TAF LHBP 111100Z 27015KT INTERX PROB3 PROB300').length, 1);
  });

  test('the card heads each group with its kind and its time in parentheses', () => {
    const card = showTaf('TAF KJFK 111130Z 1112/1218 27015KT P6SM FM111500 28020KT FM1800 30010KT TEMPO 1112/11 -RA');
    assert.deepEqual(card.headings, ['BASE (valid 11th 12:00z to 12th 18:00z)', 'FROM (from 11th 15:00z)', 'FROM ()', 'TEMPORARY (between 11th 12:00z and 11th 12:00z)']);
    // The issue time and validity, then four rows a piece.
    assert.equal(card.rows.length, 18);
  });
});

describe('groups read from a piece', () => {
  test('wind: the first of the piece, leading zeros and VRB kept', () => {
    const cases = [
      ['27015KT', '270° @ 15kt'],
      ['VRB03KT', 'VRB° @ 03kt'],
      ['00000KT', '000° @ 00kt'],
      ['270105KT', '270° @ 105kt'],
      ['27015G25KT', '270° @ 15kt G25kt'],
      ['270105G125KT', '270° @ 105kt G125kt'],
      ['27015KT 30040KT', '270° @ 15kt'],
      // Other units in whole knots, halves up.
      ['15006MPS', '150° @ 12kt'],
      ['15009G15MPS', '150° @ 17kt G29kt'],
      ['VRB01MPS', 'VRB° @ 02kt'],
      ['27020KMH', '270° @ 11kt'],
      ['27015', NA],
    ];
    for (const [groups, want] of cases) assert.equal(base(groups).wind, want, groups);
  });

  test('visibility: metres, statute miles as written, and 9999, P6SM or CAVOK above everything', () => {
    const cases = [
      ['0800', '0800m'],
      ['4000 SHRA 1500', '4000m'],
      ['9999', '>10km'],
      ['4000 9999', '>10km'],
      ['P6SM', '>10km'],
      ['3SM', '3SM'],
      ['1 1/2SM', '1 1/2SM'],
      ['1/2SM', '1/2SM'],
      ['M1/4SM', 'M1/4SM'],
      ['P10SM', 'P10SM'],
      ['3SM 4000', '3SM'],
      ['1 BKN010', NA],
      ['12345', NA],
      ['123SM', NA],
      ['CAVOK', '>10km'],
      ['4000 CAVOK', '>10km'],
    ];
    for (const [groups, want] of cases) assert.equal(base(groups).vis, want, groups);
  });

  test('weather: the first short letter code, never the station or the report words', () => {
    const cases = [
      ['4000 SHRA BR', 'SHRA'],
      ['+TSRA', '+TSRA'],
      ['-SN', '-SN'],
      ['VCSH', 'VCSH'],
      ['SA/TSRA RA', 'RA'],
      // Only present weather: not the no-weather words, and long real codes are read whole.
      ['NSW NSC SKC +TSRAGR', '+TSRAGR'],
      ['RERA -SHRASN', '-SHRASN'],
      ['CAVOK', NA],
      ['9999 SCT030', NA],
    ];
    for (const [groups, want] of cases) assert.equal(base(groups).weather, want, groups);
  });

  test('clouds: the first layer in feet, with no cloud type and no vertical visibility', () => {
    const cases = [
      ['SCT030 BKN080', 'SCT at 3000ft'],
      ['BKN025CB', 'BKN at 2500ft'],
      ['FEW010TCU', 'FEW at 1000ft'],
      ['BKN000', 'BKN at 0ft'],
      ['OVC008', 'OVC at 800ft'],
      ['OVC250', 'OVC at 25000ft'],
      ['VV002', NA],
      ['FEW///', NA],
      ['NSC', NA],
    ];
    for (const [groups, want] of cases) assert.equal(base(groups).clouds, want, groups);
  });
});

describe('cutting the text into pieces', () => {
  // Identifiers that begin with FM (Réunion, Madagascar, Comoros) and keywords inside longer
  // tokens: none of them starts a piece.
  const ONE_PIECE = [
    'TAF FMEE 111100Z 1112/1212 12010KT 9999 FEW020',
    'FMEE 111100Z 1112/1212 12010KT 9999 FEW020',
    'TAF AMD FMMI 111100Z 1112/1212 12010KT 9999 FEW020',
    'TAF FMCZ 111100Z 1112/1212 12010KT 9999 FEW020 FM/',
    'TAF LHBP 111100Z 1112/1212 12010KT 9999 FEW020 NOTEMPO XBECMG AFM1200',
  ];
  for (const text of ONE_PIECE) {
    test(`one base piece: ${text}`, () => {
      assert.deepEqual(decode(text), [period('BASE', VALID, '120° @ 10kt', '>10km', NA, 'FEW at 2000ft')]);
    });
  }

  test('a forecast for FMEE decodes like any other', () => {
    const text = 'TAF FMEE 111100Z 1112/1212 12010KT 9999 FEW020 FM111800 14015KT 6000 RA BKN015 TEMPO 1200/1206 SHRA';
    assert.deepEqual(decode(text), [
      period('BASE', VALID, '120° @ 10kt', '>10km', NA, 'FEW at 2000ft'),
      period('FROM', 'from 11th 18:00z', '140° @ 15kt', '6000m', 'RA', 'BKN at 1500ft'),
      period('TEMPORARY', 'between 12th 00:00z and 12th 06:00z', NA, NA, 'SHRA'),
    ]);
    assert.deepEqual(showTaf(text).headings, [`BASE (${VALID})`, 'FROM (from 11th 18:00z)', 'TEMPORARY (between 12th 00:00z and 12th 06:00z)']);
  });

  test('amended, corrected and returned forecasts never show their words or station as weather', () => {
    for (const word of ['AMD', 'COR', 'RTD', 'AMD COR']) {
      const text = `TAF ${word} EGLL 111100Z 1112/1212 27015KT 9999 SCT030 TEMPO 1112/1118 EGLL`;
      assert.deepEqual(decode(text), [
        period('BASE', VALID, '270° @ 15kt', '>10km', NA, 'SCT at 3000ft'),
        period('TEMPORARY', 'between 11th 12:00z and 11th 18:00z'),
      ], word);
    }
  });

  test('a typed "|" cuts the text, and a text of only "|" and white space gives an empty card', () => {
    assert.deepEqual(decode('TAF LHBP 111100Z 27015KT | 4000 SHRA|BECMG 1118/1120 30010KT'), [
      period('BASE', '', '270° @ 15kt'),
      period('BASE', '', NA, '4000m', 'SHRA'),
      period('BECOMING', 'between 11th 18:00z and 11th 20:00z', '300° @ 10kt'),
    ]);
    assert.deepEqual(decode('TAF|LHBP 111100Z')[1], period('BASE', ''));
    assert.deepEqual(decode(' | |\n|'), []);
    const card = showTaf('| |');
    assert.deepEqual([card.headings, card.rows, card.copyText], [[], [], 'TAF Forecast\n---']);
  });
});

describe('white space', () => {
  const ONE_LINE = 'TAF KJFK 111130Z 1112/1218 27015KT P6SM SCT030 FM111500 28020G30KT 0800 FG VV002 '
    + 'TEMPO 1116/1118 3SM -SHRA BKN025 BECMG 1200/1202 VRB03KT 4000 BR OVC008';
  // The same forecast as it is pasted from a bulletin: wrapped, indented, with a tab, a
  // no-break space, Windows line ends and two spaces behind BECMG. The 0800 and the 4000
  // stand at the start of a line.
  const MULTI_LINE = '\r\n  TAF KJFK 111130Z 1112/1218 27015KT P6SM SCT030\r\n'
    + '      FM111500 28020G30KT\n0800 FG VV002\n'
    + '\tTEMPO 1116/1118\u00a03SM -SHRA BKN025\n'
    + '      BECMG  1200/1202 VRB03KT\n4000 BR\n          OVC008\n';

  test('a forecast pasted over indented lines decodes like its one-line form', () => {
    const want = [
      period('BASE', 'valid 11th 12:00z to 12th 18:00z', '270° @ 15kt', '>10km', NA, 'SCT at 3000ft'),
      period('FROM', 'from 11th 15:00z', '280° @ 20kt G30kt', '0800m', 'FG'),
      period('TEMPORARY', 'between 11th 16:00z and 11th 18:00z', NA, '3SM', '-SHRA', 'BKN at 2500ft'),
      period('BECOMING', 'between 12th 00:00z and 12th 02:00z', 'VRB° @ 03kt', '4000m', 'BR', 'OVC at 800ft'),
    ];
    assert.deepEqual(decode(ONE_LINE), want);
    assert.deepEqual(decode(MULTI_LINE), want);
  });

  test('the page shows and copies the pasted forecast exactly as the one-line one', () => {
    const want = showTaf(ONE_LINE);
    assert.equal(want.headings.length, 4);
    assert.deepEqual(showTaf(MULTI_LINE), want);
  });
});

describe('robustness', () => {
  const BAD_TEXT = /NaN|Infinity|undefined|null/;

  test('any text gives a list of six-text records without non-finite or missing values', () => {
    const fragment = fc.oneof(
      fc.constantFrom(
        'TAF', 'AMD', 'COR', 'FMEE', 'FM', 'FM1115', 'FM111500', 'BECMG', 'TEMPO', 'PROB30', 'INTER', '|',
        '1112/1218', '1112/', '/', 'VRB', 'KT', 'G', '27015G25KT', '99999', 'P6SM', '0800', 'BKN',
        'OVC000', 'VV///', '+', '-', 'NaN', 'null', '\n', '\t', '\u00a0', '  ', '°', '<b>', '&amp;',
      ),
      fc.stringMatching(/^[0-9A-Z/+\-| ]{0,12}$/),
      fc.string({ maxLength: 6 }),
    );
    fc.assert(
      fc.property(fc.array(fragment, { maxLength: 30 }), fc.constantFrom(' ', '', '\n '), (parts, sep) => {
        const periods = decode(parts.join(sep));
        assert.ok(Array.isArray(periods));
        for (const record of periods) {
          assert.deepEqual(Object.keys(record), ['type', 'time', 'wind', 'vis', 'weather', 'clouds']);
          for (const value of Object.values(record)) {
            assert.equal(typeof value, 'string');
            assert.doesNotMatch(value, BAD_TEXT);
          }
          assert.match(record.type, /^(BASE|FROM|BECOMING|TEMPORARY|INTERMITTENT|PROBABILITY \d\d%( (BECOMING|TEMPORARY|INTERMITTENT))?)$/);
        }
      }),
      { numRuns: 2000 },
    );
  });

  test('what is not text decodes to an empty list', () => {
    for (const value of [undefined, null, 42, {}, ['TAF LHBP']]) {
      assert.deepEqual(decode(value), [], String(value));
    }
  });

  test('long runs of near-matches end (no regular expression backtracks without bound)', () => {
    const long = `TAF LHBP ${'FM'.repeat(100_000)} ${'9'.repeat(100_000)}KT ${'SCT'.repeat(50_000)} ${'1'.repeat(50_000)}`;
    assert.deepEqual(decode(long), [period('BASE', '', '999° @ 999kt', '>10km')]);
    assert.equal(decode('TEMPO 1112/1118 '.repeat(20_000)).length, 20_000);
  });
});
