// nimbra's page: the TAF decoder. A classic script, after metar.js; it uses no DOM.
'use strict';

// == TAF decoder: forecast text -> list of TafPeriod ==

// A TafPeriod is one piece of the forecast as ready-made display text:
// { type, time, wind, vis, weather, clouds }: "N/A" where a full forecast (the base, FM) gives
// no value, "Unchanged" where a change group does not change it. Beside the texts, a piece
// with valid times has `start` and `end` ({ day, hour, minute }: the base forecast its
// validity), and the base forecast the issue time `issued`.

const TAF_WHITE_SPACE = /\s+/g;
// White space other than single blanks: without it the text is already flat.
const TAF_UNFLAT = /[^\S ]| {2}/;
const TAF_REISSUE_MARKS = new Set(['AMD', 'COR', 'RTD']);
const TAF_CLOUDS = /(FEW|SCT|BKN|OVC)(\d{3})(CB|TCU)?/g;
const TAF_VERTICAL_VISIBILITY = /VV(\d{3}|\/\/\/)/g;
// A Map: every word of a piece is looked up, and a word is seldom a name an object already holds.
const TAF_NO_CLOUD = new Map([
  ['NSC', 'NSC: no significant cloud'], ['SKC', 'SKC: sky clear'], ['NCD', 'NCD: no cloud detected'],
]);
// More than 6 statute miles, 9,656 m.
const TAF_MORE_THAN_6_SM = 'More than 6 SM (9.7 km)';

function parseTaf(text) {
  // Collapsing white space first makes a forecast pasted over indented lines decode exactly
  // like its one-line form. A text that is single-spaced once trimmed (as Parse hands them
  // over) is read as it is; one that is not is found so while it is read, then collapsed.
  const given = withoutEndMarks(typeof text === 'string' ? text : '');
  return tafPeriodsOf(given.trim()) ?? tafPeriodsOf(given.replace(TAF_WHITE_SPACE, ' ').trim());
}

// The periods of a trimmed text, or null when it holds white space other than single blanks
// (what TAF_UNFLAT finds: decodeTafPiece says so, or, past ASCII, the pattern itself). A piece
// ends at a typed "|" and at a blank in front of a change group (tafBreaksAfter).
function tafPeriodsOf(flat) {
  const { length } = flat;
  // Of the opening tokens (tafOpeningTokens), those a weather code can be: the first and the
  // station after TAF and its reissue marks (neither TAF nor a mark is one).
  let at = tafTokenStart(flat, 0);
  let end = tafWordEnd(flat, at);
  const opener = flat.slice(at, end);
  let station = null;
  if (opener === 'TAF') {
    for (at = tafTokenStart(flat, end); at < length && station === null; at = tafTokenStart(flat, end)) {
      end = tafWordEnd(flat, at);
      const token = flat.slice(at, end);
      if (!TAF_REISSUE_MARKS.has(token)) station = token;
    }
  }
  const periods = [];
  let wideChecked = false;
  // Where "9999" is next found, from the piece on: each search starts past the one before, so
  // a long text is searched once.
  let nines = -2;
  for (let from = 0; from < length;) {
    const first = flat.charCodeAt(from);
    // A "|" ends an empty piece; a blank can follow one.
    if (first === 124 || (first === 32 && flat.charCodeAt(from + 1) !== 32)) {
      from += 1;
      continue;
    }
    if (first === 32) return null;
    const to = decodeTafPiece(flat, from, opener, station, periods, wideChecked);
    if (to === TAF_NOT_FLAT) return null;
    if (to === TAF_WIDE_TEXT) {
      if (TAF_UNFLAT.test(flat)) return null;
      wideChecked = true;
      continue;
    }
    // "9999" anywhere in the piece is the unlimited visibility (as CAVOK, which the piece's
    // own reading sets): the period's visibility, whatever else it says.
    if (nines !== -1 && nines < from) nines = flat.indexOf('9999', from);
    if (nines !== -1 && nines + 4 <= to) periods[periods.length - 1].vis = '>10km';
    from = to + 1;
  }
  return periods;
}

// Whether a piece begins after the blank at `at`: FM and a digit, a probability standing
// alone, BECMG, TEMPO or INTER alone, but no change right after a probability.
function tafBreaksAfter(text, at) {
  const next = at + 1;
  switch (text.charCodeAt(next)) {
    case 70: return text.charCodeAt(next + 1) === 77 && isDigitCode(text.charCodeAt(next + 2));
    case 80: return text.startsWith('PROB', next) && digitsIn(text, next + 4, next + 6) && tafWordEndsAt(text, next + 6);
    case 66: return text.startsWith('BECMG', next) && !tafProbabilityBefore(text, at);
    case 84: return text.startsWith('TEMPO', next) && !tafProbabilityBefore(text, at);
    case 73: return text.startsWith('INTER', next) && tafWordEndsAt(text, next + 5) && !tafProbabilityBefore(text, at);
    default: return false;
  }
}

// (?: |$) of TAF_PIECE_BREAK, on the flat text.
function tafWordEndsAt(text, at) {
  return at === text.length || text.charCodeAt(at) === 32;
}

// Whether the text in front of the blank at `at` ends with PROB and two digits.
function tafProbabilityBefore(text, at) {
  return at >= 6 && text.startsWith('PROB', at - 6) && digitsIn(text, at - 2, at);
}

// == The word pass: each word read once ==

// parseTaf gives the periods that the TAF's reader table gives (a pattern or word test per group,
// each run over the whole piece; kept beside the tests, tests/taf-readers.js),
// reading each character of the text about once: the pieces are found as their words are read.
// Why it is the same: no reader's pattern matches a blank ("(?:^| )" and "(?= |$)" only mark a
// word's ends), so a pattern's matches in a piece are its matches in each word, in word order,
// and each reader's result is its first (or every) match or word in that order. Each reader is
// tried on every word except those lacking characters that every match of it holds: a word of
// digits and slashes alone can only be a validity, a visibility in metres or the whole miles
// in front of a fraction; a word of letters, "+" and "-" alone only weather or a word such as
// CAVOK; any other word all the rest, each tried only when the word holds the letters of its
// group. A hand-written test stands in for a pattern only on the word shapes where the pattern
// gives the same groups (its match is the whole word, from the word's first character); any
// other word is read by the pattern itself. Both ways are run on generated texts by the tests.

// A word's characters as bits: one for each letter the gates below look for (the other
// letters share one), one for all digits, one for "/", one for "+" and "-", one for anything
// else, and besides that one for white space other than a blank and one for a character past
// ASCII. Few enough to stay a small integer, which the engine keeps unboxed.
const TAF_NAMED_LETTERS = 'BCEFHKMNOPSTVW';
const TAF_LETTERS = (1 << (TAF_NAMED_LETTERS.length + 1)) - 1;
const TAF_DIGIT = TAF_LETTERS + 1;
const TAF_SLASH = TAF_DIGIT << 1;
const TAF_SIGN = TAF_DIGIT << 2;
const TAF_OTHER = TAF_DIGIT << 3;
const TAF_WHITE = TAF_OTHER | (TAF_DIGIT << 4);
const TAF_WIDE = TAF_OTHER | (TAF_DIGIT << 5);
const TAF_CHAR_BITS = tafCharBitTable();
function tafCharBitTable() {
  const table = new Int32Array(128).fill(TAF_OTHER);
  for (let code = 65; code <= 90; code += 1) {
    const named = TAF_NAMED_LETTERS.indexOf(String.fromCharCode(code));
    table[code] = 1 << (named === -1 ? TAF_NAMED_LETTERS.length : named);
  }
  for (let code = 48; code <= 57; code += 1) table[code] = TAF_DIGIT;
  table[47] = TAF_SLASH;
  table[43] = TAF_SIGN;
  table[45] = TAF_SIGN;
  for (let code = 9; code <= 13; code += 1) table[code] = TAF_WHITE;
  return table;
}
const tafLetterBits = (letters) => [...letters].reduce((bits, letter) => bits | TAF_CHAR_BITS[letter.charCodeAt(0)], 0);
const [TAF_KT, TAF_MPS, TAF_KMH] = ['KT', 'MPS', 'KMH'].map(tafLetterBits);
const [TAF_FEW, TAF_SCT, TAF_BKN, TAF_OVC] = ['FEW', 'SCT', 'BKN', 'OVC'].map(tafLetterBits);
const TAF_V = tafLetterBits('V');
// The pieces of a weather code, two letters each (the parts of WEATHER_CODE), by their letters.
const TAF_DESCRIPTOR = 1;
const TAF_PRECIPITATION = 2;
const TAF_OBSCURATION = 4;
const TAF_WEATHER_PARTS = tafWeatherPartTable();
function tafWeatherPartTable() {
  const table = new Uint8Array(26 * 26);
  const add = (kind, codes) => {
    for (const code of codes.split(' ')) table[(code.charCodeAt(0) - 65) * 26 + code.charCodeAt(1) - 65] = kind;
  };
  add(TAF_DESCRIPTOR, 'MI PR BC DR BL SH TS FZ');
  add(TAF_PRECIPITATION, 'DZ RA SN SG IC PL GR GS UP');
  add(TAF_OBSCURATION, 'BR FG FU VA DU SA HZ PY PO SQ FC SS DS');
  return table;
}
// The whole-word forms of the patterns that look for a word's ends.
const TAF_WIND_SHEAR_WORD = /^WS(\d{3})\/(\d{3})(\d{2,3})KT$/;
const TAF_TEMPERATURE_EXTREME_WORD = /^T([XN])(M)?(\d{2})\/(\d{2})(\d{2})Z$/;

// Decodes the piece that begins at `from` (no blank, no "|") of a trimmed text and adds its
// period to `periods`; returns where the piece ends (at a "|", at the blank in front of the
// next piece, or at the text's end). Single blanks part the words of a flat text; on anything
// else the text is not flat and nothing is added: TAF_NOT_FLAT for white space, or
// TAF_WIDE_TEXT for a character past ASCII, unless `wideChecked` (the caller has found the text
// flat). A "9999" is left to the caller. `opener` and `station` are never weather (null: none).
const TAF_NOT_FLAT = -1;
const TAF_WIDE_TEXT = -2;
function decodeTafPiece(piece, from, opener, station, periods, wideChecked) {
  const period = { type: 'BASE', time: '', wind: 'N/A', vis: 'N/A', weather: 'N/A', clouds: 'N/A' };
  readTafChangeAt(piece, from, period);
  // What the readers find, in their table's order; the issue time and validity by where their
  // first word starts, and only in the base forecast, where they are taken. The lists are
  // texts already, joined with ", " as they grow.
  const base = period.type === 'BASE';
  let issueAt = -1;
  let validityAt = -1;
  let wind = null;
  let vis = null;
  let unlimited = false;
  let cavok = false;
  let weather = null;
  let nsw = false;
  let clouds = null;
  let windShear = null;
  let temperatures = null;
  let cancelled = false;
  let vertical = null;
  let noCloud = null;
  const { length } = piece;
  let to = length;
  for (let start = from; ; start = to + 1) {
    let bits = 0;
    for (to = start; to < length; to += 1) {
      const code = piece.charCodeAt(to);
      if (code === 32 || code === 124) break;
      bits |= code < 128 ? TAF_CHAR_BITS[code] : TAF_WIDE;
    }
    // The word is [start, end); `to` moves on to where the piece ends.
    const end = to;
    const size = end - start;
    if ((bits & (TAF_WHITE | TAF_WIDE)) !== 0) {
      if ((bits & TAF_WHITE) === TAF_WHITE) return TAF_NOT_FLAT;
      if (!wideChecked) return TAF_WIDE_TEXT;
    }
    if (size === 0) {
      // Two blanks; a blank in front of a "|" only ends the piece.
      if (piece.charCodeAt(end) === 32) return TAF_NOT_FLAT;
    } else if ((bits & ~(TAF_DIGIT | TAF_SLASH)) === 0) {
      if (base && validityAt < 0 && size === 9 && digitsIn(piece, start, start + 4) && piece.charCodeAt(start + 4) === 47
        && digitsIn(piece, start + 5, start + 9)) validityAt = start;
      if (vis === null && bits === TAF_DIGIT) {
        if (size === 4) vis = `${piece.slice(start, end)}m`;
        else if (size === 1 && piece.charCodeAt(end) === 32) {
          // The word after the blank, in this piece: a piece never begins with a digit.
          const next = tafWordEnd(piece, end + 1);
          if (tafIsFractionSm(piece, end + 1, next)) vis = piece.slice(start, next);
        }
      }
    } else if ((bits & ~(TAF_LETTERS | TAF_SIGN)) === 0) {
      if (tafIsWeather(piece, start, end)) {
        const word = piece.slice(start, end);
        if (word !== opener && word !== station) weather = weather === null ? word : `${weather}, ${word}`;
      }
      if (size === 5 && piece.startsWith('CAVOK', start)) {
        cavok = true;
        unlimited = true;
      } else if (size === 3) {
        const word = piece.slice(start, end);
        if (word === 'NSW') nsw = true;
        else if (word === 'CNL') cancelled = true;
        else if (noCloud === null) noCloud = TAF_NO_CLOUD.get(word) ?? null;
      }
    } else {
      const first = piece.charCodeAt(start);
      const last = piece.charCodeAt(end - 1);
      if (base && issueAt < 0 && size === 7 && last === 90 && digitsIn(piece, start, start + 6)) issueAt = start;
      if ((bits & TAF_DIGIT) !== 0) {
        if (wind === null && ((bits & TAF_KT) === TAF_KT || (bits & TAF_MPS) === TAF_MPS || (bits & TAF_KMH) === TAF_KMH)) {
          wind = tafWindIn(piece, start, end);
        }
        if ((bits & TAF_FEW) === TAF_FEW || (bits & TAF_SCT) === TAF_SCT || (bits & TAF_BKN) === TAF_BKN
          || (bits & TAF_OVC) === TAF_OVC) clouds = tafCloudsIn(piece, start, end, clouds);
      }
      // Every statute-mile visibility ends in SM.
      if (vis === null && last === 77 && ((first >= 48 && first <= 57) || first === 80 || first === 77)) {
        vis = tafMilesText(piece, start, end);
      }
      if (first === 87 && piece.charCodeAt(start + 1) === 83) {
        const m = TAF_WIND_SHEAR_WORD.exec(piece.slice(start, end));
        if (m !== null) windShear = tafJoined(windShear, tafWindShearText(m));
      } else if (first === 84) {
        const m = TAF_TEMPERATURE_EXTREME_WORD.exec(piece.slice(start, end));
        const extreme = m === null ? null : tafExtreme(m);
        if (extreme !== null) (temperatures ??= []).push(extreme);
      }
      if ((bits & TAF_V) !== 0 && tafHoldsVV(piece, start, end)) vertical = tafVerticalIn(piece, start, end, vertical);
    }
    if (to === length || piece.charCodeAt(to) === 124 || tafBreaksAfter(piece, to)) break;
  }
  if (issueAt >= 0) {
    const issued = tafTime(tafNumber(piece, issueAt, 2), tafNumber(piece, issueAt + 2, 2), tafNumber(piece, issueAt + 4, 2));
    if (issued) period.issued = issued;
  }
  if (validityAt >= 0) {
    const start = tafTime(tafNumber(piece, validityAt, 2), tafNumber(piece, validityAt + 2, 2), 0);
    const end = tafTime(tafNumber(piece, validityAt + 5, 2), tafNumber(piece, validityAt + 7, 2), 0);
    if (start && end) {
      period.start = start;
      period.end = end;
      period.time = `valid ${tafDayTimeText(start)} to ${tafDayTimeText(end)}`;
    }
  }
  if (temperatures !== null) period.temperatures = temperatures;
  if (cancelled) period.cancelled = true;
  // As tafPieceTexts writes them.
  const absent = period.type === 'BASE' || period.type === 'FROM' ? 'N/A' : 'Unchanged';
  period.wind = wind ?? absent;
  period.vis = unlimited ? '>10km' : vis ?? absent;
  if (weather !== null) period.weather = weather;
  else if (nsw) period.weather = 'No significant weather';
  else if (cavok) period.weather = 'None (CAVOK)';
  else period.weather = absent;
  if (windShear !== null) period.windShear = windShear;
  if (clouds !== null || vertical !== null) period.clouds = clouds !== null && vertical !== null ? `${clouds}, ${vertical}` : clouds ?? vertical;
  else if (noCloud !== null) period.clouds = noCloud;
  else if (cavok) period.clouds = 'None below 5000ft (CAVOK)';
  else period.clouds = absent;
  periods.push(period);
  return to;
}

// A list's text with one more item: "a", "a, b".
function tafJoined(list, item) {
  return list === null ? item : `${list}, ${item}`;
}

// Whether the word [start, end) holds "VV".
function tafHoldsVV(text, start, end) {
  for (let at = start + 1; at < end; at += 1) {
    if (text.charCodeAt(at) === 86 && text.charCodeAt(at - 1) === 86) return true;
  }
  return false;
}

// dayTimeText(time, 'z') of a valid forecast time, from tables of its parts.
const TAF_DAYS = Array.from({ length: 32 }, (_, day) => ordinalDay(day));
const TAF_TWO_DIGITS = Array.from({ length: 60 }, (_, n) => twoDigits(n));
function tafDayTimeText(time) {
  return `${TAF_DAYS[time.day]} ${TAF_TWO_DIGITS[time.hour]}:${TAF_TWO_DIGITS[time.minute]}z`;
}

// The kind of piece and its time, from how the piece at `from` begins: readTafChange by hand.
// The piece's end is not needed: every group read here holds no blank or "|", and what
// follows a piece (a "|", or a blank and the next piece's change word) never continues one.
function readTafChangeAt(text, from, period) {
  const first = text.charCodeAt(from);
  if (first === 70 && text.charCodeAt(from + 1) === 77 && isDigitCode(text.charCodeAt(from + 2))) {
    period.type = 'FROM';
    if (digitsIn(text, from + 2, from + 8)) {
      const start = tafTime(tafNumber(text, from + 2, 2), tafNumber(text, from + 4, 2), tafNumber(text, from + 6, 2));
      if (start) period.start = start;
      period.time = start ? `from ${tafDayTimeText(start)}` : `from ${text.slice(from + 4, from + 6)}:${text.slice(from + 6, from + 8)}z`;
    }
    return;
  }
  let at = from;
  let probability = null;
  // PROB and two digits alone: the piece's end, a blank or a "|" after them.
  if (first === 80 && text.startsWith('PROB', from) && digitsIn(text, from + 4, from + 6) && tafPieceWordEndsAt(text, from + 6)) {
    probability = text.slice(from + 4, from + 6);
    at = text.charCodeAt(from + 6) === 32 ? from + 7 : from + 6;
  }
  const letter = text.charCodeAt(at);
  const change = letter === 66 || letter === 84 || letter === 73 ? tafChangeType(text, at) : null;
  if (change !== null) {
    period.type = change;
    if (text.charCodeAt(at + 5) === 32) readTafPeriodAt(text, at + 6, period);
  } else if (probability !== null) {
    readTafPeriodAt(text, at, period);
  }
  if (probability !== null) {
    period.type = `PROBABILITY ${probability}%${period.type === 'BASE' ? '' : ` ${period.type}`}`;
  }
}

// (?: |$) of the patterns on a piece, from the flat text: the piece may end at a "|".
function tafPieceWordEndsAt(text, at) {
  const code = text.charCodeAt(at);
  return at === text.length || code === 32 || code === 124;
}

// The kind of change whose word begins at `at` (TAF_CHANGE), or null.
function tafChangeType(text, at) {
  if (text.startsWith('BECMG', at)) return 'BECOMING';
  if (text.startsWith('TEMPO', at)) return 'TEMPORARY';
  return text.startsWith('INTER', at) && tafPieceWordEndsAt(text, at + 5) ? 'INTERMITTENT' : null;
}

// readTafPeriod of TAF_PERIOD's match at `at`, when the text holds one there.
function readTafPeriodAt(text, at, period) {
  if (!(digitsIn(text, at, at + 4) && text.charCodeAt(at + 4) === 47 && digitsIn(text, at + 5, at + 7))) return;
  const ends = digitsIn(text, at + 7, at + 9);
  const startHour = tafNumber(text, at + 2, 2);
  const start = tafTime(tafNumber(text, at, 2), startHour, 0);
  const end = tafTime(tafNumber(text, at + 5, 2), ends ? tafNumber(text, at + 7, 2) : startHour, 0);
  if (start && end) {
    period.start = start;
    period.end = end;
    period.time = `between ${tafDayTimeText(start)} and ${tafDayTimeText(end)}`;
  } else {
    const hour = text.slice(at + 2, at + 4);
    period.time = `between ${hour}:00z and ${ends ? text.slice(at + 7, at + 9) : hour}:00z`;
  }
}

// The number of `count` digits from `at`.
function tafNumber(text, at, count) {
  let value = 0;
  for (let i = at; i < at + count; i += 1) value = value * 10 + text.charCodeAt(i) - 48;
  return value;
}

// Where the next token begins (TAF_TOKEN): past blanks and "|".
function tafTokenStart(text, at) {
  while (at < text.length && (text.charCodeAt(at) === 32 || text.charCodeAt(at) === 124)) at += 1;
  return at;
}

// The end of the word at `start`: a blank, a "|" or the text's end.
function tafWordEnd(text, start) {
  let end = start;
  while (end < text.length && text.charCodeAt(end) !== 32 && text.charCodeAt(end) !== 124) end += 1;
  return end;
}

// TAF_FRACTION_SM on the word [start, end).
function tafIsFractionSm(text, start, end) {
  const size = end - start;
  return (size === 5 || size === 6) && isDigitCode(text.charCodeAt(start)) && text.charCodeAt(start + 1) === 47
    && digitsIn(text, start + 2, start + size - 2) && text.charCodeAt(end - 2) === 83 && text.charCodeAt(end - 1) === 77;
}

// tafVisibilityText of a word that holds a letter, "+", "-" or another character, and begins
// with a digit, P or M: only "P6SM" and TAF_VISIBILITY_SM can read it.
function tafMilesText(text, start, end) {
  if (end - start === 4 && text.startsWith('P6SM', start)) return TAF_MORE_THAN_6_SM;
  const first = text.charCodeAt(start);
  const at = first === 80 || first === 77 ? start + 1 : start;
  const figures = end - 2 - at;
  if (figures < 1 || text.charCodeAt(end - 2) !== 83 || text.charCodeAt(end - 1) !== 77) return null;
  const miles = figures <= 2 ? digitsIn(text, at, at + figures)
    : figures <= 4 && isDigitCode(text.charCodeAt(at)) && text.charCodeAt(at + 1) === 47 && digitsIn(text, at + 2, at + figures);
  return miles ? text.slice(start, end) : null;
}

// WEATHER_CODE.test of the word [start, end) of letters, "+" and "-": an intensity or VC, then
// TS alone, SH alone after VC, or a descriptor and one obscuration or precipitation kinds. The
// parts are two letters each and no two kinds share one, so the word is read left to right
// without going back.
function tafIsWeather(text, start, end) {
  let at = start;
  const first = text.charCodeAt(at);
  let vicinity = false;
  if (first === 43 || first === 45) at += 1;
  else if (first === 86 && text.charCodeAt(at + 1) === 67) {
    at += 2;
    vicinity = true;
  }
  const left = end - at;
  if (left < 2 || left % 2 === 1) return false;
  if (left === 2 && (text.startsWith('TS', at) || (vicinity && text.startsWith('SH', at)))) return true;
  let part = tafWeatherPart(text, at);
  if (part === TAF_DESCRIPTOR) {
    at += 2;
    if (at === end) return false;
    part = tafWeatherPart(text, at);
  }
  if (part === TAF_OBSCURATION) return at + 2 === end;
  for (; at < end; at += 2) {
    if (tafWeatherPart(text, at) !== TAF_PRECIPITATION) return false;
  }
  return true;
}

function tafWeatherPart(text, at) {
  const first = text.charCodeAt(at) - 65;
  const second = text.charCodeAt(at + 1) - 65;
  return first >= 0 && first < 26 && second >= 0 && second < 26 ? TAF_WEATHER_PARTS[first * 26 + second] : 0;
}

// The wind text of WIND_GROUP's first match in the word [start, end), or null. A word that is
// the group alone is read by hand: the pattern's match is then the whole word with the same
// digits (its speed and gust take every digit there is before the next letter).
function tafWindIn(text, start, end) {
  let from = null;
  if (digitsIn(text, start, start + 3)) from = `${text.slice(start, start + 3)}°`;
  else if (text.startsWith('VRB', start)) from = 'Variable';
  if (from !== null) {
    let at = start + 3;
    const speedAt = at;
    while (at < end && isDigitCode(text.charCodeAt(at))) at += 1;
    const speedEnd = at;
    let gustAt = -1;
    let gustEnd = -1;
    if (text.charCodeAt(at) === 71 && at < end) {
      gustAt = at + 1;
      for (at = gustAt; at < end && isDigitCode(text.charCodeAt(at));) at += 1;
      gustEnd = at;
    }
    const unit = tafWindUnit(text, at, end);
    if (unit !== null && speedEnd - speedAt >= 2 && speedEnd - speedAt <= 3
      && (gustAt < 0 || (gustEnd - gustAt >= 2 && gustEnd - gustAt <= 3))) {
      return tafWindWords(from, text.slice(speedAt, speedEnd), gustAt < 0 ? undefined : text.slice(gustAt, gustEnd), unit);
    }
  }
  const m = WIND_GROUP.exec(text.slice(start, end));
  return m === null ? null : tafWindWords(m[1] === 'VRB' ? 'Variable' : `${m[1]}°`, m[2], m[3], m[4]);
}

// The wind unit that [at, end) is, or null.
function tafWindUnit(text, at, end) {
  if (end - at === 2) return text.startsWith('KT', at) ? 'KT' : null;
  if (end - at !== 3) return null;
  if (text.startsWith('MPS', at)) return 'MPS';
  return text.startsWith('KMH', at) ? 'KMH' : null;
}

// TAF_CLOUDS' matches in the word [start, end) as texts, added to the text `list` (null: none yet).
// A word that is one group is read by hand: the pattern's only match is then the whole word.
function tafCloudsIn(text, start, end, list) {
  const cover = tafCover(text, start);
  const size = end - start;
  if (cover !== null && digitsIn(text, start + 3, start + 6)) {
    let type = null;
    if (size === 6) type = '';
    else if (size === 8 && text.startsWith('CB', start + 6)) type = ' (CB)';
    else if (size === 9 && text.startsWith('TCU', start + 6)) type = ' (TCU)';
    if (type !== null) return tafJoined(list, tafLayerText(cover, tafNumber(text, start + 3, 3), type));
  }
  const word = text.slice(start, end);
  TAF_CLOUDS.lastIndex = 0;
  for (let m = TAF_CLOUDS.exec(word); m !== null; m = TAF_CLOUDS.exec(word)) {
    list = tafJoined(list, tafLayerText(m[1], Number(m[2]), m[3] ? ` (${m[3]})` : ''));
  }
  return list;
}

// The cover that the text spells at `at`, or null.
function tafCover(text, at) {
  switch (text.charCodeAt(at)) {
    case 70: return text.startsWith('EW', at + 1) ? 'FEW' : null;
    case 83: return text.startsWith('CT', at + 1) ? 'SCT' : null;
    case 66: return text.startsWith('KN', at + 1) ? 'BKN' : null;
    case 79: return text.startsWith('VC', at + 1) ? 'OVC' : null;
    default: return null;
  }
}

// TAF_VERTICAL_VISIBILITY's matches in the word [start, end) as texts, added to the text `list`. "VV003" and "VV///" alone are read by hand.
function tafVerticalIn(text, start, end, list) {
  if (end - start === 5 && text.startsWith('VV', start)) {
    if (digitsIn(text, start + 2, start + 5)) return tafJoined(list, tafObscuredText(tafNumber(text, start + 2, 3)));
    if (text.startsWith('///', start + 2)) return tafJoined(list, 'Obscured sky');
  }
  const word = text.slice(start, end);
  TAF_VERTICAL_VISIBILITY.lastIndex = 0;
  for (let m = TAF_VERTICAL_VISIBILITY.exec(word); m !== null; m = TAF_VERTICAL_VISIBILITY.exec(word)) {
    list = tafJoined(list, m[1] === '///' ? 'Obscured sky' : tafObscuredText(Number(m[1])));
  }
  return list;
}

// A wind as shown, from where it blows ("240°", "Variable") and its group's digits and unit.
function tafWindWords(from, speed, gust, unit) {
  return `${from} @ ${tafKnots(speed, unit)}kt${gust ? ` G${tafKnots(gust, unit)}kt` : ''}`;
}

// A cloud layer as shown: "BKN at 3000ft (CB)"; `type` is "" or " (CB)", " (TCU)".
function tafLayerText(cover, hundreds, type) {
  return `${cover} at ${hundreds * 100}ft${type}`;
}

function tafObscuredText(hundreds) {
  return `Obscured sky at ${hundreds * 100}ft`;
}

// Low-level wind shear from its group's digits (the match of TAF_WIND_SHEAR).
function tafWindShearText(m) {
  return `${m[2]}° ${Number(m[3])} kt at ${groupedWhole(Number(m[1]) * 100)} ft`;
}

// A highest or lowest temperature from its group (the match of TAF_TEMPERATURE_EXTREME), or
// null when its day and hour are no such time.
function tafExtreme(m) {
  const at = tafDayTime(m[4], m[5]);
  if (!at) return null;
  const degrees = Number(m[3]) === 0 || !m[2] ? Number(m[3]) : -Number(m[3]);
  return { kind: m[1] === 'X' ? 'max' : 'min', degrees, at };
}

// A wind speed's knots as written; other units converted, in at least two digits like a knots
// group.
function tafKnots(digits, unit) {
  return unit === 'KT' ? digits : twoDigits(formatWhole(windKnots(digits, unit)));
}

// A day of the month and a time of a forecast ({ day, hour, minute }), or null when the digits
// are no such time. Hour 24 is the end of a day.
function tafDayTime(day, hour, minute = '00') {
  return tafTime(Number(day), Number(hour), Number(minute));
}

// The same from the numbers.
function tafTime(day, hour, minute) {
  const valid = day >= 1 && day <= 31 && hour <= 24 && minute <= 59 && (hour < 24 || minute === 0);
  return valid ? { day, hour, minute } : null;
}
