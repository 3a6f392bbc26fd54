// A thunderstorm with its intensity and no precipitation ("-TS", "+TS") is weather: it is
// listed with the lightning icon and gives lightning, in a METAR and in a TAF piece.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { usePage, parse, findCard } from './load-page.mjs';

const { window } = await usePage();

const row = (card, label) => card.rows.find(([name]) => name === label)?.[1];

test('-TS and +TS in a METAR: weather, lightning, nothing left undecoded', () => {
  const cases = [
    ['DAAY 141500Z 26018KT 6000 -TS FEW026CB BKN100 22/08 Q1019 RERA', '-TS'],
    ['LFPG 111200Z 27015KT 3000 +TS BKN020CB 18/14 Q1008', '+TS'],
  ];
  for (const [metar, code] of cases) {
    const record = window.parseMetar(metar);
    assert.deepEqual([[...record.weather], record.lightning, record.precipitation], [[code], 50, 0], metar);
    assert.ok(!record.undecoded.includes(code), metar);
    parse(window, { metar });
    const card = findCard(window, 'Visibility & Phenomena');
    assert.equal(row(card, 'Weather'), `\u26A1 ${code}`, metar);
    assert.equal(row(card, 'Lightning'), '50%', metar);
  }
});

test('-TS and +TS in a TAF piece are its weather', () => {
  const periods = window.parseTaf('TAF DAAY 141100Z 1412/1512 26015KT 9999 FEW030 TEMPO 1414/1418 -TS FEW030CB BECMG 1418/1420 +TS');
  assert.deepEqual(Array.from(periods, (period) => period.weather), ['N/A', '-TS', '+TS']);
});
