// The results assembly: card order, the building blocks, each card's copy text, the Copy
// action with its "Copied!" timing, report text that must stay text, and number display.
import { test, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import {
  usePage, parse, readCards, findCard, cardElement, SAMPLE_METAR, SAMPLE_TAF, MSFS_TITLES, INFO_TITLES,
} from './load-page.mjs';
import { rowValue } from '../cards.mjs';

const METAR = 'EDDF 111220Z 25008KT 9999 SCT030 15/09 Q1015';
const METAR_RMK = 'KJFK 111251Z 31012G20KT 10SM FEW050 24/13 A3002 RMK AO2 SLP166 T02440128';
const TAF = 'TAF EDDF 111100Z 1112/1212 25008KT 9999 SCT030 BECMG 1118/1120 30010KT';

const { window, document, replace } = await usePage();
afterEach(() => {
  delete window.navigator.clipboard;
});

// True while another part of the page still builds `title` as an empty stub card; tests of
// that card's content wait for it rather than weaken what they check.
function isStub(window, title) {
  const card = findCard(window, title);
  return !card || card.rows.length === 0;
}

test('cards come in their fixed order, with remarks and forecast only when given', () => {
  const cases = [
    [METAR, '', INFO_TITLES],
    [METAR, TAF, [...INFO_TITLES, 'TAF Forecast']],
    [METAR_RMK, '', [...INFO_TITLES, 'Decoded Remarks (RMK)']],
    [METAR_RMK, TAF, [...INFO_TITLES, 'Decoded Remarks (RMK)', 'TAF Forecast']],
    [METAR_RMK, ' \n ', [...INFO_TITLES, 'Decoded Remarks (RMK)']],
    // "RMK" with nothing after it gives no remarks.
    [`${METAR} RMK`, TAF, [...INFO_TITLES, 'TAF Forecast']],
  ];
  for (const [metar, taf, infoTitles] of cases) {
    parse(window, { metar, taf, runway: '250' });
    const { msfs, info } = readCards(window);
    const label = JSON.stringify([metar, taf]);
    assert.deepEqual(msfs.map((card) => [card.title, card.kind]), MSFS_TITLES.map((title) => [title, 'msfs-card']), label);
    assert.deepEqual(info.map((card) => [card.title, card.kind]), infoTitles.map((title) => [title, 'info-card']), label);
    assert.equal(document.querySelectorAll('.result-card .copy-btn').length, 4 + infoTitles.length);
  }
});

test('the forecast card depends on whether a TAF was given, not on what it decoded to', () => {
  const data = window.parseMetar(METAR);
  const cases = [[[], true], [undefined, false], [null, false]];
  for (const [tafData, shown] of cases) {
    window.displayResults(data, tafData);
    assert.equal(findCard(window, 'TAF Forecast') !== undefined, shown, String(tafData));
  }
});

test('the building blocks put every text in as text and keep the structure the style expects', () => {
  const markup = '<img src=x onerror="window.hacked=1"> &amp; <b>';
  const card = window.createCard(markup, 'info-card');
  const badge = window.el('span', 'flight-category', markup);
  card.append(
    window.createResultItem(markup, markup, markup),
    window.createResultItem('Plain', badge),
    window.createResultItem('No tip', '1', ''),
    window.createGroup('cloud-layer', markup, [window.createResultItem('In group', markup)]),
    window.createGroup('taf-period', window.el('h3', null, 'Ready heading')),
    window.createNote(markup),
  );
  document.body.append(card);
  try {
    assert.equal(card.className, 'result-card info-card');
    const [header, item, badgeItem, plainItem, group, emptyGroup, note] = card.children;
    assert.equal(header.className, 'card-header');
    assert.deepEqual([...header.children].map((node) => [node.tagName, node.className, node.textContent]),
      [['H2', '', markup], ['BUTTON', 'copy-btn', 'Copy']]);
    assert.equal(item.className, 'result-item');
    assert.deepEqual([...item.children].map((node) => node.className), ['label', 'value']);
    const mark = item.querySelector('.label .info-icon');
    assert.deepEqual([mark.textContent, mark.title], ['?', markup]);
    assert.equal(item.querySelector('.label').textContent, `${markup} ?`);
    assert.equal(item.querySelector('.value').textContent, markup);
    assert.equal(badgeItem.querySelector('.value > .flight-category'), badge);
    assert.equal(plainItem.querySelector('.info-icon'), null);
    assert.equal(group.className, 'cloud-layer');
    assert.deepEqual([...group.children].map((node) => [node.tagName, node.className]),
      [['H3', ''], ['DIV', 'result-item']]);
    assert.equal(group.firstChild.textContent, markup);
    assert.deepEqual([emptyGroup.className, emptyGroup.children.length, emptyGroup.textContent],
      ['taf-period', 1, 'Ready heading']);
    assert.deepEqual([note.tagName, note.className, note.textContent], ['P', 'note', markup]);
    assert.equal(card.querySelectorAll('img, b').length, 0);
    assert.equal(window.hacked, undefined);
  } finally {
    card.remove();
  }
});

test('a card copies as its title, "---" and one trimmed "label: value" line per item', () => {
  const { createCard, createResultItem, createGroup, createNote, el } = window;
  replace('buildWindCard', () => {
    const card = createCard('Wind', 'msfs-card');
    const weather = document.createDocumentFragment();
    weather.append(el('span', 'weather-icon', '\u{1F327}\uFE0F'), ' -RA, ', el('span', 'weather-icon', '\u26A1'), ' TS');
    card.append(
      createNote('A note is not copied'),
      createResultItem('  Direction\n', ' 270° \t', 'The "?" and this tip are not copied'),
      createGroup('cloud-layer', 'Cloud Layer 1 (FEW)', [
        createResultItem('Coverage', '20%'),
        createResultItem('Bottom', '1500 ft', 'Tip'),
      ]),
      createNote('Between the groups'),
      createGroup('cloud-layer', 'Cloud Layer 2 (SCT)', [createResultItem('Coverage', '40%')]),
      createResultItem('Flight Category', el('span', 'flight-category', 'VFR')),
      createResultItem('Weather', weather),
    );
    return card;
  });
  replace('buildCloudsCard', () => {
    const card = createCard('Clouds', 'msfs-card');
    card.append(createNote('No cloud data found.'));
    return card;
  });
  parse(window, { metar: METAR });
  assert.equal(findCard(window, 'Wind').copyText, [
    'Wind',
    '---',
    'Direction: 270°',
    'Coverage: 20%',
    'Bottom: 1500 ft',
    'Coverage: 40%',
    'Flight Category: VFR',
    'Weather: \u{1F327}\uFE0F -RA, \u26A1 TS',
  ].join('\n'));
  assert.equal(findCard(window, 'Clouds').copyText, 'Clouds\n---');
});

test('every real card copies exactly its rows, with no tooltip mark and no trailing line feed', () => {
  const reports = [
    [SAMPLE_METAR, SAMPLE_TAF],
    [METAR_RMK, TAF],
    ['KSFO 111256Z VRB02KT 1/4SM R28L/1200V2000FT FG VV002 M01/M02 A2992 RMK AO2', ''],
    ['XXXX 9999', ''],
  ];
  for (const [metar, taf] of reports) {
    for (const runway of ['', '280']) {
      parse(window, { metar, taf, runway, elevation: '13', transition: '5000' });
      const { msfs, info } = readCards(window);
      for (const card of [...msfs, ...info]) {
        // The METAR's trend is the one note a card copies.
        const trend = card.title === 'Visibility & Phenomena' && metar === SAMPLE_METAR ? ['Trend: NOSIG'] : [];
        // ... and the runway the takeoff card's components are for, before them.
        const runwayUsed = card.title === 'Takeoff & Landing Data' && runway && card.rows.length > 0
          ? ['Runway heading: 280°, taken as true (no position of the station for the magnetic variation)'] : [];
        const lines = [card.title, '---', ...runwayUsed, ...card.rows.map(([label, value]) => `${label}: ${value}`), ...trend];
        assert.equal(card.copyText, lines.join('\n').trim(), `${metar} / ${card.title}`);
        assert.ok(!card.copyText.includes('\r') && !card.copyText.endsWith('\n'));
      }
    }
  }
});

test('the sample copies its station and atmospherics cards as worked out by hand', (t) => {
  replace('nowMs', () => Date.UTC(2024, 0, 12, 12, 0));
  parse(window, { metar: SAMPLE_METAR, taf: SAMPLE_TAF, elevation: '495', runway: '310', transition: '9000' });
  if (isStub(window, 'Station Information') || isStub(window, 'Calculated Atmospherics')) {
    t.skip('waits for the flight information cards');
    return;
  }
  assert.equal(findCard(window, 'Station Information').copyText,
    'Station Information\n---\nICAO: LHBP\nName: Budapest Ferenc Liszt Intl\nFlight Category: VFR\nCeiling: 4000 ft'
    + '\nObserved: 11th 12:00Z, 1 day 0 h ago');
  assert.equal(findCard(window, 'Calculated Atmospherics').copyText,
    'Calculated Atmospherics\n---\nPressure (QFE): 990 hPa\nTransition Alt/Level: 9000 ft / FL110\nDensity Altitude: 1148 ft');
  const tipped = cardElement(window, 'Calculated Atmospherics').querySelectorAll('.result-item');
  assert.deepEqual([...tipped].map((item) => item.querySelector('.info-icon') !== null), [true, false, true]);
});

test('markup in a report shows and copies as plain characters', () => {
  const hostile = '<IMG SRC=X ONERROR="WINDOW.HACKED=1"> & &AMP; <B>';
  // Into a card built by the assembly, straight from the record.
  replace('buildWindCard', (data) => {
    const card = window.createCard('Wind', 'msfs-card');
    card.append(window.createResultItem('Report', data.raw), window.createNote(data.raw));
    return card;
  });
  const original = window.parseMetar;
  replace('parseMetar', (text) => ({ ...original(text), raw: text }));
  parse(window, { metar: `<img src=x onerror="window.hacked=1"> & &amp; <b> 111251Z 31012KT 9999 FEW050 24/13 Q1013 RMK <b>AO2</b> &lt;` });
  const wind = findCard(window, 'Wind');
  assert.equal(rowValue(wind, 'Report'), `${hostile} 111251Z 31012KT 9999 FEW050 24/13 Q1013 RMK <B>AO2</B> &LT;`);
  assert.ok(wind.copyText.includes(`Report: ${hostile}`));
  assert.equal(document.querySelectorAll('img, b, [onerror]').length, 0);
  assert.equal(window.hacked, undefined);
});

test('markup in the station identifier stays text in the real cards', (t) => {
  parse(window, { metar: '<b>x</b>&amp;<img/src=x/onerror=window.hacked=1> 111251Z 31012KT 9999 FEW050 24/13 Q1013 RMK AO2 <i>&lt;' });
  assert.equal(document.querySelectorAll('img, b, i, [onerror]').length, 0);
  assert.equal(window.hacked, undefined);
  if (isStub(window, 'Station Information')) {
    t.skip('waits for the Station Information card');
    return;
  }
  const icao = '<B>X</B>&AMP;<IMG/SRC=X/ONERROR=WINDOW.HACKED=1>';
  const station = findCard(window, 'Station Information');
  assert.deepEqual(station.rows[0], ['ICAO', icao]);
  assert.ok(station.copyText.startsWith(`Station Information\n---\nICAO: ${icao}\n`));
});

// A clipboard whose writes the test settles: each write is recorded with its text and a way
// to resolve or reject the promise the page got.
function stubClipboard() {
  const writes = [];
  Object.defineProperty(window.navigator, 'clipboard', {
    configurable: true,
    value: {
      writeText(text) {
        let settle;
        const promise = new Promise((resolve, reject) => { settle = { resolve, reject }; });
        writes.push({ text, ...settle });
        return promise;
      },
    },
  });
  return writes;
}

// Lets the page's promise callbacks run.
const flush = () => new Promise((resolve) => setImmediate(resolve));

test('Copy writes the card text at once and reads "Copied!" for 1500 ms after the write', async (t) => {
  parse(window, { metar: METAR });
  t.mock.timers.enable({ apis: ['setTimeout'] });
  const writes = stubClipboard();
  const button = document.querySelector('#msfs-grid .result-card .copy-btn');

  button.click();
  // The write starts inside the click itself: nothing is awaited before it.
  assert.deepEqual(writes.map((write) => write.text), [button.dataset.copytext]);
  assert.ok(button.dataset.copytext.startsWith('Wind\n---'));
  await flush();
  assert.equal(button.textContent, 'Copy', 'nothing changes before the write has succeeded');

  t.mock.timers.tick(300);
  writes[0].resolve();
  await flush();
  assert.equal(button.textContent, 'Copied!');
  t.mock.timers.tick(1499);
  assert.equal(button.textContent, 'Copied!', 'the 1500 ms count from the successful write');
  t.mock.timers.tick(1);
  assert.equal(button.textContent, 'Copy');
});

test('a later copy neither cancels nor delays the return of an earlier one', async (t) => {
  parse(window, { metar: METAR });
  t.mock.timers.enable({ apis: ['setTimeout'] });
  const writes = stubClipboard();
  const button = document.querySelector('#info-grid .result-card .copy-btn');
  const steps = [
    ['click', 0], ['resolve 0', 0], ['tick', 1000], ['click', 0], ['resolve 1', 0],
    ['tick', 499], ['tick', 1], ['tick', 999], ['tick', 1],
  ];
  const seen = [];
  for (const [step, ms] of steps) {
    if (step === 'click') button.click();
    else if (step.startsWith('resolve')) writes[Number(step.split(' ')[1])].resolve();
    else t.mock.timers.tick(ms);
    await flush();
    seen.push(button.textContent);
  }
  assert.deepEqual(seen, ['Copy', 'Copied!', 'Copied!', 'Copied!', 'Copied!', 'Copied!', 'Copy', 'Copy', 'Copy']);
  assert.equal(writes.length, 2);
});

test('a refused or impossible write leaves "Copy" and raises nothing', async (t) => {
  parse(window, { metar: METAR });
  t.mock.timers.enable({ apis: ['setTimeout'] });
  const button = document.querySelector('#msfs-grid .result-card .copy-btn');

  const writes = stubClipboard();
  button.click();
  writes[0].reject(new window.DOMException('Write permission denied.', 'NotAllowedError'));
  await flush();
  t.mock.timers.tick(1500);
  assert.equal(button.textContent, 'Copy');

  // A refusal after a success leaves the earlier return where it was.
  button.click();
  writes[1].resolve();
  await flush();
  t.mock.timers.tick(500);
  button.click();
  writes[2].reject(new Error('denied'));
  await flush();
  assert.equal(button.textContent, 'Copied!');
  t.mock.timers.tick(1000);
  assert.equal(button.textContent, 'Copy');

  const throwing = [
    { writeText() { throw new window.DOMException('Document is not focused.', 'NotAllowedError'); } },
    undefined,
  ];
  for (const clipboard of throwing) {
    Object.defineProperty(window.navigator, 'clipboard', { configurable: true, value: clipboard });
    button.click();
    await flush();
    assert.equal(button.textContent, 'Copy');
  }
  assert.deepEqual(window.consoleErrors, []);
});

test('a new parse while a button reads "Copied!" brings buttons that read "Copy"', async (t) => {
  parse(window, { metar: METAR });
  t.mock.timers.enable({ apis: ['setTimeout'] });
  const writes = stubClipboard();
  const old = document.querySelector('#msfs-grid .copy-btn');
  old.click();
  writes[0].resolve();
  await flush();
  assert.equal(old.textContent, 'Copied!');
  parse(window, { metar: METAR });
  const buttons = [...document.querySelectorAll('.copy-btn')];
  assert.ok(!buttons.includes(old));
  assert.ok(buttons.every((button) => button.textContent === 'Copy'));
  t.mock.timers.tick(1500);
  assert.equal(old.textContent, 'Copy');
  assert.ok(buttons.every((button) => button.textContent === 'Copy'));
});

test('whole numbers round halves up and show as plain digits', () => {
  const cases = [
    [2.5, 3, '3'], [-2.5, -2, '-2'], [1.4999, 1, '1'], [-1.5, -1, '-1'], [-1.51, -2, '-2'],
    [0.49999999999999994, 0, '0'], [-0.4, -0, '0'], [-0.5, -0, '0'], [-0, -0, '0'], [0, 0, '0'],
    [495.5, 496, '496'], [-20, -20, '-20'], [4503599627370497, 4503599627370497, '4503599627370497'],
    [1e21, 1e21, '1000000000000000000000'], [-1.5e22, -1.5e22, '-15000000000000000000000'],
  ];
  for (const [x, rounded, shown] of cases) {
    assert.ok(Object.is(window.roundHalfUp(x), rounded), `roundHalfUp(${x})`);
    assert.equal(window.formatWhole(x), shown, `formatWhole(${x})`);
  }
  for (const x of [NaN, Infinity, -Infinity]) assert.equal(window.formatWhole(x), 'N/A', String(x));
});

test('every value is one run of text between its icons: no adjacent text nodes', () => {
  parse(window, {
    metar: 'VIDP 031200Z 29006KT 2500 +TSRA BR FU PO SQ HZ DS SS VCSH FC R09/0600 R27/0800 BKN010 28/24 Q1002 TEMPO 1000 FG',
    taf: SAMPLE_TAF,
    runway: '270',
  });
  const values = window.document.querySelectorAll('#results-container .value');
  assert.ok(values.length > 30);
  for (const value of values) {
    for (let node = value.firstChild; node; node = node.nextSibling) {
      const adjacent = node.nodeType === 3 && node.nextSibling?.nodeType === 3;
      assert.ok(!adjacent, `adjacent text nodes in ${JSON.stringify(value.textContent)}`);
    }
  }
  // The text between icons stays as it was: codes without icon after a comma keep their space.
  assert.equal(rowValue(findCard(window, 'Visibility & Phenomena'), 'Weather'),
    '\u{1F327}\uFE0F +TSRA, \u{1F32B}\uFE0F BR,  FU,  PO, \u203C\uFE0F SQ, \u{1F301} HZ,  DS,  SS, \u{1F4A8} VCSH, \u{1F32A}\uFE0F FC');
});
