// Runways and the airport table in the real page: the runway field read as pilots write it,
// the favoured runway for the wind, the Runways card, and the elevation and name the table
// brings, also to results already on screen when it arrives.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { usePage, parse, findCard, cardElement, bringAirportTable, SAMPLE_METAR } from './load-page.mjs';

const { window, document } = await usePage();
// The reports' dates, and so the magnetic variation, are fixed: 17 December 2026, 14:30 UTC.
window.nowMs = () => Date.UTC(2026, 11, 17, 14, 30);

const field = (id) => document.getElementById(id);
const notesOf = (title) => [...cardElement(window, title).querySelectorAll('.note')].map((note) => note.textContent);

// The Runways card's table as rows of cell texts (lines joined by " / "), and its marks.
function runwaysTable() {
  const card = cardElement(window, 'Runways');
  if (!card) return null;
  const cells = (row, tag) => [...row.querySelectorAll(tag)]
    .map((cell) => (cell.children.length ? [...cell.children].map((line) => line.textContent).join(' / ') : cell.textContent));
  const [head, ...rows] = card.querySelectorAll('tr');
  return {
    columns: cells(head, 'th'),
    rows: rows.map((row) => cells(row, 'td')),
    favoured: rows.filter((row) => row.classList.contains('favoured')).map((row) => row.querySelector('.runway-designator').textContent),
  };
}

describe('plain functions', () => {
  test('the runway field: designators, headings and what is neither', () => {
    const cases = [
      ['16', { kind: 'runway', designator: '16', number: 16 }],
      ['16L', { kind: 'runway', designator: '16L', number: 16 }],
      ['RWY 34R', { kind: 'runway', designator: '34R', number: 34 }],
      ['rwy34r', { kind: 'runway', designator: '34R', number: 34 }],
      ['09', { kind: 'runway', designator: '09', number: 9 }],
      ['9', { kind: 'runway', designator: '09', number: 9 }],
      [' 36 ', { kind: 'runway', designator: '36', number: 36 }],
      ['090', { kind: 'heading', degrees: 90 }],
      ['360', { kind: 'heading', degrees: 360 }],
      ['000', { kind: 'heading', degrees: 0 }],
      ['37', { kind: 'invalid', text: '37' }],
      ['0', { kind: 'invalid', text: '0' }],
      ['00', { kind: 'invalid', text: '00' }],
      ['16X', { kind: 'invalid', text: '16X' }],
      ['361', { kind: 'invalid', text: '361' }],
      ['270.5', { kind: 'invalid', text: '270.5' }],
      ['-90', { kind: 'invalid', text: '-90' }],
      ['', { kind: 'none' }],
      ['   ', { kind: 'none' }],
    ];
    for (const [text, want] of cases) {
      assert.deepEqual({ ...window.parseRunwayField(text) }, want, JSON.stringify(text));
    }
  });

  test('the favoured runway for a table of winds', () => {
    // Two parallels (16L/34R, 16R/34L) and a crossing runway (09/27), headings true.
    const ends = [['16L', 160], ['34R', 340], ['16R', 160], ['34L', 340], ['09', 90], ['27', 270]]
      .map(([designator, trueHeading]) => ({ designator, trueHeading }));
    const cases = [
      // [wind, favoured]
      [{ dir: 340, speed: 15 }, ['34R', '34L']], // straight down the parallels
      [{ dir: 300, speed: 15 }, ['27']], // headwind on 27 and on 34: 27 has the least crosswind
      [{ dir: 250, speed: 12 }, ['27']],
      [{ dir: 180, speed: 10 }, ['16L', '16R']], // 09/27 and 16/34 cross at 90: the crosswind decides
      [{ dir: 125, speed: 20 }, ['16L', '16R', '09']], // halfway between: a tie in whole knots
      [{ dir: 160, speed: 5 }, ['16L', '16R']], // 5 kt is enough
      [{ dir: 160, speed: 4 }, []], // under 5 kt: none
      [{ dir: 160, speed: 0 }, []], // calm
      [{ dir: 0, speed: 8, variable: true }, []], // VRB
      [{ dir: null, speed: 10 }, []], // no direction
    ];
    for (const [wind, want] of cases) {
      assert.deepEqual([...window.favouredRunwayEnds(ends, wind)], want, JSON.stringify(wind));
    }
    // A wind square across the only runway: no end has a headwind, both have the same crosswind.
    const single = [{ designator: '18', trueHeading: 180 }, { designator: '36', trueHeading: 0 }];
    assert.deepEqual([...window.favouredRunwayEnds(single, { dir: 270, speed: 20 })], ['18', '36']);
    // Only a tailwind end besides a crosswind one: the crosswind one, which has no tail.
    const tailOrCross = [{ designator: '09', trueHeading: 90 }, { designator: '18', trueHeading: 180 }];
    assert.deepEqual([...window.favouredRunwayEnds(tailOrCross, { dir: 260, speed: 10 })], ['18']);
    // An end without any heading takes no part.
    assert.deepEqual([...window.favouredRunwayEnds([{ designator: 'H1', trueHeading: null }], { dir: 90, speed: 10 })], []);
  });
});

describe('before the airport table', () => {
  test('the runway typed is taken as true, an unknown name is N/A, a missing elevation noted', () => {
    parse(window, { metar: 'KSEA 171353Z 24011KT 10SM FEW040 08/03 A3001', runway: '16', elevation: '' });
    assert.deepEqual(findCard(window, 'Takeoff & Landing Data').rows, [
      ['Crosswind Comp.', '11 kt from the right'], ['Headwind Comp.', '2 kt']]);
    assert.deepEqual(notesOf('Takeoff & Landing Data'),
      ['Runway 16: 160°, taken as true (no position of the station for the magnetic variation)']);
    assert.equal(findCard(window, 'Station Information').rows[1][1], 'N/A');
    assert.equal(findCard(window, 'Runways'), undefined);
    assert.deepEqual(notesOf('Calculated Atmospherics'), ['Airport elevation unknown: 0 ft was taken.']);
  });
});

describe('with the airport table', () => {
  test('results on screen when it arrives are completed: name, place, elevation, runway, Runways card', () => {
    parse(window, { metar: SAMPLE_METAR, elevation: '', runway: '310', transition: '9000' });
    assert.equal(field('airportElevation').value, '', 'nothing known yet');
    bringAirportTable(window);
    assert.equal(window.airportTableLoaded(), true);
    const station = findCard(window, 'Station Information');
    // The sixteen names the page always had stay as they were.
    assert.deepEqual(station.rows.slice(0, 3), [['ICAO', 'LHBP'], ['Name', 'Budapest Ferenc Liszt Intl'], ['Place', 'Budapest, Hungary']]);
    assert.equal(field('airportElevation').value, '495');
    assert.equal(field('elevationSource').textContent, 'from the airport table');
    assert.equal(field('elevationSource').hidden, false);
    // 310 magnetic is 316 true at Budapest (variation about 5.8° east).
    assert.deepEqual(notesOf('Takeoff & Landing Data'), ['Runway heading: 310° magnetic, 316° true']);
    assert.deepEqual(findCard(window, 'Takeoff & Landing Data').rows.slice(0, 2), [
      ['Crosswind Comp.', '11 kt from the left'], ['Headwind Comp.', '10 kt']]);
    assert.deepEqual(runwaysTable().rows.map((row) => row[0]), ['13L', '31R / Favoured', '13R', '31L / Favoured']);
    const infoTitles = [...document.querySelectorAll('#info-grid > .result-card h2')].map((h) => h.textContent);
    assert.deepEqual(infoTitles.slice(0, 4), ['Station Information', 'Takeoff & Landing Data', 'Runways', 'Calculated Atmospherics']);
  });

  test('KDEN pasted: elevation filled, six runways with components, the favoured ones, copied as shown', () => {
    parse(window, { metar: 'KDEN 171353Z 22010G18KT 10SM FEW080 M02/M12 A3012', elevation: '', runway: '', transition: '18000' });
    assert.equal(field('airportElevation').value, '5431');
    const station = findCard(window, 'Station Information');
    assert.deepEqual(station.rows.slice(1, 3), [['Name', 'Denver International Airport'], ['Place', 'Denver, United States']]);
    const table = runwaysTable();
    assert.deepEqual(table.columns, ['Runway', 'Heading', 'Length', 'Surface', 'Wind', 'Gust', 'Use']);
    assert.equal(table.rows.length, 12);
    // Four parallels (180.5° true) take the wind 39.5° off the nose: the least crosswind of
    // the ends with a headwind (25 and 26, 50.5° off, have more).
    assert.deepEqual(table.favoured, ['16L', '16R', '17L', '17R']);
    assert.deepEqual(table.rows.find((row) => row[0].startsWith('16R')), ['16R / Favoured', '173° magnetic / 181° true',
      '16000 ft / 4877 m', 'concrete', 'Headwind 8 kt / Crosswind 6 kt from the right',
      'Headwind 14 kt / Crosswind 11 kt from the right', 'Use']);
    assert.deepEqual(table.rows.find((row) => row[0] === '25'), ['25', '263° magnetic / 271° true', '12000 ft / 3658 m',
      'concrete', 'Headwind 6 kt / Crosswind 8 kt from the left', 'Headwind 11 kt / Crosswind 14 kt from the left', 'Use']);
    const runways = findCard(window, 'Runways');
    assert.deepEqual(runways.rows, [['Favoured', '16L, 16R, 17L and 17R']]);
    const lines = runways.copyText.split('\n');
    assert.deepEqual(lines.slice(0, 3), ['Runways', '---', 'Favoured: 16L, 16R, 17L and 17R']);
    assert.equal(lines.length, 3 + 12);
    assert.ok(lines.includes('16R (favoured): 173° magnetic, 181° true; 16000 ft (4877 m), concrete; '
      + 'Headwind 8 kt, Crosswind 6 kt from the right; gust: Headwind 14 kt, Crosswind 11 kt from the right'), lines.join('\n'));
    for (const button of cardElement(window, 'Runways').querySelectorAll('.use-runway')) {
      assert.match(button.getAttribute('aria-label'), /^Use runway \d\d[LCR]?$/);
    }
  });

  test('Use puts the end in the runway field; the takeoff card and the preset follow', () => {
    parse(window, { metar: 'KDEN 171353Z 22010KT 10SM FEW080 M02/M12 A3012', elevation: '', runway: '', transition: '18000' });
    const use34L = cardElement(window, 'Runways').querySelector('.use-runway[data-runway="34L"]');
    use34L.focus();
    use34L.click();
    assert.equal(field('runwayHeading').value, '34L');
    assert.deepEqual(notesOf('Takeoff & Landing Data'), ['Runway 34L: 353° magnetic, 001° true']);
    assert.deepEqual(findCard(window, 'Takeoff & Landing Data').rows, [
      ['Crosswind Comp.', '6 kt from the left'], ['Tailwind Comp.', '8 kt']]);
    assert.equal(document.activeElement.dataset.runway, '34L', 'the keyboard stays on the end it used');
    assert.match(field('announcer').textContent, /^Runway 34L is in the runway field/);
    assert.equal(window.eval('shownPreset').wind.angleDeg, 220);
  });

  test('the runway field by designator: an end of the table takes its heading, others their number', () => {
    const takeoff = (runway) => {
      parse(window, { metar: 'KSEA 171353Z 24011KT 10SM FEW040 08/03 A3001', runway, elevation: '', transition: '18000' });
      return [notesOf('Takeoff & Landing Data')[0], findCard(window, 'Takeoff & Landing Data').rows];
    };
    // The table's 16L is 180° true; 16 is no end of KSEA: 160 magnetic, 15° east there.
    assert.deepEqual(takeoff('16L'), ['Runway 16L: 165° magnetic, 180° true',
      [['Crosswind Comp.', '10 kt from the right'], ['Headwind Comp.', '6 kt']]]);
    assert.deepEqual(takeoff('16'), ['Runway 16: 160° magnetic, 175° true',
      [['Crosswind Comp.', '10 kt from the right'], ['Headwind Comp.', '5 kt']]]);
    assert.deepEqual(takeoff('160'), ['Runway heading: 160° magnetic, 175° true',
      [['Crosswind Comp.', '10 kt from the right'], ['Headwind Comp.', '5 kt']]]);
    assert.equal(takeoff('37')[0], 'Runway "37" is neither a runway (01 to 36, with L, C or R) nor a heading (three digits, 000 to 360).');
  });

  test('a typed elevation stays, with a note when it is far from the airport\'s', () => {
    const metar = 'KDEN 171353Z 22010KT 10SM FEW080 M02/M12 A3012';
    field('airportElevation').value = '5000';
    field('airportElevation').dispatchEvent(new window.Event('input', { bubbles: true }));
    parse(window, { metar, elevation: '5000', transition: '18000' });
    assert.equal(field('airportElevation').value, '5000');
    assert.equal(field('elevationSource').hidden, true);
    assert.deepEqual(notesOf('Calculated Atmospherics'), ["Airport elevation 5000 ft differs from the airport table's 5431 ft by 431 ft."]);
    parse(window, { metar, elevation: '5400', transition: '18000' });
    assert.deepEqual(notesOf('Calculated Atmospherics'), []);
  });

  test('an unknown code says so; a fetched one fills from the service what the table lacks', async () => {
    parse(window, { metar: 'ZZZZ 171353Z 22010KT 9999 10/05 Q1013', elevation: '' });
    assert.equal(findCard(window, 'Station Information').rows[1][1], 'Not in the airport table');
    assert.deepEqual(notesOf('Calculated Atmospherics'), ['Airport elevation unknown: 0 ft was taken.']);

    const calls = [];
    window.__nimbra = { invoke: (command, args) => new Promise((resolve) => calls.push({ args, resolve })) };
    field('metarInput').value = 'K0CO';
    field('parseButton').click();
    calls[0].resolve({ station: 'K0CO', metar: 'K0CO 171355Z AUTO 27025G38KT 1 1/4SM -SN BKN010 M12/M14 A3002',
      taf: null, name: 'Berthoud Pass, CO, US', lat: 39.8, lon: -105.78, elevationFt: 11312 });
    await new Promise((resolve) => setTimeout(resolve, 0));
    assert.equal(field('airportElevation').value, '11312');
    assert.equal(field('elevationSource').textContent, 'from the weather service');
    assert.equal(findCard(window, 'Station Information').rows[1][1], 'Berthoud Pass, CO, US');
    assert.equal(findCard(window, 'Runways'), undefined);
    // The service's position gives the variation.
    field('runwayHeading').value = '27';
    field('parseButton').click();
    assert.deepEqual(notesOf('Takeoff & Landing Data'), ['Runway 27: 270° magnetic, 278° true']);
    delete window.__nimbra;
  });
});
