// nimbra's page: the METAR decoder. A classic script, after numbers.js; it uses no DOM.
'use strict';

// == METAR decoder: report text -> MetarData ==

// Unicode white space: what \s matches, plus NEL (U+0085), which \s leaves out.
const WHITE_SPACE_RUN = /[\s\u0085]+/g;

// A report as the decoders take it: white space trimmed from both ends, every inner run of it
// (tabs, line breaks, double blanks from pasting) made one blank, upper-cased by full Unicode
// case mapping. The decoders cut reports at single blanks, so a pasted report decodes as its
// single-spaced form.
function normaliseReport(text) {
  return withoutEndMarks(text).replace(WHITE_SPACE_RUN, ' ').trim().toUpperCase();
}

// "=" ends a report in bulletins and briefing pages, line by line; it is no part of the
// group it is written onto ("NOSIG=", "CAVOK="). Taken with the blanks before it, so a
// single-spaced text stays single-spaced.
const END_MARK = / *=+(?=[\s\u0085]|$)/g;
function withoutEndMarks(text) {
  return text.includes('=') ? text.replace(END_MARK, '') : text;
}

// A report is decoded in three steps: its head (report type, remarks, trend) is set apart, the
// group readers of METAR_READERS read the observation, and the values that follow from what was
// read are derived. The readers run in table order over a working copy of the observation; each
// searches what the earlier ones left and cuts out what it takes, so the order matters where a
// reader's pattern could also match a group that an earlier one takes.
const METAR_REPORT_TYPE = /^(?:METAR|SPECI)(?: +COR)? +(?=\S)/;
// The wind group and the shape of a weather code are the same in a METAR and a TAF.
const WIND_GROUP = /(\d{3}|VRB)(\d{2,3})(?:G(\d{2,3}))?(KT|MPS|KMH)/;
// Knots per unit of a wind speed; every card shows knots.
const KNOTS_PER_WIND_UNIT = { KT: 1, MPS: 1.943844, KMH: 0.539957 };
// A trend is a forecast: the observation ends at the first trend word that stands alone.
const METAR_TREND = / (?:TEMPO|BECMG|NOSIG)(?= |$)/;
// "1 1/2SM", "1/2SM", "1/16SM", "M1/4SM" (less than a quarter: read as the quarter). A zero
// denominator is no visibility, so the pattern does not admit it.
const METAR_VISIBILITY_FRACTION_SM = / (?:(\d)\s)?M?(\d)\/([1-9]\d?)SM/;
// "10SM", "P6SM", "M1SM". More than three significant digits is no real visibility and would
// only produce absurd distances, so such a group is not read.
const METAR_VISIBILITY_WHOLE_SM = / P?M?0*(\d{1,3})SM/;
// "7000NDV" (no directional variation) is 7000 m; a direction ("4000NE") is not read.
const METAR_VISIBILITY_METERS = / (\d{4})(?:NDV)?(?= )/;
// The visibility the station could not measure.
const METAR_VISIBILITY_MISSING = / \/\/\/\/(?:SM)?(?= )/g;
// A runway visual range is taken with the rest of its token (tendency, variation, unit), so a
// trailing "FT" or "U" is never left behind to pass for a weather code.
const METAR_RVR = /R(\d{2}[RLC]?)\/([PM]?\d{4})(?!\d)(\S*)/g;
const METAR_PRESSURE = /Q(\d{4})|A(\d{4})/;
// The leading space makes the group begin a token, so "BKN040///" or "R09/////" never match.
const METAR_TEMPERATURE = / (M)?(\d{2})\/(M)?(\d{2})?/;
const METAR_CLOUD = /(FEW|SCT|BKN|OVC)(\d{3})(CB|TCU)?/g;
const METAR_VERTICAL_VISIBILITY = /VV(\d{3})/g;
// Groups that report the sky though they set nothing: an unmeasured vertical visibility and
// the no-cloud words. The temperature reader cuts "23/" out of "NCD 23///", leaving "NCD//".
const METAR_SKY_WORDS = / (?:VV\/\/\/|SKC|CLR|NSC|NCD)(?=\/* )/g;
// Groups the station sends with its values not reported: a wind ("/////KT", "00///KT"), a
// pressure, a sky ("//////", "/////////"), a temperature or dew point half ("///12", "XX/XX"),
// present weather not observed ("//") and the US "M" for a missing field.
const METAR_WIND_MISSING = / (?=[\d\/]*\/)[\d\/]{5,6}(?:G[\d\/]{2,3})?(?:KT|MPS|KMH)(?= )/;
const METAR_PRESSURE_MISSING = / [QA]\/{4}(?= )/g;
const METAR_SKY_MISSING = / \/{5,9}(?= )/g;
const METAR_TEMPERATURE_MISSING = / (?:\/\/|XX|M)\/(?:(M)?(\d{2})|\/\/|XX|M)?(?= )/;
const METAR_WEATHER_MISSING = / \/\/(?= )/g;
const METAR_FIELD_MISSING = / M(?= )/g;
// A cloud group whose cover, base or both the station could not measure: "BKN///",
// "///CB", "//////TCU", "///040", "///040///".
const METAR_CLOUD_UNMEASURED = / (FEW|SCT|BKN|OVC|\/\/\/)(\d{3}|\/\/\/)?(CB|TCU|\/\/\/)?(?= )/g;
// Automated, and corrected ("COR", or "CCA", "CCB" ... for the first, second ... correction).
const METAR_REPORT_MARKS = / (AUTO|COR|CC[A-Z])(?= )/g;
// Recent weather: what fell or happened since the last report, not now ("RETSRA", "RE//").
const METAR_RECENT_WEATHER = / RE([A-Z+-]{2,9}|\/\/)(?= )/g;
// Wind shear on the approach or take-off path: one runway, or all of them.
const METAR_WIND_SHEAR = / WS (?:(ALL RWY)|RWY ?(\d{2}[LRC]?)|R(\d{2}[LRC]?))(?= )/g;
// Runway state: runway (or R88, all runways; R99, the last report repeated), deposit, extent,
// depth, braking; or "CLRD" (contamination cleared) and braking; "R/SNOCLO" and "SNOCLO"
// (the airport closed by snow). The old form has the runway's two digits and no "R/".
const METAR_RUNWAY_STATE = / (?:R(\d{2}[LRC]?)\/|(\d{2}))(?:([\d\/])([\d\/])(\d{2}|\/\/)|(CLRD))(\d{2}|\/\/)(?= )/g;
const METAR_SNOW_CLOSED = / (?:R\/)?SNOCLO(?= )/;
// The lowest visibility, with its direction, right after the prevailing one ("9999 1500SW").
// The prevailing one is looked behind for at the end, once the group itself is found: a look
// behind first would be tried at every character of the text.
const METAR_LOWEST_VISIBILITY = / (\d{4})(N|NE|E|SE|S|SW|W|NW)(?= )(?<= \d{4}(?:NDV)? \d{4}[NESW]{1,2})/;
const METAR_DAY_TIME = / (\d{2})(\d{2})(\d{2})Z(?= )/;
// The sector a wind's direction varies over, clockwise from the first direction to the second.
const METAR_WIND_VARIATION = / ([0-3]\d{2})V([0-3]\d{2})(?= )/;
// What a runway visual range's token holds after its first distance: the top of a varying
// range, the unit, the tendency (U rising, D falling, N no change), as in "V1900U", "VP1500FT/D".
const METAR_RVR_REST = /^(?:V([PM]?\d{4}))?(FT)?\/?([UDN])?$/;
// A present-weather group: intensity or vicinity, an optional descriptor, then precipitation
// (one kind or more) or one obscuration or other phenomenon; TS (with its intensity, "-TS",
// "+TS"), VCTS and VCSH stand alone.
// Anything else (AUTO, CLR, RERA, colour states ...) is no weather.
const WEATHER_CODE = new RegExp('^(?:(?:[+-]|VC)?(?:MI|PR|BC|DR|BL|SH|TS|FZ)?'
  + '(?:(?:DZ|RA|SN|SG|IC|PL|GR|GS|UP)+|BR|FG|FU|VA|DU|SA|HZ|PY|PO|SQ|FC|SS|DS)|(?:[+-]|VC)?TS|VCSH)$');

// A word that can be a weather code: one never begins with a digit and always ends with a
// letter. Most words of a report are groups of figures, ruled out here before the pattern.
function mayBeWeather(word) {
  const first = word.charCodeAt(0);
  const last = word.charCodeAt(word.length - 1);
  return !(first >= 48 && first <= 57) && last >= 65 && last <= 90;
}

const METAR_METERS_PER_MILE = 1609.34;
const METAR_HPA_PER_INCH_HG = 33.8639;
// "9999" and CAVOK: ten kilometres or more, which is taken as 6.2 statute miles.
const METAR_TEN_KM_METERS = 9999;
const METAR_TEN_KM_MILES = 6.2;
// Metres are classed for the flight category by the usual equivalents: 1600 m is 1 SM,
// 4800 m is 3 SM, 8000 m is 5 SM.
const METAR_CATEGORY_METERS_PER_MILE = 1600;
// Without a reported visibility, mist, haze, smoke and fog limit it to 2000 m.
const METAR_OBSCURATION_LIMIT_METERS = 2000;
const METAR_OBSCURATION = /HZ|FU|BR|FG/;
// In the vicinity, shallow, in patches or partial: not over the whole airport.
const METAR_NOT_OVER_AIRPORT = /^[+-]?(?:VC|MI|BC|PR)/;
// A weather code's parts: intensity or vicinity, descriptor, then its precipitation kinds, as
// /^([+-]|VC)?(MI|PR|BC|DR|BL|SH|TS|FZ)?((?:DZ|RA|SN|SG|IC|PL|GR|GS|UP)*)/ gives them: each
// part is taken where it stands (nothing after it could make the pattern take less), read by
// hand since a search costs more than the rest of a code's effects.
const WEATHER_DESCRIPTORS = ['MI', 'PR', 'BC', 'DR', 'BL', 'SH', 'TS', 'FZ'];
const PRECIPITATION_KINDS = ['DZ', 'RA', 'SN', 'SG', 'IC', 'PL', 'GR', 'GS', 'UP'];
function weatherCodeParts(code) {
  let at = 0;
  let intensity;
  if (code[0] === '+' || code[0] === '-') intensity = code[0];
  else if (code.startsWith('VC')) intensity = 'VC';
  if (intensity !== undefined) at = intensity.length;
  let descriptor = code.slice(at, at + 2);
  if (WEATHER_DESCRIPTORS.includes(descriptor)) at += 2;
  else descriptor = undefined;
  const from = at;
  while (PRECIPITATION_KINDS.includes(code.slice(at, at + 2))) at += 2;
  return [intensity, descriptor, code.slice(from, at)];
}

// Simulator precipitation rate (mm/h) for a kind of precipitation with its intensity (and for
// showers of rain); a code takes the rate of each kind it holds (applyWeatherEffects).
const PRECIPITATION_RATES = new Map([
  ['-RA', 0.5], ['RA', 2.0], ['+RA', 6.0],
  ['-DZ', 0.3], ['DZ', 1.0], ['+DZ', 2.5],
  ['-SN', 0.5], ['SN', 1.5], ['+SN', 4.0],
  ['SHRA', 4.0], ['+SHRA', 8.0],
  ['GR', 5.0], ['GS', 3.0],
  // Ice pellets, snow grains, ice crystals and precipitation of unknown kind fall lightly.
  ['-PL', 0.5], ['PL', 1.0], ['+PL', 2.5],
  ['-SG', 0.3], ['SG', 0.5], ['+SG', 1.0],
  ['IC', 0.1],
  ['-UP', 0.5], ['UP', 1.0], ['+UP', 2.5],
]);

// A statute-mile visibility as the report gave it: { miles: "1 1/2", limit: "P" (more
// than), "M" (less than) or "" }.
function statuteMilesAsReported(group, miles) {
  const limit = /^ (?:\d\s)?([PM])/.exec(group);
  return { miles, limit: limit ? limit[1] : '' };
}

// A wind speed's digits in whole knots, halves up.
function windKnots(digits, unit) {
  return unit === 'KT' ? digitsValue(digits) : roundHalfUp(digitsValue(digits) * KNOTS_PER_WIND_UNIT[unit]);
}

// Two digits with an optional "M" (minus) in front; "M00" gives 0, not -0.
function signedWhole(minus, digits) {
  const value = digitsValue(digits);
  return minus && value !== 0 ? -value : value;
}

// The runway of an old-form runway state: a right runway has 50 added (74 is 24R); "88" (every
// runway) and "99" (the last report repeated) stay as they are.
function oldFormRunway(digits) {
  const number = digitsValue(digits);
  return number > 50 && number <= 86 ? `${twoDigits(number - 50)}R` : digits;
}

// The letters, digits and slash of a text as bits, one for each letter, one for all digits and
// one for the slash, and one for two slashes side by side (the groups not reported): the bits
// of a text hold those of any string it holds, so comparing them rules most readers' strings
// out before any search of the text.
const CHAR_BITS = charBitTable();
const SLASH_PAIR_BIT = 1 << 28;
function charBitTable() {
  const table = new Int32Array(128);
  for (let code = 65; code <= 90; code += 1) table[code] = 1 << (code - 65);
  for (let code = 48; code <= 57; code += 1) table[code] = 1 << 26;
  table[47] = 1 << 27;
  return table;
}
function charBits(text) {
  let bits = 0;
  let before = 0;
  for (let at = 0; at < text.length; at += 1) {
    const code = text.charCodeAt(at);
    if (code < 128) bits |= CHAR_BITS[code];
    if (code === 47 && before === 47) bits |= SLASH_PAIR_BIT;
    before = code;
  }
  return bits;
}

// A reader table as the decoders run it: every entry with the same fields (an entry's own
// fields, the rest unset), so that reading a field is one look-up and not a search among
// as many kinds of object as there are readers; and the bits of its `needs` worked out once.
function readerTable(readers) {
  return readers.map((reader) => ({
    name: reader.name,
    pattern: reader.pattern ?? null,
    word: reader.word ?? null,
    take: reader.take,
    every: reader.every ?? false,
    keep: reader.keep ?? false,
    oneOf: reader.oneOf ?? null,
    reports: reader.reports ?? false,
    needs: reader.needs ?? null,
    whole: reader.whole ?? null,
    ends: reader.ends ?? null,
    needBits: reader.needs ? reader.needs.map(charBits) : null,
  }));
}

// Whether the text, whose charBits are `bits`, holds one of the reader's `needs`.
function holdsNeeded(reader, text, bits) {
  const { needs, needBits } = reader;
  for (let i = 0; i < needs.length; i += 1) {
    if ((bits & needBits[i]) === needBits[i] && text.includes(needs[i])) return true;
  }
  return false;
}

// == Whole words: the recognisers of the common groups ==
// A reader's `whole` says whether one whole word (no blank in it) is exactly its group, and
// gives the match its pattern would give in the working text, or null. Character checks
// only: the fast path of readStandardMetar uses them to read a well-formed observation
// without a search. Each accepts only words its pattern matches whole, so a word it turns
// down goes to the engine. m[0] is the word itself, without the blank in front that a pattern
// may take with it: only the statute miles' and the sky words' takes read m[0], and their
// recognisers give it with the blank (a copy of each word costs more than most recognisers).
// `ends` lists the characters such a word may begin with and those it may end with, so that
// a word is offered only to the readers that may take it.
const DIGITS = '0123456789';
const LETTERS = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ';
const isDigitCode = (code) => code >= 48 && code <= 57;
const isLetterCode = (code) => code >= 65 && code <= 90;
// Whether word[from, to) is all digits.
function digitsIn(word, from, to) {
  for (let at = from; at < to; at += 1) if (!isDigitCode(word.charCodeAt(at))) return false;
  return true;
}
// How many digits run from `from`.
function digitRun(word, from) {
  let at = from;
  while (at < word.length && isDigitCode(word.charCodeAt(at))) at += 1;
  return at - from;
}

// Four letters or digits, a letter first, and none of the words whose patterns would also
// take the first word: "AUTO", "RE" and two letters (recent weather), "P1SM" or "M1SM" (the
// miles' pattern has no end). The station stays in the text; four characters with no slash
// are too few for any other pattern.
function stationWord(word) {
  const first = word.charCodeAt(0);
  if (word.length !== 4 || !isLetterCode(first) || word === 'AUTO' || word.startsWith('RE')
    || ((first === 77 || first === 80) && isDigitCode(word.charCodeAt(1)) && word.endsWith('SM'))) return null;
  for (let at = 1; at < 4; at += 1) {
    const code = word.charCodeAt(at);
    if (!isLetterCode(code) && !isDigitCode(code)) return null;
  }
  return [word, word];
}
function reportMarkWord(word) {
  if (word === 'AUTO' || word === 'COR'
    || (word.length === 3 && word.startsWith('CC') && isLetterCode(word.charCodeAt(2)))) return [word, word];
  return null;
}
function cavokWord(word) {
  return word === 'CAVOK' ? ['CAVOK'] : null;
}
// The speed and the gust of two or three digits each, then the unit: the pattern's greedy
// runs stop at the letter after them, so its captures are these.
function windWord(word) {
  if (word.length < 7) return null;
  const variable = word.startsWith('VRB');
  if (!variable && !digitsIn(word, 0, 3)) return null;
  const speed = digitRun(word, 3);
  if (speed < 2 || speed > 3) return null;
  let at = 3 + speed;
  let gust;
  if (word.charCodeAt(at) === 71) {
    const gustLength = digitRun(word, at + 1);
    if (gustLength < 2 || gustLength > 3) return null;
    gust = word.slice(at + 1, at + 1 + gustLength);
    at += 1 + gustLength;
  }
  const unit = word.slice(at);
  if (unit !== 'KT' && unit !== 'MPS' && unit !== 'KMH') return null;
  return [word, variable ? 'VRB' : word.slice(0, 3), word.slice(3, 3 + speed), gust, unit];
}
function windVariationWord(word) {
  if (word.length !== 7 || word.charCodeAt(3) !== 86) return null;
  const a = word.charCodeAt(0);
  const b = word.charCodeAt(4);
  if (a < 48 || a > 51 || b < 48 || b > 51 || !digitsIn(word, 1, 3) || !digitsIn(word, 5, 7)) return null;
  return [word, word.slice(0, 3), word.slice(4)];
}
function tenKilometresWord(word) {
  return word === '9999' ? ['9999'] : null;
}
// "1/2SM", "M1/4SM", "1/16SM"; and "1 1/2SM", the one group of two words: the fast path
// offers a word of one digit together with the word after it.
function fractionMilesWord(word) {
  const whole = word.charCodeAt(1) === 32 && isDigitCode(word.charCodeAt(0)) ? word[0] : undefined;
  let at = whole === undefined ? 0 : 2;
  if (word.charCodeAt(at) === 77) at += 1;
  const end = word.length - 2;
  if (!word.endsWith('SM') || !isDigitCode(word.charCodeAt(at)) || word.charCodeAt(at + 1) !== 47) return null;
  const over = at + 2;
  const first = word.charCodeAt(over);
  if (!(first >= 49 && first <= 57) || end - over < 1 || end - over > 2 || !digitsIn(word, over, end)) return null;
  return [` ${word}`, whole, word[at], word.slice(over, end)];
}
// "P6SM", "M1SM", "10SM", "010SM": the pattern's zeros in front are all but the last
// digit's, and three digits at most are left.
function wholeMilesWord(word) {
  let at = 0;
  if (word.charCodeAt(at) === 80) at += 1;
  if (word.charCodeAt(at) === 77) at += 1;
  const end = word.length - 2;
  if (end <= at || !word.endsWith('SM') || !digitsIn(word, at, end)) return null;
  while (at < end - 1 && word.charCodeAt(at) === 48) at += 1;
  if (end - at > 3) return null;
  return [` ${word}`, word.slice(at, end)];
}
function metresWord(word) {
  if (!(word.length === 4 || (word.length === 7 && word.endsWith('NDV'))) || !digitsIn(word, 0, 4)) return null;
  return [word, word.slice(0, 4)];
}
function visibilityMissingWord(word) {
  return word === '////' || word === '////SM' ? [word] : null;
}
// Runway, distance, then the rest of the word as METAR_RVR_REST reads it (no unit letters
// there for the wind's pattern, which runs before, to find).
const RVR_WORD = /^R(\d{2}[RLC]?)\/([PM]?\d{4})(?!\d)(\S*)$/;
function rvrWord(word) {
  if (word.charCodeAt(0) !== 82) return null;
  const m = RVR_WORD.exec(word);
  return m && METAR_RVR_REST.test(m[3]) ? [m[0], m[1], m[2], m[3]] : null;
}
function pressureWord(word) {
  const letter = word.charCodeAt(0);
  if (word.length !== 5 || (letter !== 81 && letter !== 65) || !digitsIn(word, 1, 5)) return null;
  const digits = word.slice(1);
  return letter === 81 ? [word, digits, undefined] : [word, undefined, digits];
}
function pressureAgainWord(word) {
  return pressureWord(word) ? [word] : null;
}
// "12/08", "M01/M03", "12/": a dew point, when there is one, is whole.
function temperatureWord(word) {
  let at = 0;
  const minus = word.charCodeAt(0) === 77 ? 'M' : undefined;
  if (minus) at += 1;
  if (!digitsIn(word, at, at + 2) || word.charCodeAt(at + 2) !== 47) return null;
  const temperature = word.slice(at, at + 2);
  at += 3;
  if (at === word.length) return [word, minus, temperature, undefined, undefined];
  const dewMinus = word.charCodeAt(at) === 77 ? 'M' : undefined;
  if (dewMinus) at += 1;
  if (word.length !== at + 2 || !digitsIn(word, at, at + 2)) return null;
  return [word, minus, temperature, dewMinus, word.slice(at)];
}
const CLOUD_COVERS = ['FEW', 'SCT', 'BKN', 'OVC'];
// "BKN040", "BKN040CB", and either with "///" after it (the type not observed): the pattern
// stops before the slashes, which the unmeasured clouds' reader then takes, setting nothing.
function cloudWord(word) {
  if (word.length < 6 || !digitsIn(word, 3, 6)) return null;
  const cover = word.slice(0, 3);
  if (!CLOUD_COVERS.includes(cover)) return null;
  const end = word.endsWith('///') ? word.length - 3 : word.length;
  const type = end === 6 ? undefined : word.slice(6, end);
  if (type !== undefined && type !== 'CB' && type !== 'TCU') return null;
  return [end === word.length ? word : word.slice(0, end), cover, word.slice(3, 6), type];
}
// A cover, base and type of which some were not measured ("BKN///", "///CB", "///040///"),
// not all slashes (those are the missing temperature's or sky's).
function cloudUnmeasuredWord(word) {
  const cover = word.slice(0, 3);
  if (!CLOUD_COVERS.includes(cover) && cover !== '///') return null;
  let at = 3;
  let base;
  if (word.startsWith('///', at) || digitsIn(word, at, at + 3)) {
    base = word.slice(at, at + 3);
    at += 3;
  }
  const type = at === word.length ? undefined : word.slice(at);
  if (type !== undefined && type !== 'CB' && type !== 'TCU' && type !== '///') return null;
  if (cover === '///' && (base === undefined || base === '///') && (type === undefined || type === '///')) return null;
  return [word, cover, base, type];
}
function verticalVisibilityWord(word) {
  return word.length === 5 && word.startsWith('VV') && digitsIn(word, 2, 5) ? [word, word.slice(2)] : null;
}
function skyWord(word) {
  return word === 'VV///' || word === 'SKC' || word === 'CLR' || word === 'NSC' || word === 'NCD' ? [` ${word}`] : null;
}
function recentWeatherWord(word) {
  if (word.length < 4 || word.length > 11 || !word.startsWith('RE')) return null;
  if (word === 'RE//') return [word, '//'];
  for (let at = 2; at < word.length; at += 1) {
    const code = word.charCodeAt(at);
    if (!isLetterCode(code) && code !== 43 && code !== 45) return null;
  }
  return [word, word.slice(2)];
}
// "//": present weather not observed.
function weatherMissingWord(word) {
  return word === '//' ? ['//'] : null;
}
// "/////KT", "00///KT", "/////G//KT": five or six digits or slashes, a slash among them, and
// no wind group after the slash ("/27015KT"), which the wind's reader takes first.
function windMissingWord(word) {
  if (WIND_GROUP.test(word)) return null;
  let at = 0;
  let slash = false;
  for (; at < word.length; at += 1) {
    const code = word.charCodeAt(at);
    if (code === 47) slash = true;
    else if (!isDigitCode(code)) break;
  }
  if (!slash || at < 5 || at > 6) return null;
  if (word.charCodeAt(at) === 71) {
    let gust = at + 1;
    while (gust < word.length && (word.charCodeAt(gust) === 47 || isDigitCode(word.charCodeAt(gust)))) gust += 1;
    if (gust - at - 1 < 2 || gust - at - 1 > 3) return null;
    at = gust;
  }
  const unit = word.slice(at);
  return unit === 'KT' || unit === 'MPS' || unit === 'KMH' ? [word] : null;
}
function pressureMissingWord(word) {
  return word === 'Q////' || word === 'A////' ? [word] : null;
}
// Five to nine slashes (five are the missing temperature's when it has not read a word).
function skyMissingWord(word) {
  if (word.length < 5 || word.length > 9) return null;
  for (let at = 0; at < word.length; at += 1) if (word.charCodeAt(at) !== 47) return null;
  return [word];
}
// "//", "XX" or "M", a slash, then a dew point, "//", "XX", "M" or nothing: "XX/XX", "/////",
// "M/M05".
function temperatureMissingWord(word) {
  let at;
  if (word.startsWith('//') || word.startsWith('XX')) at = 2;
  else if (word.startsWith('M')) at = 1;
  else return null;
  if (word.charCodeAt(at) !== 47) return null;
  const rest = word.slice(at + 1);
  if (rest === '' || rest === '//' || rest === 'XX' || rest === 'M') return [word, undefined, undefined];
  const minus = rest.charCodeAt(0) === 77 ? 'M' : undefined;
  const from = minus ? 1 : 0;
  if (rest.length !== from + 2 || !digitsIn(rest, from, from + 2)) return null;
  return [word, minus, rest.slice(from)];
}
const isDigitOrSlash = (code) => code === 47 || isDigitCode(code);
// Two digits or "//" at `from`, or null.
function digitOrSlashPair(word, from) {
  return digitsIn(word, from, from + 2) || word.startsWith('//', from) ? word.slice(from, from + 2) : null;
}
// "R24/290195", "R24/CLRD70", "R24L/29//95"; the old form "24290195", "24CLRD70". Not a
// runway visual range's word ("R24/2901//"): that reader runs first and would take it.
function runwayStateWord(word) {
  let at;
  let runway;
  let digits;
  if (word.charCodeAt(0) === 82) {
    at = word.indexOf('/');
    if (at < 3 || at > 4 || !digitsIn(word, 1, 3)) return null;
    if (at === 4 && !'LRC'.includes(word[3])) return null;
    runway = word.slice(1, at);
    at += 1;
    if (digitsIn(word, at, at + 4) && !isDigitCode(word.charCodeAt(at + 4))) return null;
  } else {
    if (!digitsIn(word, 0, 2)) return null;
    digits = word.slice(0, 2);
    at = 2;
  }
  if (word.length === at + 6 && word.startsWith('CLRD', at)) {
    const braking = digitOrSlashPair(word, at + 4);
    return braking && [word, runway, digits, undefined, undefined, undefined, 'CLRD', braking];
  }
  if (word.length !== at + 6 || !isDigitOrSlash(word.charCodeAt(at)) || !isDigitOrSlash(word.charCodeAt(at + 1))) return null;
  const depth = digitOrSlashPair(word, at + 2);
  const braking = digitOrSlashPair(word, at + 4);
  return depth && braking && [word, runway, digits, word[at], word[at + 1], depth, undefined, braking];
}
function dayTimeWord(word) {
  if (word.length !== 7 || word.charCodeAt(6) !== 90 || !digitsIn(word, 0, 6)) return null;
  return [word, word.slice(0, 2), word.slice(2, 4), word.slice(4, 6)];
}
function fieldMissingWord(word) {
  return word === 'M' ? ['M'] : null;
}
// The weather reader's own test; its take gets the word.
function weatherWord(word, station) {
  return mayBeWeather(word) && WEATHER_CODE.test(word) && word !== station ? word : null;
}

// The group readers of an observation, in the order they run. Each has a name, the pattern of
// its group in the working text (a space on each side of every word), and `take`, which sets
// the record from one match. `every` reads all matches, left to right, instead of the first;
// `keep` leaves the match in the text; of the readers sharing a `oneOf`, only the first that
// finds something reads; `reports` marks the groups that make a text an observation.
// `needs` lists strings one of which the working text holds wherever the pattern matches (in
// the match, with the blank after it where the pattern looks for one): while the text holds
// none of them the pattern is not run, since a search of the whole text costs far more than a
// look for a few letters and most readers find nothing in most reports. A reader without
// `needs` always searches.
// `word` readers run last and test each word that is left whole.
// `whole` and `ends`: the reader's recogniser of a whole word and the characters such a word
// may begin and end with, for the fast path (readStandardMetar); a reader without them sends
// any report that holds its group to the engine.
const METAR_READERS = readerTable([
  // Left in the text: the readers below have always seen the station, and decode the same for it.
  { name: 'station', whole: stationWord, pattern: /^ ([^ ]*)/, keep: true,
    take: (data, m) => { data.icao = m[1]; } },
  { name: 'report marks', whole: reportMarkWord, ends: ['AC', LETTERS], needs: [' AUTO', ' COR', ' CC'], pattern: METAR_REPORT_MARKS, every: true,
    take: (data, m) => {
      if (m[1] === 'AUTO') data.automated = true;
      else data.corrected = true;
    } },
  { name: 'CAVOK', whole: cavokWord, ends: ['C', 'K'], needs: [' CAVOK'], pattern: / CAVOK(?= )/, reports: true,
    take: (data) => { data.cavok = true; } },
  { name: 'wind', whole: windWord, ends: [DIGITS + 'V', 'THS'], needs: ['KT', 'MPS', 'KMH'], pattern: WIND_GROUP, reports: true,
    take: (data, m) => {
      data.wind.dir = m[1] === 'VRB' ? '000' : m[1];
      data.wind.variable = m[1] === 'VRB';
      data.wind.speed = windKnots(m[2], m[4]);
      if (m[3] !== undefined) data.wind.gust = windKnots(m[3], m[4]);
    } },
  { name: 'wind missing', whole: windMissingWord, ends: [DIGITS + '/', 'THS'], needs: ['KT ', 'MPS ', 'KMH '], pattern: METAR_WIND_MISSING, take: () => {} },
  { name: 'wind variation', whole: windVariationWord, ends: ['0123', DIGITS], pattern: METAR_WIND_VARIATION,
    take: (data, m) => {
      const [from, to] = [digitsValue(m[1]), digitsValue(m[2])];
      if (from <= 360 && to <= 360) data.wind.variation = { from, to };
    } },
  // Before the prevailing visibility, which it needs in front of it.
  { name: 'lowest visibility', pattern: METAR_LOWEST_VISIBILITY,
    take: (data, m) => { data.visibility.lowest = { meters: digitsValue(m[1]), direction: m[2] }; } },
  // One visibility: the first of these four kinds that the report holds, wherever it stands,
  // so "9999" wins over a "6000" or "1/2SM" in front of it, and miles over metres.
  { name: 'visibility 10 km', whole: tenKilometresWord, ends: ['9', '9'], needs: [' 9999'], pattern: / 9999(?= )/, oneOf: 'visibility', reports: true,
    take: (data) => { data.visibility.meters = METAR_TEN_KM_METERS; } },
  { name: 'visibility fraction SM', whole: fractionMilesWord, ends: [DIGITS + 'M', 'M'], needs: ['SM'], pattern: METAR_VISIBILITY_FRACTION_SM, oneOf: 'visibility', reports: true,
    take: (data, m) => {
      const whole = m[1] === undefined ? 0 : digitsValue(m[1]);
      data.visibility.miles = whole + digitsValue(m[2]) / digitsValue(m[3]);
      data.visibility.statute = statuteMilesAsReported(m[0], `${whole ? `${whole} ` : ''}${m[2]}/${m[3]}`);
    } },
  { name: 'visibility SM', whole: wholeMilesWord, ends: [DIGITS + 'PM', 'M'], needs: ['SM'], pattern: METAR_VISIBILITY_WHOLE_SM, oneOf: 'visibility', reports: true,
    take: (data, m) => {
      data.visibility.miles = digitsValue(m[1]);
      data.visibility.statute = statuteMilesAsReported(m[0], m[1]);
    } },
  { name: 'visibility metres', whole: metresWord, ends: [DIGITS, DIGITS + 'V'], pattern: METAR_VISIBILITY_METERS, oneOf: 'visibility', reports: true,
    take: (data, m) => { data.visibility.meters = digitsValue(m[1]); } },
  // The station says it has no visibility to give (also beside a "////SM").
  { name: 'visibility missing', whole: visibilityMissingWord, ends: ['/', '/M'], needs: [' ////'], pattern: METAR_VISIBILITY_MISSING, every: true, take: () => {} },
  { name: 'runway visual range', whole: rvrWord, ends: ['R', DIGITS + 'TUDN/'], needs: ['R'], pattern: METAR_RVR, every: true, reports: true,
    take: (data, m) => {
      const entry = { runway: m[1], distance: m[2], unit: m[3].includes('FT') ? 'ft' : 'm' };
      const rest = METAR_RVR_REST.exec(m[3]);
      if (rest && rest[1]) entry.upper = rest[1];
      if (rest && rest[3]) entry.tendency = rest[3];
      data.rvr.push(entry);
    } },
  // Before the runway visual ranges and the temperature, whose patterns a runway state's
  // digits could otherwise feed.
  { name: 'runway state', whole: runwayStateWord, ends: ['R' + DIGITS, DIGITS + '/'], pattern: METAR_RUNWAY_STATE, every: true,
    take: (data, m) => {
      const runway = m[1] ?? oldFormRunway(m[2]);
      (data.runwayStates ??= []).push(m[6] ? { runway, cleared: true, braking: m[7] }
        : { runway, deposit: m[3], extent: m[4], depth: m[5], braking: m[7] });
    } },
  { name: 'airport closed by snow', needs: ['SNOCLO'], pattern: METAR_SNOW_CLOSED,
    take: (data) => { (data.runwayStates ??= []).push({ runway: null, snowClosed: true }); } },
  { name: 'wind shear', needs: [' WS '], pattern: METAR_WIND_SHEAR, every: true,
    take: (data, m) => { (data.windShear ??= []).push(m[1] ? 'ALL' : (m[2] ?? m[3])); } },
  // A runway visual range the station could not measure ("R09/////").
  { name: 'runway visual range missing', needs: ['////'], pattern: / R\d{2}[LRC]?\/\/{4}\S*(?= )/g, every: true, take: () => {} },
  { name: 'pressure', whole: pressureWord, ends: ['QA', DIGITS], pattern: METAR_PRESSURE, reports: true,
    take: (data, m) => {
      data.pressure = m[1] !== undefined ? digitsValue(m[1]) : roundHalfUp((digitsValue(m[2]) / 100) * METAR_HPA_PER_INCH_HG);
      // Inches as reported, since whole hectopascals lose their hundredths.
      if (m[2] !== undefined) data.pressureInches = `${m[2].slice(0, 2)}.${m[2].slice(2)}`;
    } },
  { name: 'temperature', whole: temperatureWord, ends: ['M' + DIGITS, DIGITS + '/'], needs: ['/'], pattern: METAR_TEMPERATURE, reports: true,
    take: (data, m) => {
      data.temp = signedWhole(m[1], m[2]);
      if (m[4] !== undefined) data.dewPoint = signedWhole(m[3], m[4]);
    } },
  // The same pressure in the other unit ("Q1015 A2997"): the first read stands.
  { name: 'pressure again', whole: pressureAgainWord, ends: ['QA', DIGITS], needs: [' Q', ' A'], pattern: / [QA]\d{4}(?= )/g, every: true, take: () => {} },
  { name: 'pressure missing', whole: pressureMissingWord, ends: ['QA', '/'], needs: ['Q////', 'A////'], pattern: METAR_PRESSURE_MISSING, every: true, take: () => {} },
  { name: 'temperature missing', whole: temperatureMissingWord, ends: ['/XM', DIGITS + '/XM'], needs: ['/'], pattern: METAR_TEMPERATURE_MISSING,
    take: (data, m) => { if (m[2] !== undefined) data.dewPoint = signedWhole(m[1], m[2]); } },
  { name: 'clouds', whole: cloudWord, ends: ['FSBO', DIGITS + 'BU/'], needs: ['FEW', 'SCT', 'BKN', 'OVC'], pattern: METAR_CLOUD, every: true, reports: true,
    take: (data, m) => {
      const base = digitsValue(m[2]) * 100;
      data.clouds.push({ cover: m[1], base, type: m[3] || null });
      if ((m[1] === 'BKN' || m[1] === 'OVC') && base < data.ceiling) data.ceiling = base;
    } },
  // A layer the station saw but could not measure whole: shown, and a convective one set.
  { name: 'sky missing', whole: skyMissingWord, ends: ['/', '/'], needs: ['/////'], pattern: METAR_SKY_MISSING, every: true,
    take: (data) => { data.skyNotObserved = true; } },
  { name: 'clouds unmeasured', whole: cloudUnmeasuredWord, ends: ['FSBO/', DIGITS + 'WTNCBU/'], needs: ['FEW', 'SCT', 'BKN', 'OVC', '///'], pattern: METAR_CLOUD_UNMEASURED, every: true,
    take: (data, m) => {
      const type = m[3] === 'CB' || m[3] === 'TCU' ? m[3] : null;
      const cover = m[1] === '///' ? null : m[1];
      const base = m[2] === undefined || m[2] === '///' ? null : digitsValue(m[2]) * 100;
      // A group of slashes alone ("///") says nothing of a layer.
      if (cover === null && base === null && type === null) return;
      data.clouds.push({ cover, base, type });
      data.observed = true;
    } },
  { name: 'recent weather', whole: recentWeatherWord, ends: ['R', LETTERS + '+-/'], needs: [' RE'], pattern: METAR_RECENT_WEATHER, every: true,
    take: (data, m) => { (data.recentWeather ??= []).push(m[1]); } },
  { name: 'weather missing', whole: weatherMissingWord, ends: ['/', '/'], needs: [' // '], pattern: METAR_WEATHER_MISSING, every: true,
    take: (data) => { data.weatherNotObserved = true; } },
  { name: 'field missing', whole: fieldMissingWord, ends: ['M', 'M'], needs: [' M '], pattern: METAR_FIELD_MISSING, every: true, take: () => {} },
  // An obscured sky: a layer at the vertical visibility, overcast for the simulator, and the ceiling.
  { name: 'vertical visibility', whole: verticalVisibilityWord, ends: ['V', DIGITS], needs: ['VV'], pattern: METAR_VERTICAL_VISIBILITY, every: true, reports: true,
    take: (data, m) => {
      const base = digitsValue(m[1]) * 100;
      data.clouds.push({ cover: 'OVC', base, type: null, obscured: true });
      if (base < data.ceiling) data.ceiling = base;
    } },
  // These two set nothing, and stay in the text, where they were never weather.
  { name: 'sky words', whole: skyWord, ends: ['VSCN', '/CRD'], needs: [' VV///', ' SKC', ' CLR', ' NSC', ' NCD'],
    pattern: METAR_SKY_WORDS, every: true, keep: true, reports: true,
    take: (data, m) => {
      const word = m[0].trim();
      // An unmeasured vertical visibility is a sky not observed, not a clear one.
      if (word !== 'VV///') data.clearSky ??= word;
    } },
  { name: 'day and time', whole: dayTimeWord, ends: [DIGITS, 'Z'], needs: ['Z '], pattern: METAR_DAY_TIME, keep: true,
    take: (data, m) => {
      const [day, hour, minute] = [digitsValue(m[1]), digitsValue(m[2]), digitsValue(m[3])];
      if (day >= 1 && day <= 31 && hour <= 23 && minute <= 59) data.time = { day, hour, minute };
    } },
  // Last: a weather code is a word that no reader above took, and never the station.
  { name: 'weather', whole: weatherWord, ends: ['+-' + LETTERS, LETTERS], word: (data, word) => mayBeWeather(word) && WEATHER_CODE.test(word) && word !== data.icao,
    take: (data, word) => { data.weather.push(word); } },
]);

// The working copy of an observation: its text with a space at each end, as the readers have
// left it, and where its pieces came from: piece i starts at `starts[i]` of the working text and
// at `origins[i]` of the first text (the cuts close the gaps, so the pieces shift). What a
// reader reads is marked character by character on the first text (`read`); a word is taken
// when any of its characters is marked. Cutting copies the text once and a few numbers.
// `bits`: what charBits gives for the text as it is now, or more (see cutMatches).
function metarWork(observation) {
  const text = ` ${observation} `;
  return { text, starts: [0], origins: [0], read: readMarks(text.length), bits: charBits(text) };
}

// The marks of what was read, cleared: one array for every report, grown when a report is longer
// than any before, since making a typed array costs more than reading a whole report. Each
// report's marks are read before the next report is decoded.
let METAR_READ_MARKS = new Uint8Array(256);
function readMarks(length) {
  if (METAR_READ_MARKS.length < length) METAR_READ_MARKS = new Uint8Array(length * 2);
  METAR_READ_MARKS.fill(0, 0, length);
  return METAR_READ_MARKS;
}

// Marks the characters of the working text's span [index, index + length) as read, on the
// first text, piece by piece.
function markTaken(work, index, length) {
  const { starts, origins, read } = work;
  const end = index + length;
  let piece = starts.length - 1;
  while (piece > 0 && starts[piece] > index) piece -= 1;
  for (let at = index; at < end; piece += 1) {
    const pieceEnd = piece + 1 < starts.length ? starts[piece + 1] : end;
    const to = pieceEnd < end ? pieceEnd : end;
    const origin = origins[piece] - starts[piece];
    read.fill(1, origin + at, origin + to);
    at = to;
  }
}

// Cuts the spans of `matches` (left to right, apart) out of the working copy: one copy of the
// text, and the pieces it is made of. The kept stretches are joined into one flat string: the
// next search would otherwise have to flatten a concatenation first, which costs more than
// the copy.
function cutMatches(work, matches) {
  const { text, starts, origins } = work;
  const kept = [];
  const keptStarts = [];
  const keptOrigins = [];
  let piece = 0;
  let cut = 0;
  let from = 0;
  for (let m = 0; m <= matches.length; m += 1) {
    const to = m < matches.length ? matches[m].index : text.length;
    if (to > from) {
      // The kept stretch [from, to): its pieces, shifted by what was cut before it.
      kept.push(text.slice(from, to));
      while (piece + 1 < starts.length && starts[piece + 1] <= from) piece += 1;
      for (let at = from; at < to;) {
        keptStarts.push(at - cut);
        keptOrigins.push(origins[piece] + at - starts[piece]);
        const pieceEnd = piece + 1 < starts.length ? starts[piece + 1] : to;
        if (pieceEnd < to) {
          at = pieceEnd;
          piece += 1;
        } else {
          at = to;
        }
      }
    }
    if (m < matches.length) {
      const length = matches[m][0].length;
      from = to + length;
      cut += length;
    }
  }
  work.text = kept.join('');
  work.starts = keptStarts;
  work.origins = keptOrigins;
  // A cut only takes characters away, so the bits stay true of what is left, but for two
  // slashes a cut brought side by side.
  let at = 0;
  for (let i = 0; i + 1 < kept.length; i += 1) {
    at += kept[i].length;
    if (work.text.charCodeAt(at - 1) === 47 && work.text.charCodeAt(at) === 47) work.bits |= SLASH_PAIR_BIT;
  }
}
// What a reader finds in the working text: its first match, or all of them with `every`.
function readerMatches(reader, text) {
  if (!reader.every) {
    const match = reader.pattern.exec(text);
    return match ? [match] : NO_MATCHES;
  }
  let matches = NO_MATCHES;
  reader.pattern.lastIndex = 0;
  for (let match = reader.pattern.exec(text); match !== null; match = reader.pattern.exec(text)) {
    if (matches === NO_MATCHES) matches = [];
    matches.push(match);
    // An empty match moves on by one character, or the search would stand still.
    if (match[0] === '') reader.pattern.lastIndex += 1;
  }
  return matches;
}
const NO_MATCHES = Object.freeze([]);

// The word readers test the words of what is left, as a trim and a split at single spaces
// give them, once over the text.
function readLeftWords(reader, work, data) {
  const { text } = work;
  let at = text.length - text.trimStart().length;
  for (const word of blankSeparated(text.trim())) {
    if (reader.word(data, word)) {
      reader.take(data, word);
      markTaken(work, at, word.length);
    }
    at += word.length + 1;
  }
}

// The words of a text as its split at single blanks gives them (empty between two blanks),
// without a split's call into the engine's runtime, which costs more than the words.
function blankSeparated(text) {
  const words = [];
  let from = 0;
  for (let at = text.indexOf(' '); at !== -1; at = text.indexOf(' ', from)) {
    words.push(text.slice(from, at));
    from = at + 1;
  }
  words.push(text.slice(from));
  return words;
}

// Runs the readers over the observation; returns the working copy as they left it.
function readMetarGroups(observation, data) {
  const work = metarWork(observation);
  let found = NO_MATCHES;
  for (const reader of METAR_READERS) {
    if (reader.oneOf && found.includes(reader.oneOf)) continue;
    if (reader.needs && !holdsNeeded(reader, work.text, work.bits)) continue;
    if (reader.word) {
      readLeftWords(reader, work, data);
      continue;
    }
    const matches = readerMatches(reader, work.text);
    if (matches.length === 0) continue;
    for (const match of matches) {
      reader.take(data, match);
      markTaken(work, match.index, match[0].length);
    }
    if (!reader.keep) cutMatches(work, matches);
    if (reader.reports) data.observed = true;
    if (reader.oneOf) found = [...found, reader.oneOf];
  }
  return work;
}

// A word that no reader reads, left undecoded: letters (with "+" or "-": colour states, "NIL",
// a lone "CB") that are no weather code nor a word a pattern takes whole (those have digits or
// slashes, or are one of these); or a sea state ("W15/S4", "W///S3"), whose letters no pattern
// looks for.
const READ_LETTER_WORDS = ['AUTO', 'COR', 'CAVOK', 'SNOCLO', 'WS', 'M', 'SKC', 'CLR', 'NSC', 'NCD'];
function unreadWord(word) {
  if (word.charCodeAt(0) === 87 && word !== 'WS') {
    let seaState = true;
    for (let at = 1; at < word.length && seaState; at += 1) {
      const code = word.charCodeAt(at);
      seaState = code === 87 || code === 83 || code === 72 || code === 47 || isDigitCode(code);
    }
    if (seaState) return true;
  }
  for (let at = 0; at < word.length; at += 1) {
    const code = word.charCodeAt(at);
    if (!isLetterCode(code) && code !== 43 && code !== 45) return false;
  }
  if (READ_LETTER_WORDS.includes(word) || (word.length === 3 && word.startsWith('CC')) || word.startsWith('RE')
    || CLOUD_COVERS.includes(word.slice(0, 3))) return false;
  return !(mayBeWeather(word) && WEATHER_CODE.test(word));
}

// The readers that may take a whole word, by its first and last characters (ASCII): their
// places in METAR_READERS, in table order. The station's recogniser is for the first word only.
const WHOLE_READERS = wholeReaderTable(METAR_READERS);
function wholeReaderTable(readers) {
  const table = Array.from({ length: 128 * 128 }, () => []);
  readers.forEach((reader, at) => {
    if (!reader.ends) return;
    for (const first of reader.ends[0]) {
      for (const last of reader.ends[1]) table[first.charCodeAt(0) * 128 + last.charCodeAt(0)].push(at);
    }
  });
  return table;
}
// Of each oneOf set, the first reader's place: the set's place in METAR_SET_TAKEN.
const ONE_OF_MARK = METAR_READERS.map((reader, at) => (reader.oneOf
  ? METAR_READERS.findIndex((other) => other.oneOf === reader.oneOf) : -1));
// Per word of the observation being read: the reader that claimed it, and the words in the
// order of their readers; per reader (and oneOf set), the report that it last read a
// word of, so nothing is cleared between reports. Reused.
const WORD_READER = [];
const WORD_ORDER = [];
const METAR_TAKEN = new Float64Array(METAR_READERS.length);
const METAR_SET_TAKEN = new Float64Array(METAR_READERS.length);
let metarReportCount = 0;

// The fast path: reads an observation every word of which is one whole group, as the readers
// would, without a search; returns false, having set nothing, for any other.
// The first word must be the station's; each other word goes to the first reader in table
// order whose `whole` takes it and that can still read it (a reader without `every` or `word`
// reads one word; of a `oneOf` set, one reader reads); a word of one digit is offered with the
// word after it ("1 1/2SM"); a word none takes, and that unreadWord does not leave, sends the
// report to the engine.
// Why the engine reads the same: each recogniser takes only words its pattern matches whole,
// with the same captures; no pattern finds anything inside, before or across the words the
// recognisers take (checked reader by reader: the groups of the other kinds hold none of the
// letters, digits or slashes a match needs where it needs them, and the station is four
// characters that no pattern takes); so each reader, in turn, finds exactly the words claimed
// for it, the first of them if it reads one, and cuts them whole; the cuts leave blank pairs,
// which no pattern that ends at a blank or starts with one tells from a single blank. Every
// word is read but those of unreadWord, which no pattern finds anything in: they are left
// undecoded, in report order. tests/fuzz/decoders.test.mjs holds it to the engine.
function readStandardMetar(observation, data) {
  const words = blankSeparated(observation);
  const station = words[0];
  const stationMatch = stationWord(station);
  if (stationMatch === null) return false;
  metarReportCount += 1;
  const report = metarReportCount;
  const matches = new Array(words.length);
  let placed = 0;
  for (let i = 1; i < words.length; i += 1) {
    let word = words[i];
    const first = word.charCodeAt(0);
    // A whole number of statute miles goes with the fraction after it ("1 1/2SM").
    const pair = word.length === 1 && isDigitCode(first) && i + 1 < words.length;
    if (pair) word = `${word} ${words[i + 1]}`;
    const last = word.charCodeAt(word.length - 1);
    if (!(first < 128 && last < 128)) return false;
    const candidates = WHOLE_READERS[first * 128 + last];
    let claimed = -1;
    for (let c = 0; c < candidates.length && claimed === -1; c += 1) {
      const at = candidates[c];
      const reader = METAR_READERS[at];
      if (!reader.every && !reader.word && METAR_TAKEN[at] === report) continue;
      const set = ONE_OF_MARK[at];
      if (set !== -1 && METAR_SET_TAKEN[set] === report) continue;
      const match = reader.whole(word, station);
      if (match === null) continue;
      claimed = at;
      matches[i] = match;
      METAR_TAKEN[at] = report;
      if (set !== -1) METAR_SET_TAKEN[set] = report;
    }
    if (claimed === -1) {
      if (pair || !unreadWord(word)) return false;
      claimed = METAR_READERS.length;
    }
    // Insertion by reader, after the words of the same reader: takes run in table order,
    // each reader's words left to right.
    let place = placed;
    placed += 1;
    while (place > 0 && WORD_READER[WORD_ORDER[place - 1]] > claimed) {
      WORD_ORDER[place] = WORD_ORDER[place - 1];
      place -= 1;
    }
    WORD_ORDER[place] = i;
    WORD_READER[i] = claimed;
    if (pair) i += 1;
  }
  METAR_READERS[0].take(data, stationMatch);
  for (let o = 0; o < placed; o += 1) {
    const i = WORD_ORDER[o];
    if (WORD_READER[i] === METAR_READERS.length) {
      data.undecoded.push(words[i]);
      continue;
    }
    const reader = METAR_READERS[WORD_READER[i]];
    reader.take(data, matches[i]);
    if (reader.reports) data.observed = true;
  }
  return true;
}

// The observation's words (as a split at single spaces gives them) that no reader took, in
// report order; `read` marks the characters read, on the observation with a space in front.
function undecodedWords(observation, read) {
  const words = [];
  for (let start = 0; start <= observation.length;) {
    let end = observation.indexOf(' ', start);
    if (end === -1) end = observation.length;
    let taken = false;
    for (let at = start + 1; at <= end && !taken; at += 1) taken = read[at] === 1;
    if (end > start && !taken) words.push(observation.slice(start, end));
    start = end + 1;
  }
  return words;
}

// The report type, the remarks and the trend are set apart; returns the observation.
function metarObservation(text, data) {
  // "METAR"/"SPECI" (and a correction mark) only say what kind of report follows; the
  // station is the word after them.
  const typeWord = text.startsWith('METAR') || text.startsWith('SPECI') ? METAR_REPORT_TYPE.exec(text) : null;
  const report = typeWord ? text.slice(typeWord[0].length) : text;
  if (typeWord && typeWord[0].includes('COR')) data.corrected = true;
  let main = report;
  const rmkAt = report.indexOf(' RMK ');
  if (rmkAt !== -1 && rmkAt + 5 < report.length) {
    main = report.slice(0, rmkAt);
    data.remarks.raw = report.slice(rmkAt + 5);
  } else if (report.endsWith(' RMK')) {
    // The remarks mark with no remarks after it.
    main = report.slice(0, -4);
  }
  // The trend is kept as written, for the pilot to read; nothing in it is decoded.
  // Looked for only in a text that holds one of the words.
  const trendAt = main.includes('NOSIG') || main.includes('TEMPO') || main.includes('BECMG') ? main.search(METAR_TREND) : -1;
  if (trendAt !== -1) {
    data.trend = main.slice(trendAt + 1);
    main = main.slice(0, trendAt);
  }
  return main;
}

// What follows from the groups read: the visibility in the unit not read, the weather's
// effects, the flight category.
function deriveMetarValues(data) {
  const categoryMiles = visibilityClassMiles(data.visibility);
  // The sky was reported when the observation gave a layer, a vertical visibility, a
  // no-cloud word or CAVOK; without one the ceiling is unknown, not unlimited.
  data.skyReported = data.cavok || data.clouds.length > 0 || data.clearSky !== undefined;
  pairMetarVisibility(data);
  applyWeatherEffects(data);
  applySnowDepthRemark(data);
  if (data.cavok) {
    data.flight_category = 'VFR';
  } else {
    const { category, missing } = flightCategoryOf(categoryMiles, ceilingUnknown(data) ? null : data.ceiling);
    data.flight_category = category;
    if (missing) data.categoryMissing = missing;
  }
}

// No ceiling was measured, and the sky was not reported or has a layer that may be one: broken
// or overcast without a base, or of a cover not reported ("///008", "///CB"). Then the ceiling
// is not known, never unlimited.
function ceilingUnknown(data) {
  if (isKnown(data.ceiling)) return false;
  if (!data.skyReported) return true;
  return data.clouds.some((layer) => layer.cover === null
    || (layer.base === null && (layer.cover === 'BKN' || layer.cover === 'OVC')));
}

// The US remark 4/sss gives the snow on the ground in inches: a measured depth wins over
// the one guessed from the weather codes.
function applySnowDepthRemark(data) {
  const inches = data.remarks.snow_depth_in;
  if (isKnown(inches)) data.snow_depth = roundHalfUp(inches * 2.54);
}

// The visibility as read, in statute miles for the flight category (metres by their usual
// equivalents), or null when none was reported.
function visibilityClassMiles({ meters, miles }) {
  if (isKnown(miles)) return miles;
  if (meters === METAR_TEN_KM_METERS) return METAR_TEN_KM_MILES;
  if (isKnown(meters)) return meters / METAR_CATEGORY_METERS_PER_MILE;
  return null;
}

function parseMetar(text) {
  return decodeMetar(text, true);
}

// `fastPath` false: the readers' engine reads every observation (for the tests that hold the
// fast path to it).
function decodeMetar(text, fastPath) {
  const data = {
    icao: '',
    wind: { dir: 'N/A', speed: 'N/A', gust: 'N/A', variable: false },
    // "N/A" both, and not `reported`, when the report gives no visibility.
    visibility: { meters: 'N/A', miles: 'N/A', reported: false },
    rvr: [],
    pressure: 'N/A',
    temp: 'N/A',
    dewPoint: 'N/A',
    clouds: [],
    weather: [],
    lightning: 0,
    precipitation: 0,
    snow_depth: 0,
    cavok: false,
    remarks: {},
    flight_category: 'N/A',
    ceiling: Infinity,
    // Whether the observation gave any group at all (wind, visibility, RVR, sky, temperature
    // or pressure); a text without one reports nothing.
    observed: false,
    // The observation's words that no reader took, in report order, for the pilot to read.
    undecoded: [],
    // Set only when the report gives them: automated, corrected (true); recentWeather (codes
    // without "RE"), windShear (runways, "ALL"), runwayStates; visibility.lowest
    // ({ meters, direction }); skyNotObserved, weatherNotObserved (true).
  };
  const observation = metarObservation(withoutEndMarks(text), data);
  if (!(fastPath && readStandardMetar(observation, data))) {
    const work = readMetarGroups(observation, data);
    data.undecoded = undecodedWords(observation, work.read);
  }
  if (data.remarks.raw !== undefined) decodeRemarks(data.remarks, data.time);
  deriveMetarValues(data);
  return data;
}

// Fills in the unit that was not read from the one that was; CAVOK overrides both.
function pairMetarVisibility(data) {
  const visibility = data.visibility;
  if (data.cavok) {
    visibility.meters = METAR_TEN_KM_METERS;
    visibility.miles = METAR_TEN_KM_MILES;
  } else if (isKnown(visibility.miles)) {
    visibility.meters = roundHalfUp(visibility.miles * METAR_METERS_PER_MILE);
  } else if (visibility.meters === METAR_TEN_KM_METERS) {
    visibility.miles = METAR_TEN_KM_MILES;
  } else if (isKnown(visibility.meters)) {
    visibility.miles = visibility.meters / METAR_METERS_PER_MILE;
  }
  visibility.reported = isKnown(visibility.meters);
}

// The rate of one kind of precipitation in a code: showers of rain have their own, hail and
// small hail have one whatever the intensity.
function precipitationRate(intensity, descriptor, kind) {
  const sign = intensity === '+' || intensity === '-' ? intensity : '';
  if (descriptor === 'SH' && PRECIPITATION_RATES.has(`${sign}SH${kind}`)) return PRECIPITATION_RATES.get(`${sign}SH${kind}`);
  return PRECIPITATION_RATES.get(`${sign}${kind}`) ?? PRECIPITATION_RATES.get(kind) ?? 0;
}

// The simulator's precipitation, snow depth and lightning, and the obscuration limit on a
// visibility the report did not give; over several codes the strongest wins.
function applyWeatherEffects(data) {
  const visibility = data.visibility;
  for (const code of data.weather) {
    const [intensity, descriptor, kinds] = weatherCodeParts(code);
    // Precipitation in the vicinity falls elsewhere; blowing or drifting snow does not fall.
    const falling = intensity !== 'VC' && descriptor !== 'BL' && descriptor !== 'DR';
    // The kinds are two letters each.
    for (let at = 0; falling && at < kinds.length; at += 2) {
      data.precipitation = Math.max(data.precipitation, precipitationRate(intensity, descriptor, kinds.slice(at, at + 2)));
    }
    if (intensity !== 'VC' && kinds.includes('SN')) {
      data.snow_depth = Math.max(data.snow_depth, intensity === '+' ? 15 : 5);
    }
    if (code.includes('TS')) data.lightning = 50;
    if (!visibility.reported && METAR_OBSCURATION.test(code) && !METAR_NOT_OVER_AIRPORT.test(code)) {
      visibility.meters = METAR_OBSCURATION_LIMIT_METERS;
      visibility.miles = METAR_OBSCURATION_LIMIT_METERS / METAR_METERS_PER_MILE;
      visibility.limitedBy ??= code;
    }
  }
}

const FLIGHT_CATEGORY_ORDER = ['VFR', 'MVFR', 'IFR', 'LIFR'];

// The category that the visibility (statute miles) alone gives, and the ceiling (ft) alone.
function visibilityCategory(miles) {
  if (miles < 1) return 'LIFR';
  if (miles < 3) return 'IFR';
  if (miles <= 5) return 'MVFR';
  return 'VFR';
}

function ceilingCategory(ceiling) {
  if (ceiling < 500) return 'LIFR';
  if (ceiling < 1000) return 'IFR';
  if (ceiling <= 3000) return 'MVFR';
  return 'VFR';
}

// Flight category from visibility (statute miles) and ceiling (ft, Infinity for none), each
// null when not reported: { category, missing }. The worse of the two decides. With one of
// them missing, the other decides only when it alone gives MVFR or worse (the missing one
// could only make it worse), and `missing` names what was not reported; a VFR from one of
// them would claim what was not given, so it is "N/A".
function flightCategoryOf(miles, ceiling) {
  const byMiles = miles === null ? null : visibilityCategory(miles);
  const byCeiling = ceiling === null ? null : ceilingCategory(ceiling);
  if (byMiles !== null && byCeiling !== null) {
    return { category: FLIGHT_CATEGORY_ORDER.indexOf(byMiles) >= FLIGHT_CATEGORY_ORDER.indexOf(byCeiling) ? byMiles : byCeiling };
  }
  const category = byMiles ?? byCeiling;
  if (category === null) return { category: 'N/A' };
  if (category === 'VFR') return { category: 'N/A' };
  return { category, missing: miles === null ? 'visibility' : 'sky' };
}
