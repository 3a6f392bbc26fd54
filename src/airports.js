// The airport table: look-ups by station code in the table that src/airports-table.js
// hands over once it has arrived (data/airports/README.md tells its sources and format).
// Plain functions over plain records, no DOM, except the loader at the end, which the
// page runs once its first results are on screen, so the table never delays them.

const AIRPORT_TABLE_FORMAT = 'nimbra-airports 2';
const FEET_PER_METRE = 1 / 0.3048;

// What registerAirportTable keeps: the text, the countries, and where the lines of each
// first two letters of a code begin and end (the lines are in code order).
let airportTable = null;
// null until the table has arrived or failed to; then true or false.
let airportTableOutcome = null;
const airportTableWaiters = [];

// Takes the table's text (called by src/airports-table.js). A text of another format is
// refused, and the table stays absent. One pass over the lines, no string per line: the
// table arrives while the pilot may be typing.
function registerAirportTable(text) {
  if (typeof text !== 'string' || !text.startsWith(`${AIRPORT_TABLE_FORMAT}\n`)) {
    settleAirportTable(false);
    return;
  }
  const countries = new Map();
  let at = AIRPORT_TABLE_FORMAT.length + 1;
  while (at < text.length && text[at] !== '\n') {
    const end = text.indexOf('\n', at);
    if (end < 0) break;
    const line = text.slice(at, end);
    const tab = line.indexOf('\t');
    countries.set(line.slice(0, tab), line.slice(tab + 1));
    at = end + 1;
  }
  at += 1;
  const prefixes = new Map();
  let prefix = '';
  let prefixStart = at;
  while (at < text.length) {
    if (text.charCodeAt(at) !== prefix.charCodeAt(0) || text.charCodeAt(at + 1) !== prefix.charCodeAt(1)) {
      if (prefix !== '') prefixes.set(prefix, [prefixStart, at]);
      prefix = text.slice(at, at + 2);
      prefixStart = at;
    }
    const end = text.indexOf('\n', at);
    at = end < 0 ? text.length : end + 1;
  }
  if (prefix !== '') prefixes.set(prefix, [prefixStart, at]);
  airportTable = { text, countries, prefixes };
  settleAirportTable(true);
}

function settleAirportTable(loaded) {
  if (airportTableOutcome !== null) return;
  airportTableOutcome = loaded;
  for (const callback of airportTableWaiters.splice(0)) callback(loaded);
}

// True once the table has arrived.
function airportTableLoaded() {
  return airportTable !== null;
}

// Calls callback(loaded) once the table has arrived (true) or could not be loaded (false),
// at once when that is already known.
function whenAirportTableLoaded(callback) {
  if (airportTableOutcome !== null) callback(airportTableOutcome);
  else airportTableWaiters.push(callback);
}

const tableNumber = (text) => (text === '' || text === undefined ? null : Number(text));
const tableSource = (letter) => (letter === 'a' ? 'airport' : letter === 'r' ? 'runway' : null);

function runwayFromTable(text) {
  const f = text.split(';');
  const end = (i) => ({ designator: f[i], headingTrue: tableNumber(f[i + 1]), thresholdElevationFt: tableNumber(f[i + 2]) });
  return {
    ends: [end(0), end(3)],
    lengthFt: tableNumber(f[6]),
    widthFt: tableNumber(f[7]),
    surface: f[8] === '' ? null : f[8],
    lighted: f[9] === '1',
  };
}

// The airport of a station code as a new record, or null when the code is not in the
// table or the table has not arrived. Open runways only; null for what is not known:
//   { code, name, place, country, countryCode, countrySource, lat, lon, positionSource,
//     elevationFt, elevationSource, runways: [{ ends: [{ designator, headingTrue,
//     thresholdElevationFt }, (the other end)], lengthFt, widthFt, surface, lighted }] }
// positionSource and elevationSource: 'airport' (the airport's own record), 'runway' (the
// middle of the runways' ends; the highest threshold) or null; countrySource: 'airport' or
// 'code' (the code's first two letters, where all airports with records under them are
// in one country) or null.
function findAirport(code) {
  if (!airportTable || typeof code !== 'string') return null;
  const key = code.trim().toUpperCase();
  const range = /^[A-Z0-9]{4}$/.test(key) ? airportTable.prefixes.get(key.slice(0, 2)) : undefined;
  if (!range) return null;
  // The lines of the code's first two letters, each ending in a line feed.
  const lines = airportTable.text.slice(range[0] - 1, range[1]);
  const found = lines.indexOf(`\n${key}\t`);
  if (found < 0) return null;
  const start = range[0] + found;
  const end = range[0] - 1 + lines.indexOf('\n', found + 1);
  const f = airportTable.text.slice(start, end).split('\t');
  const countryCode = f[3] === '' ? null : f[3];
  return {
    code: f[0],
    name: f[1] === '' ? null : f[1],
    place: f[2] === '' ? null : f[2],
    country: countryCode ? airportTable.countries.get(countryCode) ?? null : null,
    countryCode,
    countrySource: f[9] === 'a' ? 'airport' : f[9] === 'c' ? 'code' : null,
    lat: tableNumber(f[4]),
    lon: tableNumber(f[5]),
    positionSource: tableSource(f[8]),
    elevationFt: tableNumber(f[6]),
    elevationSource: tableSource(f[7]),
    runways: f.slice(10).map(runwayFromTable),
  };
}

// A runway designator as written in the table: "9L", "RWY 09L" and "09l" are "09L".
function normaliseDesignator(text) {
  if (typeof text !== 'string') return '';
  const plain = text.trim().toUpperCase().replace(/^RWY\s*/, '');
  return /^\d[LCRW]?$/.test(plain) ? `0${plain}` : plain;
}

// The runway end of `record` with this designator: { runway, end, otherEnd }, or null.
function findRunwayEnd(record, designator) {
  const wanted = normaliseDesignator(designator);
  if (!record || !Array.isArray(record.runways) || wanted === '') return null;
  for (const runway of record.runways) {
    for (const [i, end] of runway.ends.entries()) {
      if (end.designator === wanted) return { runway, end, otherEnd: runway.ends[1 - i] };
    }
  }
  return null;
}

const serviceNumber = (value, low, high) => (typeof value === 'number' && Number.isFinite(value) && value >= low && value <= high ? value : null);

// The weather service's station record fills what the table lacks: name, position and
// elevation. The table's elevation wins even when it is the highest threshold: that is the
// aerodrome's elevation by definition, where the service gives its sensor's. `service` is
// the service's METAR answer ({ name, lat, lon, elev } with elev in metres) or the host's
// reply ({ name, lat, lon, elevationFt }). `code` names a station the table does not hold.
// Returns a new record (null when neither side knows anything); sources of what the
// service gave are 'service'. The table's runways are kept; the service has none.
function mergeServiceStation(record, service, code = null) {
  const given = service && typeof service === 'object' ? service : {};
  const name = typeof given.name === 'string' && given.name.trim() !== '' ? given.name.trim() : null;
  const lat = serviceNumber(given.lat, -90, 90);
  const lon = serviceNumber(given.lon, -180, 180);
  let elevationFt = serviceNumber(given.elevationFt, -1500, 20000);
  if (elevationFt === null) {
    const metres = serviceNumber(given.elev, -500, 6000);
    if (metres !== null) elevationFt = metres * FEET_PER_METRE;
  }
  if (elevationFt !== null) elevationFt = Math.round(elevationFt);
  if (!record && name === null && lat === null && elevationFt === null) return null;

  const merged = record ? { ...record, runways: record.runways } : {
    code: typeof code === 'string' ? code.trim().toUpperCase() : null,
    name: null,
    place: null,
    country: null,
    countryCode: null,
    countrySource: null,
    lat: null,
    lon: null,
    positionSource: null,
    elevationFt: null,
    elevationSource: null,
    runways: [],
  };
  if (merged.name === null && name !== null) merged.name = name;
  if ((merged.lat === null || merged.lon === null) && lat !== null && lon !== null) {
    Object.assign(merged, { lat, lon, positionSource: 'service' });
  }
  if (merged.elevationFt === null && elevationFt !== null) {
    Object.assign(merged, { elevationFt, elevationSource: 'service' });
  }
  return merged;
}

// ---- Loading in the page -----------------------------------------------------------

let airportTableRequested = false;

// Adds the table's script to `doc` once; later calls do nothing. The page may call it
// when it needs the table sooner than the start-up schedule below would bring it.
function loadAirportTable(doc = document, src = 'airports-table.js') {
  if (airportTableRequested || airportTableOutcome !== null) return;
  airportTableRequested = true;
  const script = doc.createElement('script');
  script.src = src;
  script.async = true;
  script.addEventListener('error', () => settleAirportTable(false));
  script.addEventListener('load', () => settleAirportTable(airportTable !== null));
  doc.head.append(script);
}

// Once the page has loaded and drawn twice (or a second later, when frames do not come,
// as in a hidden window), the table's script is added.
function scheduleAirportTable(win) {
  const start = () => {
    let done = false;
    const go = () => {
      if (done) return;
      done = true;
      loadAirportTable(win.document);
    };
    win.setTimeout(go, 1000);
    if (typeof win.requestAnimationFrame === 'function') {
      win.requestAnimationFrame(() => win.requestAnimationFrame(() => win.setTimeout(go, 0)));
    }
  };
  if (win.document.readyState === 'complete') start();
  else win.addEventListener('load', start, { once: true });
}

if (typeof window !== 'undefined' && typeof document !== 'undefined' && window.document === document) {
  scheduleAirportTable(window);
}
