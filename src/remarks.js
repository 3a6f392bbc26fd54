// nimbra's page: the remarks decoder. A classic script, after metar.js; it uses no DOM.
'use strict';

// == Remarks decoder: remarks.raw -> RemarksData fields ==

// Each search reads the whole remarks text on its own and takes its first match anywhere,
// so the order of the groups in the remarks does not matter. The commonest groups are found
// by hand, as the first place their letters stand followed by what the group's pattern
// (in the comment) asks for there: a search costs more than all the rest of a group's work.
// SLP(\d{3})
const seaLevelPressureFits = (text, at) => digitsIn(text, at, at + 3);
// T([01])(\d{3})([01])(\d{3})
const isSignDigit = (code) => code === 48 || code === 49;
const preciseTemperatureFits = (text, at) => isSignDigit(text.charCodeAt(at)) && digitsIn(text, at + 1, at + 4)
  && isSignDigit(text.charCodeAt(at + 4)) && digitsIn(text, at + 5, at + 8);
// P(\d{4})
const hourlyPrecipitationFits = (text, at) => digitsIn(text, at, at + 4);
// The speed may carry its unit when it is not knots ("PK WND 28022MPS/1535"); the hour is
// left out when the peak came in the hour of the observation ("PK WND 23030/02").
const RMK_PEAK_WIND = /PK\sWND\s(\d{3})(\d{2,3})(MPS|KMH)?\/(\d{2})?(\d{2})(?!\d)/;
// The station's own pressure, as Russian and CIS stations send it: mmHg, then hPa.
const RMK_REPORTED_QFE = /QFE(\d{3})\/(\d{3,4})(?!\d)/;
// The US snow depth on the ground, in whole inches ("4/012"); a group of its own.
const RMK_SNOW_DEPTH = /(?:^| )4\/(\d{3})(?= |$)/;
const RMK_WORD = /\S+/g;

// A count of tenths as text with one decimal; a negative zero shows as "0.0".
function formatTenths(tenths, negative) {
  const sign = negative && tenths !== 0 ? '-' : '';
  return `${sign}${Math.floor(tenths / 10)}.${tenths % 10}`;
}

// The hour of a peak wind that gives its minute only: the observation's, or the hour before
// when the minute is later than the observation's (a peak at :16 in a report of 22:15 blew
// at 21:16). Two digits, or undefined without an observation time.
function peakWindHour(minute, observed) {
  if (!observed) return undefined;
  return twoDigits(minute > observed.minute ? (observed.hour + 23) % 24 : observed.hour);
}

// The first place `letters` stand with what `fits` asks for after them, or -1.
function firstGroupAt(raw, letters, fits) {
  for (let at = raw.indexOf(letters); at !== -1; at = raw.indexOf(letters, at + 1)) {
    if (fits(raw, at + letters.length)) return at;
  }
  return -1;
}

// The first match of a remarks group's pattern, its span added to `taken`. A search runs only
// when the remarks hold the letters its group begins with: most remarks hold few of the
// groups, and a look for letters costs far less than a search.
function findRemark(raw, taken, pattern, letters) {
  if (!raw.includes(letters)) return null;
  const match = pattern.exec(raw);
  if (match) taken.push(match.index, match.index + match[0].length);
  return match;
}

// Sets the decoded fields of `remarks` from `remarks.raw`; a group that is absent leaves its
// field unset. `observed` ({ hour, minute }, when the observation gives its time) completes
// a peak wind that gives its minute only. The words that no search took are kept in `undecoded`,
// so the pilot still reads them.
function decodeRemarks(remarks, observed) {
  const raw = remarks.raw;
  // The spans taken, as [from, to, from, to, ...].
  const taken = [];

  const slp = firstGroupAt(raw, 'SLP', seaLevelPressureFits);
  if (slp !== -1) {
    taken.push(slp, slp + 6);
    // Only the tens, units and tenths are sent: high values belong to the 900s, low to the 1000s.
    const tenths = digitsValue(raw.slice(slp + 3, slp + 6));
    remarks.slp = formatTenths((tenths < 500 ? 10000 : 9000) + tenths, false);
  }

  const temperature = firstGroupAt(raw, 'T', preciseTemperatureFits);
  if (temperature !== -1) {
    taken.push(temperature, temperature + 9);
    remarks.precise_temp = formatTenths(digitsValue(raw.slice(temperature + 2, temperature + 5)), raw[temperature + 1] === '1');
    remarks.precise_dew = formatTenths(digitsValue(raw.slice(temperature + 6, temperature + 9)), raw[temperature + 5] === '1');
  }

  if (raw.includes('AO2')) remarks.station_type = 'Automated (with precip sensor)';
  else if (raw.includes('AO1')) remarks.station_type = 'Automated (no precip sensor)';
  if (remarks.station_type) {
    // Every "AO1" and "AO2", left to right, as a global search of /AO2|AO1/ finds them.
    for (let at = raw.indexOf('AO'); at !== -1; at = raw.indexOf('AO', at)) {
      const digit = raw.charCodeAt(at + 2);
      if (digit === 49 || digit === 50) {
        taken.push(at, at + 3);
        at += 3;
      } else {
        at += 1;
      }
    }
  }

  const peak = findRemark(raw, taken, RMK_PEAK_WIND, 'PK');
  if (peak) {
    const speed = peak[3] ? formatWhole(windKnots(peak[2], peak[3])) : peak[2];
    const hour = peak[4] ?? peakWindHour(Number(peak[5]), observed);
    const at = hour === undefined ? `${peak[5]} min past the hour` : `${hour}:${peak[5]}z`;
    remarks.peak_wind = `${peak[1]}° @ ${speed}kt at ${at}`;
  }

  const precipitation = firstGroupAt(raw, 'P', hourlyPrecipitationFits);
  if (precipitation !== -1) {
    taken.push(precipitation, precipitation + 5);
    const hundredths = digitsValue(raw.slice(precipitation + 1, precipitation + 5));
    const fraction = twoDigits(hundredths % 100);
    remarks.precip_amt = `${Math.floor(hundredths / 100)}.${fraction} in`;
  }

  const snow = findRemark(raw, taken, RMK_SNOW_DEPTH, '4/');
  if (snow) {
    remarks.snow_depth_in = Number(snow[1]);
    remarks.snow_on_ground = `${Number(snow[1])} in`;
  }

  const qfe = findRemark(raw, taken, RMK_REPORTED_QFE, 'QFE');
  if (qfe) remarks.qfe = `${Number(qfe[2])} hPa (${Number(qfe[1])} mmHg)`;

  const undecoded = remarksLeft(raw, taken);
  if (undecoded.length > 0) remarks.undecoded = undecoded.join(' ');
}

// The words of the remarks that no taken span touches, but "RMK".
function remarksLeft(raw, taken) {
  const left = [];
  // Words cut at ASCII white space by hand (no match object per word); a text with any other
  // character beyond ASCII goes through the pattern, whose \s knows every kind of blank.
  let start = -1;
  let at = 0;
  for (; at <= raw.length; at += 1) {
    const code = at < raw.length ? raw.charCodeAt(at) : 32;
    if (code > 127) break;
    const blank = code === 32 || (code >= 9 && code <= 13);
    if (!blank && start === -1) start = at;
    if (!blank || start === -1) continue;
    let touched = false;
    for (let i = 0; i < taken.length && !touched; i += 2) touched = start < taken[i + 1] && at > taken[i];
    if (!touched && !(at - start === 3 && raw.startsWith('RMK', start))) left.push(raw.slice(start, at));
    start = -1;
  }
  if (at > raw.length) return left;
  left.length = 0;
  RMK_WORD.lastIndex = 0;
  for (let word = RMK_WORD.exec(raw); word !== null; word = RMK_WORD.exec(raw)) {
    const from = word.index;
    const to = from + word[0].length;
    let touched = false;
    for (let i = 0; i < taken.length && !touched; i += 2) touched = from < taken[i + 1] && to > taken[i];
    if (!touched && word[0] !== 'RMK') left.push(word[0]);
  }
  return left;
}
