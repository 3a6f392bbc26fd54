// The TAF decoder's reader table as it was written before the word pass (src/taf.js): a
// pattern or a word test per group, each run over a whole piece. The word pass must give the
// same periods for every text; tests/fuzz/decoders.test.mjs holds it to this. A classic script
// loaded after the decoders' files (tests/decoders.mjs: loadDecodersWithTafReaders); it uses
// their helpers and constants.
'use strict';

// A piece ends at a typed "|" and in front of a change group that begins a token.
// FM must be followed by a digit, so identifiers such as FMEE stay whole. A probability
// starts a piece of its own and keeps the TEMPO or INTER that follows it.
// (The look behind comes after the blank: in front of it, it would be tried at every character.)
const TAF_PIECE_BREAK = /\|| (?=FM\d|PROB\d\d(?: |$))| (?<!PROB\d\d )(?=BECMG|TEMPO|INTER(?: |$))/;
// The same, searched from match to match: a split by a pattern tries it at every character.
const TAF_PIECE_BREAKS = new RegExp(TAF_PIECE_BREAK.source, 'g');
// A typed "|" cuts the text, so it also ends a token when the opening tokens are read.
const TAF_TOKEN = /[^ |]+/g;
const TAF_FROM = /^FM(?=\d)(?:(\d\d)(\d\d)(\d\d))?/;
const TAF_PROBABILITY = /^PROB(\d\d)(?: |$)/;
const TAF_CHANGE = /^(BECMG|TEMPO|INTER(?= |$))(?: (\d\d)(\d\d)\/(\d\d)(\d\d)?)?/;
const TAF_PERIOD = /^(\d\d)(\d\d)\/(\d\d)(\d\d)?/;
const TAF_ISSUE_TIME = /(?:^| )(\d\d)(\d\d)(\d\d)Z(?= |$)/;
const TAF_VALIDITY = /(?:^| )(\d\d)(\d\d)\/(\d\d)(\d\d)(?= |$)/;
const TAF_VISIBILITY = /^\d{4}$/;
// Statute miles, shown as written: whole or fraction, with P or M ("3SM", "M1/4SM").
const TAF_VISIBILITY_SM = /^[PM]?(?:\d{1,2}|\d\/\d{1,2})SM$/;
const TAF_FRACTION_SM = /^\d\/\d{1,2}SM$/;
const TAF_WIND_SHEAR = /(?:^| )WS(\d{3})\/(\d{3})(\d{2,3})KT(?= |$)/g;
const TAF_TEMPERATURE_EXTREME = /(?:^| )T([XN])(M)?(\d{2})\/(\d{2})(\d{2})Z(?= |$)/g;
const TAF_CHANGE_TYPES = { BECMG: 'BECOMING', TEMPO: 'TEMPORARY', INTER: 'INTERMITTENT' };

// == The reader table: the readers as written, which the word pass must agree with ==

// The words in front of the forecast proper, never read as weather in any piece: the
// first token and, after a leading TAF, the reissue marks and the station identifier.
function tafOpeningTokens(flat) {
  const opening = [];
  TAF_TOKEN.lastIndex = 0;
  let match;
  while ((match = TAF_TOKEN.exec(flat)) !== null) {
    opening.push(match[0]);
    if (opening[0] !== 'TAF' || (opening.length > 1 && !TAF_REISSUE_MARKS.has(match[0]))) break;
  }
  return opening;
}

// The reader table as it is written, with the pieces found by TAF_PIECE_BREAKS: slower than
// parseTaf, which must give the same periods for every text (the tests run both).
function parseTafByReaders(text) {
  const given = withoutEndMarks(typeof text === 'string' ? text : '');
  const flat = (TAF_UNFLAT.test(given) ? given.replace(TAF_WHITE_SPACE, ' ') : given).trim();
  const opening = new Set(tafOpeningTokens(flat));
  const periods = [];
  let from = 0;
  TAF_PIECE_BREAKS.lastIndex = 0;
  for (;;) {
    const end = TAF_PIECE_BREAKS.exec(flat);
    const piece = flat.slice(from, end === null ? flat.length : end.index).trim();
    if (piece) periods.push(decodeTafPieceByReaders(piece, opening));
    if (end === null) break;
    from = end.index + end[0].length;
  }
  return periods;
}

// The group readers of a piece, in order. A `pattern` reader searches the whole piece (all
// its matches with `every`, else the first); a `word` reader tries the piece's words in turn,
// with the word after it ("1 1/2SM" is two), and reads each for which it gives a value (with
// `every`), else the first. `needs`, as for the METAR's readers: strings of which what a reader
// reads holds one; without any of them in the piece the reader is not run. They gather what
// the piece says into `seen`; tafPieceTexts then writes the period's texts. The times are set
// on the period itself, its third argument.
const TAF_PIECE_READERS = readerTable([
  // The issue time and the validity belong to the base forecast; a change piece's own period
  // is read with its kind (readTafChange).
  { name: 'issue time', needs: ['Z'], pattern: TAF_ISSUE_TIME,
    take: (seen, m, period) => {
      if (period.type !== 'BASE') return;
      const issued = tafDayTime(m[1], m[2], m[3]);
      if (issued) period.issued = issued;
    } },
  { name: 'validity', needs: ['/'], pattern: TAF_VALIDITY,
    take: (seen, m, period) => {
      if (period.type !== 'BASE') return;
      const span = tafSpan(m[1], m[2], m[3], m[4]);
      if (!span) return;
      period.start = span.start;
      period.end = span.end;
      period.time = `valid ${dayTimeText(span.start, 'z')} to ${dayTimeText(span.end, 'z')}`;
    } },
  { name: 'wind', needs: ['KT', 'MPS', 'KMH'], pattern: WIND_GROUP,
    take: (seen, m) => {
      seen.wind = tafWindWords(m[1] === 'VRB' ? 'Variable' : `${m[1]}°`, m[2], m[3], m[4]);
    } },
  { name: 'visibility', word: (word, next) => tafVisibilityText(word, next),
    take: (seen, text) => { seen.vis = text; } },
  // After the visibility above: an unlimited visibility outranks any figure given beside it.
  // P6SM is no such visibility: it is read above, as more than 6 SM.
  { name: 'unlimited visibility', needs: ['9999', 'CAVOK'], pattern: /9999|(?:^| )CAVOK(?= |$)/,
    take: (seen) => { seen.vis = '>10km'; } },
  { name: 'CAVOK', needs: ['CAVOK'], word: (word) => (word === 'CAVOK' ? word : null),
    take: (seen) => { seen.cavok = true; } },
  { name: 'weather', every: true,
    word: (word, next, opening) => (mayBeWeather(word) && WEATHER_CODE.test(word) && !opening.has(word) ? word : null),
    take: (seen, code) => { seen.weather.push(code); } },
  { name: 'no significant weather', needs: ['NSW'], word: (word) => (word === 'NSW' ? word : null),
    take: (seen) => { seen.nsw = true; } },
  { name: 'clouds', needs: ['FEW', 'SCT', 'BKN', 'OVC'], pattern: TAF_CLOUDS, every: true,
    take: (seen, m) => {
      seen.clouds.push(tafLayerText(m[1], Number(m[2]), m[3] ? ` (${m[3]})` : ''));
    } },
  // Low-level wind shear: "WS020/05065KT" is 050° at 65 kt at 2,000 ft above the airport.
  { name: 'wind shear', needs: ['WS'], pattern: TAF_WIND_SHEAR, every: true,
    take: (seen, m) => {
      seen.windShear.push(tafWindShearText(m));
    } },
  // The forecast's highest and lowest temperature with their day and hour, of the whole forecast.
  { name: 'temperature extremes', needs: ['TX', 'TN'], pattern: TAF_TEMPERATURE_EXTREME, every: true,
    take: (seen, m, period) => {
      const extreme = tafExtreme(m);
      if (extreme) (period.temperatures ??= []).push(extreme);
    } },
  { name: 'cancelled', needs: ['CNL'], word: (word) => (word === 'CNL' ? word : null),
    take: (seen, word, period) => { period.cancelled = true; } },
  { name: 'vertical visibility', needs: ['VV'], pattern: TAF_VERTICAL_VISIBILITY, every: true,
    take: (seen, m) => {
      seen.clouds.push(m[1] === '///' ? 'Obscured sky' : tafObscuredText(Number(m[1])));
    } },
  { name: 'no cloud', needs: ['NSC', 'SKC', 'NCD'], word: (word) => (TAF_NO_CLOUD.has(word) ? word : null),
    take: (seen, word) => { seen.noCloud = TAF_NO_CLOUD.get(word); } },
]);

// A forecast period from its digits, { start, end }, or null. Without an end hour the period
// is read as ending in its start hour.
function tafSpan(startDay, startHour, endDay, endHour) {
  const start = tafDayTime(startDay, startHour);
  const end = tafDayTime(endDay, endHour ?? startHour);
  return start && end ? { start, end } : null;
}

// A change piece's time: with the days when they are valid ("between 17th 21:00z and 18th
// 12:00z"), else the hours as written.
function readTafPeriod(period, [, startDay, startHour, endDay, endHour]) {
  const span = tafSpan(startDay, startHour, endDay, endHour);
  if (span) {
    period.start = span.start;
    period.end = span.end;
    period.time = `between ${dayTimeText(span.start, 'z')} and ${dayTimeText(span.end, 'z')}`;
  } else {
    period.time = `between ${startHour}:00z and ${endHour || startHour}:00z`;
  }
}

// The texts of a period from what its piece says. A change group (BECMG, TEMPO, INTER, PROB)
// names only what changes: the rest stays as it was.
function tafPieceTexts(period, seen) {
  const absent = period.type === 'BASE' || period.type === 'FROM' ? 'N/A' : 'Unchanged';
  period.wind = seen.wind ?? absent;
  period.vis = seen.vis ?? absent;
  if (seen.weather.length > 0) period.weather = seen.weather.join(', ');
  else if (seen.nsw) period.weather = 'No significant weather';
  else if (seen.cavok) period.weather = 'None (CAVOK)';
  else period.weather = absent;
  if (seen.windShear.length > 0) period.windShear = seen.windShear.join(', ');
  if (seen.clouds.length > 0) period.clouds = seen.clouds.join(', ');
  else if (seen.noCloud) period.clouds = seen.noCloud;
  else if (seen.cavok) period.clouds = 'None below 5000ft (CAVOK)';
  else period.clouds = absent;
}

// The kind of piece and its time, from how it begins.
function readTafChange(piece, period) {
  // Most pieces begin with none of these words: a look at the first letters spares the searches.
  const from = piece.startsWith('FM') ? TAF_FROM.exec(piece) : null;
  const probability = from || !piece.startsWith('PROB') ? null : TAF_PROBABILITY.exec(piece);
  const rest = probability ? piece.slice(probability[0].length) : piece;
  const change = from || !startsLikeChange(rest) ? null : TAF_CHANGE.exec(rest);
  if (from) {
    period.type = 'FROM';
    const start = from[1] ? tafDayTime(from[1], from[2], from[3]) : null;
    if (start) period.start = start;
    if (from[1]) period.time = start ? `from ${dayTimeText(start, 'z')}` : `from ${from[2]}:${from[3]}z`;
  } else if (change) {
    period.type = TAF_CHANGE_TYPES[change[1]];
    if (change[2]) readTafPeriod(period, change.slice(1));
  } else if (probability) {
    const time = TAF_PERIOD.exec(rest);
    if (time) readTafPeriod(period, time);
  }
  if (probability) {
    period.type = `PROBABILITY ${probability[1]}%${period.type === 'BASE' ? '' : ` ${period.type}`}`;
  }
}

function startsLikeChange(text) {
  return text.startsWith('BECMG') || text.startsWith('TEMPO') || text.startsWith('INTER');
}

// `piece` is trimmed, with single spaces between its words. The reader table run as it is
// written: slower than decodeTafPiece, which must give the same period for every piece.
function decodeTafPieceByReaders(piece, opening) {
  const period = { type: 'BASE', time: '', wind: 'N/A', vis: 'N/A', weather: 'N/A', clouds: 'N/A' };
  readTafChange(piece, period);
  const seen = { weather: [], clouds: [], windShear: [] };
  const words = blankSeparated(piece);
  const bits = charBits(piece);
  for (let r = 0; r < TAF_PIECE_READERS.length; r += 1) {
    const reader = TAF_PIECE_READERS[r];
    if (reader.needs && !holdsNeeded(reader, piece, bits)) continue;
    const { pattern } = reader;
    if (pattern && reader.every) {
      pattern.lastIndex = 0;
      for (let match = pattern.exec(piece); match !== null; match = pattern.global ? pattern.exec(piece) : null) {
        // An empty match moves on by one character, or the search would stand still.
        if (match[0] === '') pattern.lastIndex += 1;
        reader.take(seen, match, period);
      }
    } else if (pattern) {
      const match = pattern.exec(piece);
      if (match) reader.take(seen, match, period);
    } else {
      for (let index = 0; index < words.length; index += 1) {
        const found = reader.word(words[index], words[index + 1], opening);
        if (found === null) continue;
        reader.take(seen, found, period);
        if (!reader.every) break;
      }
    }
  }
  tafPieceTexts(period, seen);
  return period;
}

// A visibility group as shown: metres with "m", statute miles as written ("1 1/2SM" from
// the token and the fraction after it), or null.
function tafVisibilityText(token, next) {
  // Each of these begins with a digit, P or M: most words are ruled out by their first letter.
  const first = token.charCodeAt(0);
  if (!(first >= 48 && first <= 57) && first !== 80 && first !== 77) return null;
  if (TAF_VISIBILITY.test(token)) return `${token}m`;
  if (token === 'P6SM') return TAF_MORE_THAN_6_SM;
  if (TAF_VISIBILITY_SM.test(token)) return token;
  if (/^\d$/.test(token) && next !== undefined && TAF_FRACTION_SM.test(next)) return `${token} ${next}`;
  return null;
}
