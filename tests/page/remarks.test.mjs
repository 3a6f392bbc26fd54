// The remarks decoder inside parseMetar, and the "Decoded Remarks (RMK)" card as the page
// builds it on Parse.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { usePage, parse, findCard, readCards } from './load-page.mjs';
import { rowValue } from '../cards.mjs';

const TITLE = 'Decoded Remarks (RMK)';
const OBSERVATION = 'KJFK 111251Z 31012G20KT 10SM FEW050 24/13 A3002';

const { window } = await usePage();

// The decoded remarks fields (without `raw`) of a report whose remarks are `remarks`.
function decodeRemarks(remarks) {
  const { raw, ...fields } = JSON.parse(JSON.stringify(window.parseMetar(`${OBSERVATION} RMK ${remarks}`).remarks));
  assert.equal(raw, remarks);
  return fields;
}

function remarksCard(metar) {
  parse(window, { metar });
  return findCard(window, TITLE);
}

test('remarks groups decode to display-ready texts', () => {
  const cases = [
    ['AO2 SLP166 T02440128', {
      station_type: 'Automated (with precip sensor)', slp: '1016.6', precise_temp: '24.4', precise_dew: '12.8',
    }],
    ['AO2 PK WND 28045/1535 SLP982 P0012 T10521083', {
      station_type: 'Automated (with precip sensor)', slp: '998.2', peak_wind: '280° @ 45kt at 15:35z',
      precip_amt: '0.12 in', precise_temp: '-5.2', precise_dew: '-8.3',
    }],
    // The sea-level pressure's tens, units and tenths: 500 and above are in the 900s.
    ['SLP500', { slp: '950.0' }],
    ['SLP499', { slp: '1049.9' }],
    ['SLP000', { slp: '1000.0' }],
    ['SLP999', { slp: '999.9' }],
    ['SLPNO', { undecoded: 'SLPNO' }],
    ['T01830139', { precise_temp: '18.3', precise_dew: '13.9' }],
    ['T10001000', { precise_temp: '0.0', precise_dew: '0.0' }],
    ['T00051001', { precise_temp: '0.5', precise_dew: '-0.1' }],
    ['T0183', { undecoded: 'T0183' }],
    ['AO1', { station_type: 'Automated (no precip sensor)' }],
    ['AO1 AO2', { station_type: 'Automated (with precip sensor)' }],
    ['AO2A', { station_type: 'Automated (with precip sensor)' }],
    ['PK WND 280105/1535', { peak_wind: '280° @ 105kt at 15:35z' }],
    ['PK WND 00905/0005', { peak_wind: '009° @ 05kt at 00:05z' }],
    // The minute alone: the peak came in the observation's hour (111251Z).
    ['PK WND 28045/35', { peak_wind: '280° @ 45kt at 12:35z' }],
    ['P0000', { precip_amt: '0.00 in' }],
    ['P1234', { precip_amt: '12.34 in' }],
    ['QBB180', { undecoded: 'QBB180' }],
    ['AO2 RMK SLP132', { station_type: 'Automated (with precip sensor)', slp: '1013.2' }],
  ];
  for (const [remarks, want] of cases) {
    assert.deepEqual(decodeRemarks(remarks), want, remarks);
  }
});

test('the card shows the recognised groups in a fixed order and copies them', () => {
  const cases = [
    ['AO2 SLP166 T02440128', [
      ['Station Type', 'Automated (with precip sensor)'],
      ['Sea Level Pressure', '1016.6 hPa'],
      ['Precise Temp.', '24.4°C'],
      ['Precise Dew Point', '12.8°C'],
    ]],
    // Order in the report does not matter; the card's order does.
    ['T10521083 P0012 SLP982 PK WND 28045/1535 AO2', [
      ['Station Type', 'Automated (with precip sensor)'],
      ['Sea Level Pressure', '998.2 hPa'],
      ['Peak Wind', '280° @ 45kt at 15:35z'],
      ['Precipitation Amt.', '0.12 in'],
      ['Precise Temp.', '-5.2°C'],
      ['Precise Dew Point', '-8.3°C'],
    ]],
    ['AO2 RMK SLP132', [
      ['Station Type', 'Automated (with precip sensor)'],
      ['Sea Level Pressure', '1013.2 hPa'],
    ]],
    ['SLPNO T0183 PK WND 28045/35', [['Peak Wind', '280° @ 45kt at 12:35z'], ['Other Remarks', 'SLPNO T0183']]],
    ['QBB180', [['Other Remarks', 'QBB180']]],
  ];
  for (const [remarks, rows] of cases) {
    const card = remarksCard(`${OBSERVATION} RMK ${remarks}`);
    assert.ok(card, remarks);
    assert.equal(card.kind, 'info-card');
    assert.deepEqual(card.rows, rows, remarks);
    const copyLines = [TITLE, '---', ...rows.map(([label, value]) => `${label}: ${value}`)];
    assert.equal(card.copyText, copyLines.join('\n'), remarks);
  }
});

test('the card exists only when the report has remarks, after Calculated Atmospherics', () => {
  parse(window, { metar: `${OBSERVATION} RMK AO2` });
  const titles = readCards(window).info.map((card) => card.title);
  assert.equal(titles[titles.indexOf(TITLE) - 1], 'Calculated Atmospherics');

  for (const metar of [OBSERVATION, `${OBSERVATION} RMK`]) {
    parse(window, { metar });
    assert.equal(window.document.getElementById('info-section').hidden, false, metar);
    assert.equal(findCard(window, TITLE), undefined, metar);
  }
});

describe('real remarks: the words no search decodes are shown after the rest, in order, and copied', () => {
  // [report, rows]
  const cases = [
    ['KHEY 272218Z AUTO 00000KT 4SM RA BR FEW003 SCT008 BKN013 OVC020 14/14 A3003 RMK AO2 RAE06RAB09 CIG 006V013 SLP171', [
      ['Station Type', 'Automated (with precip sensor)'],
      ['Sea Level Pressure', '1017.1 hPa'],
      ['Other Remarks', 'RAE06RAB09 CIG 006V013'],
    ]],
    // A card that decodes nothing still shows what was said.
    ['YSCB 180742Z 29015G25KT CAVOK 26/00 Q1006 NOSIG RMK USE TAF FOR ARRIVALS AFTER 0830Z',
      [['Other Remarks', 'USE TAF FOR ARRIVALS AFTER 0830Z']]],
    // The QFE of Russian remarks is decoded, not left over.
    ['UWOO 272223Z 15002MPS 0200 FZFG VV001 M03/M03 Q1025 NOSIG RMK QBB050 QFE758/1011',
      [['QFE', '1011 hPa (758 mmHg)'], ['Other Remarks', 'QBB050']]],
  ];
  for (const [metar, rows] of cases) {
    test(metar, () => {
      const card = remarksCard(metar);
      assert.deepEqual(card.rows, rows);
      assert.ok(card.copyText.endsWith(`\nOther Remarks: ${rowValue(card, 'Other Remarks')}`), card.copyText);
    });
  }
});
