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
// A weather code's parts: intensity or vicinity, descriptor, then its precipitation kinds.
const WEATHER_CODE_PARTS = /^([+-]|VC)?(MI|PR|BC|DR|BL|SH|TS|FZ)?((?:DZ|RA|SN|SG|IC|PL|GR|GS|UP)*)/;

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
  return unit === 'KT' ? Number(digits) : roundHalfUp(Number(digits) * KNOTS_PER_WIND_UNIT[unit]);
}

// Two digits with an optional "M" (minus) in front; "M00" gives 0, not -0.
function signedWhole(minus, digits) {
  const value = Number(digits);
  return minus && value !== 0 ? -value : value;
}

// The runway of an old-form runway state: a right runway has 50 added (74 is 24R); "88" (every
// runway) and "99" (the last report repeated) stay as they are.
function oldFormRunway(digits) {
  const number = Number(digits);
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
const METAR_READERS = readerTable([
  // Left in the text: the readers below have always seen the station, and decode the same for it.
  { name: 'station', pattern: /^ ([^ ]*)/, keep: true,
    take: (data, m) => { data.icao = m[1]; } },
  { name: 'report marks', needs: [' AUTO', ' COR', ' CC'], pattern: METAR_REPORT_MARKS, every: true,
    take: (data, m) => {
      if (m[1] === 'AUTO') data.automated = true;
      else data.corrected = true;
    } },
  { name: 'CAVOK', needs: [' CAVOK'], pattern: / CAVOK(?= )/, reports: true,
    take: (data) => { data.cavok = true; } },
  { name: 'wind', needs: ['KT', 'MPS', 'KMH'], pattern: WIND_GROUP, reports: true,
    take: (data, m) => {
      data.wind.dir = m[1] === 'VRB' ? '000' : m[1];
      data.wind.variable = m[1] === 'VRB';
      data.wind.speed = windKnots(m[2], m[4]);
      if (m[3] !== undefined) data.wind.gust = windKnots(m[3], m[4]);
    } },
  { name: 'wind missing', needs: ['KT ', 'MPS ', 'KMH '], pattern: METAR_WIND_MISSING, take: () => {} },
  { name: 'wind variation', pattern: METAR_WIND_VARIATION,
    take: (data, m) => {
      const [from, to] = [Number(m[1]), Number(m[2])];
      if (from <= 360 && to <= 360) data.wind.variation = { from, to };
    } },
  // Before the prevailing visibility, which it needs in front of it.
  { name: 'lowest visibility', pattern: METAR_LOWEST_VISIBILITY,
    take: (data, m) => { data.visibility.lowest = { meters: Number(m[1]), direction: m[2] }; } },
  // One visibility: the first of these four kinds that the report holds, wherever it stands,
  // so "9999" wins over a "6000" or "1/2SM" in front of it, and miles over metres.
  { name: 'visibility 10 km', needs: [' 9999'], pattern: / 9999(?= )/, oneOf: 'visibility', reports: true,
    take: (data) => { data.visibility.meters = METAR_TEN_KM_METERS; } },
  { name: 'visibility fraction SM', needs: ['SM'], pattern: METAR_VISIBILITY_FRACTION_SM, oneOf: 'visibility', reports: true,
    take: (data, m) => {
      const whole = m[1] === undefined ? 0 : Number(m[1]);
      data.visibility.miles = whole + Number(m[2]) / Number(m[3]);
      data.visibility.statute = statuteMilesAsReported(m[0], `${whole ? `${whole} ` : ''}${m[2]}/${m[3]}`);
    } },
  { name: 'visibility SM', needs: ['SM'], pattern: METAR_VISIBILITY_WHOLE_SM, oneOf: 'visibility', reports: true,
    take: (data, m) => {
      data.visibility.miles = Number(m[1]);
      data.visibility.statute = statuteMilesAsReported(m[0], m[1]);
    } },
  { name: 'visibility metres', pattern: METAR_VISIBILITY_METERS, oneOf: 'visibility', reports: true,
    take: (data, m) => { data.visibility.meters = Number(m[1]); } },
  // The station says it has no visibility to give (also beside a "////SM").
  { name: 'visibility missing', needs: [' ////'], pattern: METAR_VISIBILITY_MISSING, every: true, take: () => {} },
  { name: 'runway visual range', needs: ['R'], pattern: METAR_RVR, every: true, reports: true,
    take: (data, m) => {
      const entry = { runway: m[1], distance: m[2], unit: m[3].includes('FT') ? 'ft' : 'm' };
      const rest = METAR_RVR_REST.exec(m[3]);
      if (rest && rest[1]) entry.upper = rest[1];
      if (rest && rest[3]) entry.tendency = rest[3];
      data.rvr.push(entry);
    } },
  // Before the runway visual ranges and the temperature, whose patterns a runway state's
  // digits could otherwise feed.
  { name: 'runway state', pattern: METAR_RUNWAY_STATE, every: true,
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
  { name: 'pressure', pattern: METAR_PRESSURE, reports: true,
    take: (data, m) => {
      data.pressure = m[1] !== undefined ? Number(m[1]) : roundHalfUp((Number(m[2]) / 100) * METAR_HPA_PER_INCH_HG);
      // Inches as reported, since whole hectopascals lose their hundredths.
      if (m[2] !== undefined) data.pressureInches = `${m[2].slice(0, 2)}.${m[2].slice(2)}`;
    } },
  { name: 'temperature', needs: ['/'], pattern: METAR_TEMPERATURE, reports: true,
    take: (data, m) => {
      data.temp = signedWhole(m[1], m[2]);
      if (m[4] !== undefined) data.dewPoint = signedWhole(m[3], m[4]);
    } },
  // The same pressure in the other unit ("Q1015 A2997"): the first read stands.
  { name: 'pressure again', needs: [' Q', ' A'], pattern: / [QA]\d{4}(?= )/g, every: true, take: () => {} },
  { name: 'pressure missing', needs: ['Q////', 'A////'], pattern: METAR_PRESSURE_MISSING, every: true, take: () => {} },
  { name: 'temperature missing', needs: ['/'], pattern: METAR_TEMPERATURE_MISSING,
    take: (data, m) => { if (m[2] !== undefined) data.dewPoint = signedWhole(m[1], m[2]); } },
  { name: 'clouds', needs: ['FEW', 'SCT', 'BKN', 'OVC'], pattern: METAR_CLOUD, every: true, reports: true,
    take: (data, m) => {
      const base = Number(m[2]) * 100;
      data.clouds.push({ cover: m[1], base, type: m[3] || null });
      if ((m[1] === 'BKN' || m[1] === 'OVC') && base < data.ceiling) data.ceiling = base;
    } },
  // A layer the station saw but could not measure whole: shown, and a convective one set.
  { name: 'sky missing', needs: ['/////'], pattern: METAR_SKY_MISSING, every: true,
    take: (data) => { data.skyNotObserved = true; } },
  { name: 'clouds unmeasured', needs: ['FEW', 'SCT', 'BKN', 'OVC', '///'], pattern: METAR_CLOUD_UNMEASURED, every: true,
    take: (data, m) => {
      const type = m[3] === 'CB' || m[3] === 'TCU' ? m[3] : null;
      const cover = m[1] === '///' ? null : m[1];
      const base = m[2] === undefined || m[2] === '///' ? null : Number(m[2]) * 100;
      // A group of slashes alone ("///") says nothing of a layer.
      if (cover === null && base === null && type === null) return;
      data.clouds.push({ cover, base, type });
      data.observed = true;
    } },
  { name: 'recent weather', needs: [' RE'], pattern: METAR_RECENT_WEATHER, every: true,
    take: (data, m) => { (data.recentWeather ??= []).push(m[1]); } },
  { name: 'weather missing', needs: [' // '], pattern: METAR_WEATHER_MISSING, every: true,
    take: (data) => { data.weatherNotObserved = true; } },
  { name: 'field missing', needs: [' M '], pattern: METAR_FIELD_MISSING, every: true, take: () => {} },
  // An obscured sky: a layer at the vertical visibility, overcast for the simulator, and the ceiling.
  { name: 'vertical visibility', needs: ['VV'], pattern: METAR_VERTICAL_VISIBILITY, every: true, reports: true,
    take: (data, m) => {
      const base = Number(m[1]) * 100;
      data.clouds.push({ cover: 'OVC', base, type: null, obscured: true });
      if (base < data.ceiling) data.ceiling = base;
    } },
  // These two set nothing, and stay in the text, where they were never weather.
  { name: 'sky words', needs: [' VV///', ' SKC', ' CLR', ' NSC', ' NCD'],
    pattern: METAR_SKY_WORDS, every: true, keep: true, reports: true,
    take: (data, m) => {
      const word = m[0].trim();
      // An unmeasured vertical visibility is a sky not observed, not a clear one.
      if (word !== 'VV///') data.clearSky ??= word;
    } },
  { name: 'day and time', needs: ['Z '], pattern: METAR_DAY_TIME, keep: true,
    take: (data, m) => {
      const [day, hour, minute] = [Number(m[1]), Number(m[2]), Number(m[3])];
      if (day >= 1 && day <= 31 && hour <= 23 && minute <= 59) data.time = { day, hour, minute };
    } },
  // Last: a weather code is a word that no reader above took, and never the station.
  { name: 'weather', word: (data, word) => mayBeWeather(word) && WEATHER_CODE.test(word) && word !== data.icao,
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
  const trendAt = main.search(METAR_TREND);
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
  const work = readMetarGroups(observation, data);
  data.undecoded = undecodedWords(observation, work.read);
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
    const [, intensity, descriptor, kinds] = WEATHER_CODE_PARTS.exec(code);
    // Precipitation in the vicinity falls elsewhere; blowing or drifting snow does not fall.
    const falling = intensity !== 'VC' && descriptor !== 'BL' && descriptor !== 'DR';
    for (const kind of falling ? kinds.match(/../g) ?? [] : []) {
      data.precipitation = Math.max(data.precipitation, precipitationRate(intensity, descriptor, kind));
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
  const known = [];
  if (miles !== null) known.push(visibilityCategory(miles));
  if (ceiling !== null) known.push(ceilingCategory(ceiling));
  if (known.length === 0) return { category: 'N/A' };
  const category = known.reduce((a, b) => (FLIGHT_CATEGORY_ORDER.indexOf(a) >= FLIGHT_CATEGORY_ORDER.indexOf(b) ? a : b));
  if (known.length === 2) return { category };
  if (category === 'VFR') return { category: 'N/A' };
  return { category, missing: miles === null ? 'visibility' : 'sky' };
}
