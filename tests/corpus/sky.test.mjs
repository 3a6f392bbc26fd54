// Over the whole corpus: the ceiling is unlimited only where the observation reports its sky
// (a layer, a vertical visibility, a no-cloud word or CAVOK), and a flight category worked out
// without the sky or the visibility says which was missing.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadDecoders } from '../decoders.mjs';
import { NO_CORPUS, asParse, fixtureDir, hasCorpus, readMetars, splitMetar } from './corpus.mjs';

const { parseMetar, ceilingUnknown } = loadDecoders();
const metars = hasCorpus ? readMetars() : readMetars(fixtureDir);
// A whole token that reports the sky, and anything in a token that might.
const SKY_GROUP = /^(?:(?:FEW|SCT|BKN|OVC)\d{3}(?:CB|TCU|\/\/\/)?|VV\d{3}|SKC|CLR|NSC|NCD|CAVOK)$/;
// A few or scattered layer without its base ("FEW///TCU") still reports no ceiling.
const SKY_PART = /FEW|SCT|BKN|OVC|VV\d{3}|SKC|CLR|NSC|NCD|CAVOK/;

test(`no ceiling is unlimited without a sky group${hasCorpus ? '' : ` (${NO_CORPUS})`}`, () => {
  const unlimitedWithoutSky = [];
  const skyMissed = [];
  let unlimited = 0;
  let notReported = 0;
  for (const metar of metars) {
    const data = parseMetar(asParse(metar));
    if (!data.observed) continue;
    const { observation } = splitMetar(metar);
    // What the Station card shows as "Unlimited".
    if (data.ceiling === Infinity && !ceilingUnknown(data)) {
      unlimited += 1;
      if (!observation.some((token) => SKY_PART.test(token))) unlimitedWithoutSky.push(metar);
    }
    // A garbled temperature ("23/4") can still swallow the word before it, so only count them.
    if (!data.skyReported && observation.some((token) => SKY_GROUP.test(token))) skyMissed.push(metar);
    if (ceilingUnknown(data)) {
      notReported += 1;
      // Without a ceiling only a visibility that gives MVFR or worse sets a category.
      if (data.flight_category !== 'N/A' && !data.cavok) assert.equal(data.categoryMissing, 'sky', metar);
    }
  }
  assert.deepEqual(unlimitedWithoutSky.slice(0, 5), []);
  assert.ok(skyMissed.length < 50, `${skyMissed.length} sky groups not read: ${skyMissed.slice(0, 3).join('; ')}`);
  assert.ok(unlimited > 0 && (!hasCorpus || notReported > 0));
});
