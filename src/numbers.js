// nimbra's page: numbers and texts shared by the decoders and the cards. A classic script,
// loaded before the others; its names are globals of the page.
'use strict';

// == Numbers: units, rounding and display shared by the decoders and every card ==

// The ICAO standard atmosphere: sea-level pressure (hPa) and temperature (K), lapse rate (K/m),
// and the exponent R·L/(g·M) of its pressure-height relation.
const ISA_SEA_LEVEL_HPA = 1013.25;
const ISA_SEA_LEVEL_K = 288.15;
const ISA_LAPSE_K_PER_M = 0.0065;
const ISA_EXPONENT = 0.190263;
const METERS_PER_FOOT = 0.3048;

// Whole-number rounding: halves go toward positive infinity (2.5 -> 3, -2.5 -> -2).
// Math.round is exactly that rule; Math.floor(x + 0.5) is not, since the addition itself
// rounds (0.49999999999999994 + 0.5 === 1). It may return -0; formatWhole shows it as "0".
function roundHalfUp(x) {
  return Math.round(x);
}

// A rounded whole number as text: plain decimal digits, "-" for negatives, no grouping, and
// "0" for anything that rounds to zero from below. Number-to-string would switch to exponent
// form from 1e21 on, so the digits come from BigInt. A value that is not a finite number has
// no digits to show and reads as the "N/A" marker, never as "NaN" or "Infinity".
function formatWhole(x) {
  const n = roundHalfUp(x);
  if (!Number.isFinite(n)) return 'N/A';
  return BigInt(n).toString();
}

// A whole number with its thousands grouped, as a pilot reads a distance: 16,093.
function groupedWhole(x) {
  return formatWhole(x).replace(/\B(?=(\d{3})+$)/g, ',');
}

// A whole number (or its digits) in at least two digits: hours, minutes, hundredths. The
// numbers below 100 are looked up: the decoders write a great many of them.
const TWO_DIGITS = Array.from({ length: 100 }, (_, n) => String(n).padStart(2, '0'));
const twoDigits = (n) => (typeof n === 'number' && TWO_DIGITS[n]) || String(n).padStart(2, '0');

// "1st", "2nd", "3rd", "4th" ... "11th", "12th", "13th" ... "21st".
const ORDINAL_SUFFIXES = ['th', 'st', 'nd', 'rd'];
function ordinalDay(day) {
  const tens = Math.floor(day / 10) % 10;
  const suffix = tens === 1 ? 'th' : (ORDINAL_SUFFIXES[day % 10] ?? 'th');
  return `${day}${suffix}`;
}

// A day-of-month time ({ day, hour, minute }) as shown: "17th 12:53Z".
function dayTimeText(time, zone = 'Z') {
  return `${ordinalDay(time.day)} ${twoDigits(time.hour)}:${twoDigits(time.minute ?? 0)}${zone}`;
}

// The value of a group's digits ("040" is 40), as Number gives it: the decoders read a great
// many, and a loop over a few digits costs less than Number's general parse, which gets
// anything that is not one to nine ASCII digits.
function digitsValue(text) {
  if (typeof text !== 'string' || text.length === 0 || text.length > 9) return Number(text);
  let value = 0;
  for (let at = 0; at < text.length; at += 1) {
    const digit = text.charCodeAt(at) - 48;
    if (digit < 0 || digit > 9) return Number(text);
    value = value * 10 + digit;
  }
  return value;
}

// A field the report may not give holds "N/A"; only a finite number counts as a value, so
// no card can ever print "NaN" or "Infinity" for it.
function isKnown(x) {
  return typeof x === 'number' && Number.isFinite(x);
}

// Names as a sentence lists them: "A", "A and B", "A, B and C".
function listText(names) {
  return names.length > 1 ? `${names.slice(0, -1).join(', ')} and ${names.at(-1)}` : names[0];
}
