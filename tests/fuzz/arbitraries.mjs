// Random report texts for the fuzz tests: soups of groups in the shapes real reports use,
// the hand-written reports of tests/corpus/fixture damaged the way pasting and typing damage
// them, and very long texts. The seeds are the repository's own, so a run is the same with
// or without the shared corpus beside it.
// Every property runs from a fixed seed (FUZZ_SEED overrides it), so a run is repeatable and
// a failure prints the seed and the shrunk counterexample to replay. FUZZ_SCALE multiplies
// every property's number of runs, for a longer hunt by hand.
import fc from 'fast-check';
import { fixtureDir, readMetars, readTafs } from '../corpus/corpus.mjs';

export const SEED = Number(process.env.FUZZ_SEED ?? 20240111);
const SCALE = Number(process.env.FUZZ_SCALE ?? 1);

// fc.assert with the fixed seed; `numRuns` keeps each property's cost bounded.
export function check(property, numRuns) {
  fc.assert(property, { seed: SEED, numRuns: Math.max(1, Math.round(numRuns * SCALE)), endOnFailure: true });
}

const shape = (regex) => fc.stringMatching(regex);

// Groups of a METAR (and of its remarks and trend), each with random digits.
const metarGroup = fc.oneof(
  shape(/^[A-Z]{4}$/),
  fc.constantFrom('METAR', 'SPECI', 'COR', 'AUTO', 'NIL', 'CAVOK', 'NOSIG', 'BECMG', 'TEMPO', 'RMK', 'NSC',
    'SKC', 'CLR', 'NCD', 'NSW', 'WS', 'ALL', 'RWY', '////', '//////', '=', 'AO1', 'AO2', 'PK', 'WND', 'SLPNO'),
  shape(/^\d{6}Z$/),
  shape(/^(\d{3}|VRB|\/\/\/)\d{2,3}(G\d{2,3})?(KT|MPS|KMH)$/),
  shape(/^\d{3}V\d{3}$/),
  shape(/^\d{4}(NDV|N|NE|E|SE|S|SW|W|NW)?$/),
  shape(/^(\d )?[MP]?\d{1,2}\/\d{1,2}SM$/),
  shape(/^[MP]?\d{1,3}SM$/),
  shape(/^R\d{2}[LRC]?\/[PM]?\d{4}(V[PM]?\d{4})?(FT)?[UDN]?$/),
  shape(/^R\d{2}[LRC]?\/(\d{6}|\/{4,6}|CLRD\d\d)$/),
  shape(/^[+-]?(VC|RE)?(MI|BC|PR|DR|BL|SH|TS|FZ)?(DZ|RA|SN|SG|IC|PL|GR|GS|UP|BR|FG|FU|VA|DU|SA|HZ|PO|SQ|FC|SS|DS){1,3}$/),
  shape(/^(FEW|SCT|BKN|OVC)(\d{3}|\/\/\/)(CB|TCU|\/\/\/)?$/),
  shape(/^VV(\d{3}|\/\/\/)$/),
  shape(/^M?\d{2}\/(M?\d{2})?$/),
  shape(/^[QA]\d{4}$/),
  shape(/^SLP\d{3}$/),
  shape(/^T[01]\d{3}[01]\d{3}$/),
  shape(/^PK WND \d{5,6}\/\d{2,4}$/),
  shape(/^[P67]\d{4}$/),
  shape(/^WS R\d{2}[LRC]?$/),
  shape(/^[0-9A-Z/+\-]{1,10}$/),
);

// Groups of a TAF.
const tafGroup = fc.oneof(
  fc.constantFrom('TAF', 'AMD', 'COR', 'RTD', 'NIL', 'CNL', 'BECMG', 'TEMPO', 'PROB30', 'PROB40', 'FM', 'NSW',
    'NSC', 'SKC', 'CAVOK', '9999', 'P6SM', '=', '|'),
  shape(/^[A-Z]{4}$/),
  shape(/^\d{6}Z$/),
  shape(/^\d{4}\/\d{2,4}$/),
  shape(/^FM\d{4,6}$/),
  shape(/^(BECMG|TEMPO) \d{4}\/\d{2,4}$/),
  shape(/^(\d{3}|VRB)\d{2,3}(G\d{2,3})?(KT|MPS)$/),
  shape(/^\d{4}$/),
  shape(/^(\d )?[MP]?\d{1,2}(\/\d)?SM$/),
  shape(/^[+-]?(VC)?(SH|TS|FZ|BL)?(DZ|RA|SN|GR|BR|FG|HZ|DU){1,2}$/),
  shape(/^(FEW|SCT|BKN|OVC)\d{3}(CB|TCU)?$/),
  shape(/^VV(\d{3}|\/\/\/)$/),
  shape(/^T[XN]M?\d{2}\/\d{4}Z$/),
  shape(/^[0-9A-Z/+\-|]{1,10}$/),
);

// What lies between groups when a report is pasted or typed.
const separator = fc.constantFrom(' ', ' ', ' ', '  ', '\t', '\n', '\r\n', '\n      ', '\u00a0', '\u2003', '');

// Stray characters: white space of every kind, letters whose upper case changes length or
// form, invisible characters, markup, quotes, a lone surrogate, a control character.
export const STRAY = [
  '\t', '\n', '\r', '\u000b', '\f', '\u00a0', '\u0085', '\u1680', '\u2003', '\u2028', '\u3000', '\ufeff',
  '\u200b', '\u0000', '\u0301', '\ud800', 'é', 'ß', 'ﬁ', 'ŉ', 'İ', 'ı', 'ſ', 'Ω', 'Я', '中', '🌧️',
  '<', '>', '&', '"', "'", '<b>', '</div>', '&amp;', '&lt;b&gt;', '<img src=x onerror=alert(1)>',
  '<script>alert(1)</script>', '<svg onload=alert(1)>', '"><p class="result-card">', "' onmouseover='x",
  'NaN', 'null', 'undefined', 'Infinity', '[object Object]', '__proto__', 'constructor',
];
const stray = fc.oneof(fc.constantFrom(...STRAY), fc.string({ maxLength: 4 }), fc.fullUnicodeString({ maxLength: 3 }));

const soup = (group) => fc.array(fc.tuple(fc.oneof({ weight: 9, arbitrary: group }, { weight: 1, arbitrary: stray }), separator),
  { maxLength: 40 }).map((parts) => parts.map(([text, sep]) => text + sep).join(''));

export const metarSoup = soup(metarGroup);
export const tafSoup = soup(tafGroup);

// Reports in the formats of real ones, one for each kind of group.
export const REAL_METARS = readMetars(fixtureDir);
export const REAL_TAFS = readTafs(fixtureDir);

// One damage done to a report, as tokens (split at white space).
const damage = fc.oneof(
  fc.record({ op: fc.constant('drop'), at: fc.nat() }),
  fc.record({ op: fc.constant('double'), at: fc.nat() }),
  fc.record({ op: fc.constant('glue'), at: fc.nat() }),
  fc.record({ op: fc.constant('swap'), at: fc.nat() }),
  fc.record({ op: fc.constant('truncate'), at: fc.nat() }),
  fc.record({ op: fc.constant('lower'), at: fc.nat(), whole: fc.boolean() }),
  fc.record({ op: fc.constant('insert'), at: fc.nat(), text: fc.oneof(stray, metarGroup, tafGroup) }),
  fc.record({ op: fc.constant('pad'), at: fc.nat(), text: stray }),
  fc.record({ op: fc.constant('separate'), with: separator.filter((sep) => sep !== '') }),
);

function applyDamage(text, change) {
  const tokens = text.split(/\s+/).filter(Boolean);
  const at = tokens.length === 0 ? 0 : change.at % tokens.length;
  switch (change.op) {
    case 'drop': tokens.splice(at, 1); break;
    case 'double': if (tokens.length) tokens.splice(at, 0, tokens[at]); break;
    case 'glue': if (tokens.length > 1) tokens.splice(at, 2, tokens.slice(at, at + 2).join('')); break;
    case 'swap': if (tokens.length > 1) tokens.splice(at, 2, ...tokens.slice(at, at + 2).reverse()); break;
    case 'truncate': return text.slice(0, change.at % (text.length + 1));
    case 'lower':
      if (change.whole) return text.toLowerCase();
      if (tokens.length) tokens[at] = tokens[at].toLowerCase();
      break;
    case 'insert': tokens.splice(at, 0, change.text); break;
    case 'pad': {
      const offset = change.at % (text.length + 1);
      return text.slice(0, offset) + change.text + text.slice(offset);
    }
    case 'separate': return tokens.join(change.with);
    default: break;
  }
  return tokens.join(' ');
}

const damaged = (reports) => fc.tuple(fc.constantFrom(...reports), fc.array(damage, { minLength: 1, maxLength: 5 }))
  .map(([report, changes]) => changes.reduce(applyDamage, report));

export const damagedMetar = damaged(REAL_METARS);
export const damagedTaf = damaged(REAL_TAFS);

// Texts of about 100 KB: a real report, a group or a soup said over and over.
const longFrom = (unit) => fc.tuple(unit, separator).map(([text, sep]) => {
  const piece = (text === '' ? 'X' : text) + (sep || ' ');
  return piece.repeat(Math.ceil(100_000 / piece.length));
});
export const longMetar = longFrom(fc.oneof(fc.constantFrom(...REAL_METARS), metarGroup, metarSoup));
export const longTaf = longFrom(fc.oneof(fc.constantFrom(...REAL_TAFS), tafGroup, tafSoup));

// TAF words at the edges of the shapes the TAF decoder reads by hand: groups a digit or a
// letter short or long, glued to one another or to a stray character, change words with and
// without their times, times that are no time, "9999" and "VV" inside other words.
const tafEdgeGroup = fc.oneof(
  shape(/^(\d{3}|VRB|\d{2,4})\d{1,4}(G\d{1,4})?(KT|MPS|KMH|K|MP)$/),
  shape(/^(FEW|SCT|BKN|OVC|FE|OV)\d{2,4}(CB|TCU|C|TC)?$/),
  shape(/^V{1,3}(\d{2,4}|\/{2,3})$/),
  shape(/^[PM]?\d{1,3}(\/\d{0,3})?(SM|S|M)?$/),
  shape(/^\d [PM]?\d\/\d{1,3}S?M$/),
  shape(/^[0-4]\d[0-2]\d\/[0-4]\d[0-2]?\d?$/),
  shape(/^[0-4]\d[0-2]\d[0-6]\dZ?$/),
  shape(/^(FM|PROB|BECMG|TEMPO|INTER)[0-4]?\d{0,7}$/),
  shape(/^PROB\d\d (BECMG|TEMPO|INTER)( [0-4]\d[0-2]\d\/[0-4]\d[0-2]\d)?$/),
  shape(/^(BECMG|TEMPO|INTER) [0-4]\d[0-2]\d\/\d{1,4}$/),
  shape(/^[+-]?(VC)?(MI|SH|TS|FZ)?(RA|SN|BR|FG|UP|SQ|TS|SH|DZ){0,3}$/),
  shape(/^WS\d{3}\/\d{3}\d{1,4}KT$/),
  shape(/^T[XN]M?\d{2}\/[0-4]\d[0-2]\dZ$/),
  shape(/^\d{0,3}9{3,5}\d{0,3}$/),
  fc.constantFrom('CAVOK', 'NSW', 'CNL', 'NSC', 'SKC', 'NCD', 'P6SM', 'TAF', 'AMD', 'VRB', 'VV', 'FM', '|'),
);
const tafEdgeAffix = fc.oneof({ weight: 4, arbitrary: fc.constant('') }, tafEdgeGroup,
  fc.constantFrom('X', '9', '0', '/', '+', '-', '|', 'V', 'Z', 'KT', 'a', '\u00e9', '\u0085', '\u00a0'));
const tafEdgeWord = fc.tuple(tafEdgeAffix, tafEdgeGroup, tafEdgeAffix).map(([before, group, after]) => before + group + after);
export const edgeTaf = fc.tuple(
  fc.constantFrom('', 'TAF ', 'TAF AMD ', 'TAF LFPG 121100Z 1212/1318 ', 'TAF VCTS 121100Z ', 'VCSH '),
  fc.array(fc.tuple(tafEdgeWord, fc.constantFrom(' ', ' ', ' ', ' ', ' ', '', '  ', '\t')), { maxLength: 30 }),
).map(([opening, words]) => opening + words.map(([word, sep]) => word + sep).join(''));

export const anyMetar = fc.oneof(metarSoup, damagedMetar, fc.constantFrom(...REAL_METARS), fc.string(), fc.fullUnicodeString());
export const anyTaf = fc.oneof(tafSoup, damagedTaf, fc.constantFrom(...REAL_TAFS), fc.string(), fc.fullUnicodeString());

// What may stand in a number field, typed or pasted (the field itself drops what is no number).
export const numberText = fc.oneof(
  fc.constantFrom('', '0', '-0', '495', '310', '9000', '-20', '360', '720', '-90', '+5', '0.5', '495.9', '1e4',
    '1e308', '-1e308', '1e309', '9'.repeat(400), `-${'9'.repeat(30)}`, '0x10', 'abc', ' 7', '5.', '.5', 'NaN', 'Infinity'),
  fc.integer().map(String),
  fc.double().map(String),
);

// Reports made only of whole groups of the kinds the METAR decoder reads on its fast path, and
// the same with one word changed, glued to the next, doubled or pushed in: the border between
// that path and the readers' engine, where both must give the same record.
const standardStation = fc.oneof(
  { weight: 6, arbitrary: shape(/^[A-Z][A-Z0-9]{3}$/) },
  { weight: 1, arbitrary: fc.constantFrom('AUTO', 'RERA', 'P1SM', 'M2SM', 'KTSM', 'SKCA', 'CAVO', 'FEWX', 'RVRA', 'K9A9', '1234') },
);
const standardGroup = fc.oneof(
  shape(/^\d{6}Z$/),
  fc.constantFrom('AUTO', 'COR', 'CCA', 'CCB', 'CAVOK', '9999', '////', '////SM', 'Q////', 'A////', '//', 'XX/XX', '/////',
    '//////', '/////////', 'M/M', '///', 'SKC', 'CLR', 'NSC', 'NCD', 'VV///', 'RE//', 'BKN///', '///CB', '//////TCU',
    '///040///', 'FEW', 'OVCCB', 'M', 'WS', 'NIL', 'BLU', 'BLU+', 'SNOCLO', 'R/SNOCLO', 'WS R27', 'WS ALL RWY', 'RE'),
  shape(/^[A-Z+-]{1,6}$/),
  shape(/^W[\dSH/]{0,5}$/),
  shape(/^(\d{3}|VRB)\d{2,3}(G\d{2,3})?(KT|MPS|KMH)$/),
  shape(/^[\d/]{5,6}(G[\d/]{2,3})?(KT|MPS)$/),
  shape(/^[0-4]\d{2}V[0-4]\d{2}$/),
  shape(/^\d{4}(NDV)?$/),
  shape(/^(\d )?M?\d\/\d{1,2}SM$/),
  shape(/^(\d )?P?M?0*\d{1,4}SM$/),
  shape(/^\d$/),
  shape(/^R\d{2}[LRC]?\/[PM]?\d{4}(V[PM]?\d{4})?(FT)?\/?[UDN]?$/),
  shape(/^(R\d{2}[LRC]?\/|\d{2})([\d/]{2}(\d{2}|\/\/)|CLRD)(\d{2}|\/\/)$/),
  shape(/^[QA]\d{4}$/),
  shape(/^M?\d{2}\/(M?\d{2})?$/),
  shape(/^(\/\/|XX|M)\/(M?\d{2}|\/\/|XX|M)?$/),
  shape(/^(FEW|SCT|BKN|OVC)\d{3}(CB|TCU)?(\/\/\/)?$/),
  shape(/^(FEW|SCT|BKN|OVC|\/\/\/)(\d{3}|\/\/\/)?(CB|TCU|\/\/\/)?$/),
  shape(/^VV\d{3}$/),
  shape(/^RE[A-Z+-]{2,9}$/),
  shape(/^[+-]?(VC)?(MI|BC|PR|DR|BL|SH|TS|FZ)?(DZ|RA|SN|SG|IC|PL|GR|GS|UP|BR|FG|FU|VA|DU|SA|HZ|PO|SQ|FC|SS|DS){1,3}$/),
);
export const standardMetar = fc.tuple(standardStation, fc.array(standardGroup, { maxLength: 9 }))
  .map(([station, groups]) => [station, ...groups].join(' '));

// One edit of a standard report, at a word or a character.
const edit = fc.oneof(
  fc.record({ op: fc.constantFrom('glue', 'double', 'drop', 'swap'), at: fc.nat() }),
  fc.record({ op: fc.constant('insert'), at: fc.nat(), text: fc.oneof(standardGroup, metarGroup) }),
  fc.record({ op: fc.constantFrom('append', 'prepend', 'replace'), at: fc.nat(), char: fc.constantFrom('A', 'K', 'T', 'M', 'S', 'Z', 'V', 'R', '0', '9', '/', '+', ' ') }),
);
function applyEdit(text, change) {
  const words = text.split(' ');
  const at = change.at % words.length;
  const word = words[at];
  switch (change.op) {
    case 'glue': if (at + 1 < words.length) words.splice(at, 2, word + words[at + 1]); break;
    case 'double': words.splice(at, 0, word); break;
    case 'drop': words.splice(at, 1); break;
    case 'swap': if (at + 1 < words.length) words.splice(at, 2, words[at + 1], word); break;
    case 'insert': words.splice(at, 0, change.text); break;
    case 'append': words[at] = word + change.char; break;
    case 'prepend': words[at] = change.char + word; break;
    case 'replace': {
      const place = change.at % (word.length || 1);
      words[at] = word.slice(0, place) + change.char + word.slice(place + 1);
      break;
    }
    default: break;
  }
  return words.join(' ');
}
export const borderMetar = fc.tuple(standardMetar, fc.array(edit, { minLength: 1, maxLength: 3 }))
  .map(([text, changes]) => changes.reduce(applyEdit, text));
