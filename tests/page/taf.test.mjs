// The TAF decoder and the forecast card of the real page: the sample card as the user sees
// and copies it, one table per kind of group, how the text is cut into pieces (station
// identifiers that begin with FM, pasted line breaks, amended forecasts, a typed "|"), and the
// guarantee that no text makes the decoder throw or show a non-finite or missing value; then
// real forecasts whose pieces once lost a layer or a group.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import fc from 'fast-check';
import {
  loadPage, usePage, parse, readCard, cardElement, findCard, SAMPLE_METAR, SAMPLE_TAF, TAF_TITLE,
} from './load-page.mjs';
import { rowValues } from '../cards.mjs';

const { window } = await usePage();

const NA = 'N/A';
// The base forecast's time: its validity, 1112/1212.
const VALID = 'valid 11th 12:00z to 12th 12:00z';
const period = (type, time, wind = NA, vis = NA, weather = NA, clouds = NA) =>
  ({ type, time, wind, vis, weather, clouds });
// A change group names only what changes.
const UN = 'Unchanged';
const change = (type, time, wind = UN, vis = UN, weather = UN, clouds = UN) => period(type, time, wind, vis, weather, clouds);

// The decoded list as plain data (records come from the page's realm), each piece as its six
// texts; the times beside them (issue, start, end) are tested with the report times.
const decode = (text) => JSON.parse(JSON.stringify(window.parseTaf(text)))
  .map(({ type, time, wind, vis, weather, clouds }) => ({ type, time, wind, vis, weather, clouds }));
// The first period of a forecast whose base piece holds `groups`.
const base = (groups) => decode(`TAF LHBP 111100Z 1112/1212 ${groups}`)[0];

// The forecast card as the page shows it: headings, the time part of each heading, rows in
// display order and the copy text; null when the page shows no forecast card.
function readTafCard(page = window) {
  const card = cardElement(page, TAF_TITLE);
  if (!card) return null;
  const groups = [...card.querySelectorAll(':scope > .taf-period')];
  return {
    isLast: card === page.document.getElementById('info-grid').lastElementChild,
    kind: card.classList.contains('info-card') ? 'info-card' : 'other',
    headings: groups.map((group) => group.querySelector('h3').textContent),
    // The mark of the pieces in force follows the computer's clock.
    inForce: groups.map((group) => group.querySelector('.taf-now') !== null),
    times: groups.map((group) => group.querySelector('h3 .taf-time').textContent),
    rows: readCard(card).rows,
    tooltips: card.querySelectorAll('.info-icon').length,
    copyText: card.querySelector('.copy-btn').dataset.copytext,
  };
}

function showTaf(taf) {
  parse(window, { metar: SAMPLE_METAR, taf });
  return readTafCard();
}

const SAMPLE_ROWS = [
  ['Wind', '270° @ 15kt'], ['Visibility', '>10km'], ['Weather', NA], ['Clouds', 'SCT at 3000ft, BKN at 8000ft'],
  ['Wind', '280° @ 20kt G35kt'], ['Visibility', '4000m'], ['Weather', 'SHRA'], ['Clouds', 'BKN at 2500ft (CB)'],
  ['Wind', '300° @ 10kt'], ['Visibility', UN], ['Weather', UN], ['Clouds', UN],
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
    ['TEMPO without end hour', 'TEMPO 1112/11 -RA', change('TEMPORARY', 'between 11th 12:00z and 11th 12:00z', UN, UN, '-RA')],
    ['BECMG in the older hours-only form', 'BECMG 1820 BKN010', change('BECOMING', '', UN, '1820m', UN, 'BKN at 1000ft')],
    ['BECMG hours-only beside 9999', 'BECMG 1820 9999', change('BECOMING', '', UN, '>10km')],
    ['BECMG without a time group', 'BECMG NSW', change('BECOMING', '', UN, UN, 'No significant weather')],
    ['INTER with its time', 'INTER 1114/1116 4000 SHRA', change('INTERMITTENT', 'between 11th 14:00z and 11th 16:00z', UN, '4000m', 'SHRA')],
    ['PROB40 with its time', 'PROB40 1114/1116 TSRA', change('PROBABILITY 40%', 'between 11th 14:00z and 11th 16:00z', UN, UN, 'TSRA')],
    ['PROB30 TEMPO', 'PROB30 TEMPO 1114/1116 1500 +TSRA', change('PROBABILITY 30% TEMPORARY', 'between 11th 14:00z and 11th 16:00z', UN, '1500m', '+TSRA')],
    ['PROB30 INTER', 'PROB30 INTER 1114/1116 TSRA', change('PROBABILITY 30% INTERMITTENT', 'between 11th 14:00z and 11th 16:00z', UN, UN, 'TSRA')],
    ['PROB30 without a time group', 'PROB30 TSRA', change('PROBABILITY 30%', '', UN, UN, 'TSRA')],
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
      change('PROBABILITY 40%', 'between 11th 14:00z and 11th 16:00z', UN, UN, 'TSRA'),
      change('BECOMING', 'between 11th 18:00z and 11th 20:00z', '300° @ 10kt'),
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
  test('wind: the first of the piece, leading zeros kept, VRB as variable', () => {
    const cases = [
      ['27015KT', '270° @ 15kt'],
      ['VRB03KT', 'Variable @ 03kt'],
      ['00000KT', '000° @ 00kt'],
      ['270105KT', '270° @ 105kt'],
      ['27015G25KT', '270° @ 15kt G25kt'],
      ['270105G125KT', '270° @ 105kt G125kt'],
      ['27015KT 30040KT', '270° @ 15kt'],
      // Other units in whole knots, halves up.
      ['15006MPS', '150° @ 12kt'],
      ['15009G15MPS', '150° @ 17kt G29kt'],
      ['VRB01MPS', 'Variable @ 02kt'],
      ['27020KMH', '270° @ 11kt'],
      ['27015', NA],
    ];
    for (const [groups, want] of cases) assert.equal(base(groups).wind, want, groups);
  });

  test('visibility: metres, statute miles as written, more than 6 SM, and 9999 or CAVOK above everything', () => {
    const cases = [
      ['0800', '0800m'],
      ['4000 SHRA 1500', '4000m'],
      ['9999', '>10km'],
      ['4000 9999', '>10km'],
      // More than 6 SM is 9.7 km, not 10.
      ['P6SM', 'More than 6 SM (9.7 km)'],
      ['P6SM 9999', '>10km'],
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

  test('weather: every short letter code, never the station or the report words', () => {
    const cases = [
      ['4000 SHRA BR', 'SHRA, BR'],
      ['+TSRA', '+TSRA'],
      ['-SN', '-SN'],
      ['VCSH', 'VCSH'],
      ['SA/TSRA RA', 'RA'],
      // Only present weather: not the no-weather words, and long real codes are read whole.
      ['NSW NSC SKC +TSRAGR', '+TSRAGR'],
      ['RERA -SHRASN', '-SHRASN'],
      ['NSW', 'No significant weather'],
      ['CAVOK', 'None (CAVOK)'],
      ['9999 SCT030', NA],
    ];
    for (const [groups, want] of cases) assert.equal(base(groups).weather, want, groups);
  });

  test('clouds: every layer in feet with its cloud type, and the vertical visibility', () => {
    const cases = [
      ['SCT030 BKN080', 'SCT at 3000ft, BKN at 8000ft'],
      ['FEW008 BKN014', 'FEW at 800ft, BKN at 1400ft'],
      ['BKN025CB', 'BKN at 2500ft (CB)'],
      ['FEW010TCU', 'FEW at 1000ft (TCU)'],
      ['BKN000', 'BKN at 0ft'],
      ['OVC008', 'OVC at 800ft'],
      ['OVC250', 'OVC at 25000ft'],
      ['VV002', 'Obscured sky at 200ft'],
      ['VV///', 'Obscured sky'],
      ['FEW///', NA],
      ['NSC', 'NSC: no significant cloud'],
      ['SKC', 'SKC: sky clear'],
      ['CAVOK', 'None below 5000ft (CAVOK)'],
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
      change('TEMPORARY', 'between 12th 00:00z and 12th 06:00z', UN, UN, 'SHRA'),
    ]);
    assert.deepEqual(showTaf(text).headings, [`BASE (${VALID})`, 'FROM (from 11th 18:00z)', 'TEMPORARY (between 12th 00:00z and 12th 06:00z)']);
  });

  test('amended, corrected and returned forecasts never show their words or station as weather', () => {
    for (const word of ['AMD', 'COR', 'RTD', 'AMD COR']) {
      const text = `TAF ${word} EGLL 111100Z 1112/1212 27015KT 9999 SCT030 TEMPO 1112/1118 EGLL`;
      assert.deepEqual(decode(text), [
        period('BASE', VALID, '270° @ 15kt', '>10km', NA, 'SCT at 3000ft'),
        change('TEMPORARY', 'between 11th 12:00z and 11th 18:00z'),
      ], word);
    }
  });

  test('a typed "|" cuts the text, and a text of only "|" and white space gives an empty card', () => {
    assert.deepEqual(decode('TAF LHBP 111100Z 27015KT | 4000 SHRA|BECMG 1118/1120 30010KT'), [
      period('BASE', '', '270° @ 15kt'),
      period('BASE', '', NA, '4000m', 'SHRA'),
      change('BECOMING', 'between 11th 18:00z and 11th 20:00z', '300° @ 10kt'),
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
      period('BASE', 'valid 11th 12:00z to 12th 18:00z', '270° @ 15kt', 'More than 6 SM (9.7 km)', NA, 'SCT at 3000ft'),
      period('FROM', 'from 11th 15:00z', '280° @ 20kt G30kt', '0800m', 'FG', 'Obscured sky at 200ft'),
      change('TEMPORARY', 'between 11th 16:00z and 11th 18:00z', UN, '3SM', '-SHRA', 'BKN at 2500ft'),
      change('BECOMING', 'between 12th 00:00z and 12th 02:00z', 'Variable @ 03kt', '4000m', 'BR', 'OVC at 800ft'),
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

// The forecast card hides no ceiling: on a real forecast every piece shows all its layers, and
// a change group says what it leaves unchanged instead of "N/A".
test('EGLC: the TEMPO ceiling shows beside its FEW layer, and unchanged elements say so', () => {
  const { rows: shown } = showTaf('TAF EGLC 280512Z 2806/2815 07004KT 9999 SCT040 TEMPO 2806/2815 4000 -SHSN FEW008 BKN014 '
    + 'PROB30 TEMPO 2806/2807 1200 SHSN BKN008 BECMG 2809/2812 07014KT TEMPO 2812/2815 07018G28KT=');
  // The forecast's own times (issued, valid) head the card; the pieces follow, four rows each.
  const rows = shown.filter(([label]) => !['Issued', 'Valid'].includes(label));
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
    ['Unchanged', 'No significant weather', 'NSC: no significant cloud'],
  ]);
});

describe('the forecast card keeps what the forecast says', () => {
  const piece = (text, index) => JSON.parse(JSON.stringify(window.parseTaf(window.normaliseReport(text))[index]));
  // [forecast, piece, field, value]
  const cases = [
    ['TAF OIII 021100Z 0212/0318 15006MPS 6000 FEW030 BKN090 TEMPO 0212/0215 15009G15MPS 1000 SA/TSRA SCT030CB', 1, 'wind', '150° @ 17kt G29kt'],
    ['TIST 060435Z 0605/0624 05015G25KT P6SM VCSH BKN025 FM061200 01035G50KT 6SM -SHRA BKN030', 1, 'vis', '6SM'],
    ['TAF KBOS 031120Z 0312/0418 05012KT 3SM -RA BR OVC008\n      FM031600 06015G25KT 1 1/2SM RA BR OVC005', 1, 'vis', '1 1/2SM'],
    ['TAF KSFO 031120Z 0312/0418 28008KT M1/4SM FG VV001', 0, 'vis', 'M1/4SM'],
    ['TAF LIRF 031100Z 0312/0418 21010KT CAVOK BECMG 0400/0402 VRB03KT 6000 BR', 0, 'vis', '>10km'],
    ['TAF EGYD 261044Z 2612/2619 06012KT 9999 FEW015 SCT040 TEMPO 2612/2619 3000 -SHSN BKN015 PROB30 TEMPO 2612/2619 1000 SHSN BKN003', 2, 'type', 'PROBABILITY 30% TEMPORARY'],
    ['TAF CYQT 150759Z 1508/1520 08005KT 6SM -SHRA BR BKN025 OVC040 PROB30 1510/1512 1SM +TSRA BR BKN004 OVC025CB', 0, 'weather', '-SHRA, BR'],
    ['TAF CYQT 150759Z 1508/1520 08005KT 6SM -SHRA BR BKN025 OVC040 PROB30 1510/1512 1SM +TSRA BR BKN004 OVC025CB', 1, 'weather', '+TSRA, BR'],
    ['TAF VIDP 030500Z 0306/0412 30006KT 2500 HZ NSC BECMG 0310/0312 NSW', 1, 'weather', 'No significant weather'],
    // A thunderstorm with its intensity and no precipitation is the piece's weather.
    ['TAF DAAY 141100Z 1412/1512 26015KT 9999 FEW030 TEMPO 1414/1418 -TS FEW030CB BECMG 1418/1420 +TS', 1, 'weather', '-TS'],
    ['TAF DAAY 141100Z 1412/1512 26015KT 9999 FEW030 TEMPO 1414/1418 -TS FEW030CB BECMG 1418/1420 +TS', 2, 'weather', '+TS'],
  ];
  for (const [taf, index, field, value] of cases) {
    test(`${field} ${value}: ${taf.split('\n')[0].slice(0, 60)}`, () => {
      assert.equal(piece(taf, index)[field], value);
    });
  }

  test('a probability piece is headed by its probability and time', () => {
    parse(window, { metar: SAMPLE_METAR, taf: cases[5][0] });
    const headings = [...window.document.querySelectorAll('.taf-period > h3')].map((h) => h.textContent);
    assert.deepEqual(headings, ['BASE (valid 26th 12:00z to 26th 19:00z)', 'TEMPORARY (between 26th 12:00z and 26th 19:00z)',
      'PROBABILITY 30% TEMPORARY (between 26th 12:00z and 26th 19:00z)']);
  });
});


describe('wind shear, temperature extremes, a cancelled forecast', () => {
  test('low-level wind shear is a row of its piece', () => {
    const card = showTaf('KFAY 141906Z 1419/1518 03033G45KT 2SM SHRA OVC015 WS020/05065KT '
      + 'FM142100 05032G44KT 2SM SHRA OVC015 FM151200 10029G40KT 1SM SHRA OVC015 WS020/08055KT=');
    assert.deepEqual(card.rows.filter(([label]) => label === 'Wind shear'),
      [['Wind shear', '050° 65 kt at 2,000 ft'], ['Wind shear', '080° 55 kt at 2,000 ft']]);
    // In the piece that gives it, after its four rows.
    const groups = [...cardElement(window, TAF_TITLE).querySelectorAll('.taf-period')];
    assert.deepEqual(groups.map((group) => group.querySelectorAll('.result-item').length), [5, 4, 5]);
  });

  test('TX and TN are rows of the card with their day and hour', () => {
    const card = showTaf('TAF BGTL 060900Z 0609/0715 VRB06KT 8000 -SHRASN OVC003 BECMG 0614/0615 VRB06KT 9999 NSW '
      + 'BKN005 OVC015 TX03/0620Z TNM02/0709Z=');
    assert.deepEqual(card.rows.filter(([label]) => /Temperature/.test(label)),
      [['Max Temperature', '3°C, 6th 20:00Z'], ['Min Temperature', '-2°C, 7th 09:00Z']]);
    assert.equal(rowValues(findCard(window, TAF_TITLE), 'Weather')[1], 'No significant weather');
  });

  test('a cancelled forecast says so, with no periods', () => {
    for (const taf of ['TAF AMD EGYD 280939Z 2809/2818 CNL=', 'TAF EGDM 261557Z 2615/2618 CNL']) {
      const card = showTaf(taf);
      assert.deepEqual(card.headings, [], taf);
      const notes = [...cardElement(window, TAF_TITLE).querySelectorAll('.note')].map((note) => note.textContent);
      assert.ok(notes.includes('This forecast was cancelled (CNL): it gives no forecast.'), taf);
      assert.equal(card.inForce.length, 0);
    }
  });
});
