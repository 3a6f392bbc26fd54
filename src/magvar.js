// Magnetic variation from the World Magnetic Model 2025 (WMM2025), east positive.
// Plain functions, no DOM: loaded by the page as a classic script and by Node tests.
// The coefficients are the rows of data/airports/WMM.COF (n, m, g, h, g per year, h per year).

const WMM_EPOCH = 2025.0;
const WMM_VALID_UNTIL = 2030.0;
const WMM_COEFFICIENTS = `
  1 0 -29351.8 0.0 12.0 0.0
  1 1 -1410.8 4545.4 9.7 -21.5
  2 0 -2556.6 0.0 -11.6 0.0
  2 1 2951.1 -3133.6 -5.2 -27.7
  2 2 1649.3 -815.1 -8.0 -12.1
  3 0 1361.0 0.0 -1.3 0.0
  3 1 -2404.1 -56.6 -4.2 4.0
  3 2 1243.8 237.5 0.4 -0.3
  3 3 453.6 -549.5 -15.6 -4.1
  4 0 895.0 0.0 -1.6 0.0
  4 1 799.5 278.6 -2.4 -1.1
  4 2 55.7 -133.9 -6.0 4.1
  4 3 -281.1 212.0 5.6 1.6
  4 4 12.1 -375.6 -7.0 -4.4
  5 0 -233.2 0.0 0.6 0.0
  5 1 368.9 45.4 1.4 -0.5
  5 2 187.2 220.2 0.0 2.2
  5 3 -138.7 -122.9 0.6 0.4
  5 4 -142.0 43.0 2.2 1.7
  5 5 20.9 106.1 0.9 1.9
  6 0 64.4 0.0 -0.2 0.0
  6 1 63.8 -18.4 -0.4 0.3
  6 2 76.9 16.8 0.9 -1.6
  6 3 -115.7 48.8 1.2 -0.4
  6 4 -40.9 -59.8 -0.9 0.9
  6 5 14.9 10.9 0.3 0.7
  6 6 -60.7 72.7 0.9 0.9
  7 0 79.5 0.0 0.0 0.0
  7 1 -77.0 -48.9 -0.1 0.6
  7 2 -8.8 -14.4 -0.1 0.5
  7 3 59.3 -1.0 0.5 -0.8
  7 4 15.8 23.4 -0.1 0.0
  7 5 2.5 -7.4 -0.8 -1.0
  7 6 -11.1 -25.1 -0.8 0.6
  7 7 14.2 -2.3 0.8 -0.2
  8 0 23.2 0.0 -0.1 0.0
  8 1 10.8 7.1 0.2 -0.2
  8 2 -17.5 -12.6 0.0 0.5
  8 3 2.0 11.4 0.5 -0.4
  8 4 -21.7 -9.7 -0.1 0.4
  8 5 16.9 12.7 0.3 -0.5
  8 6 15.0 0.7 0.2 -0.6
  8 7 -16.8 -5.2 0.0 0.3
  8 8 0.9 3.9 0.2 0.2
  9 0 4.6 0.0 0.0 0.0
  9 1 7.8 -24.8 -0.1 -0.3
  9 2 3.0 12.2 0.1 0.3
  9 3 -0.2 8.3 0.3 -0.3
  9 4 -2.5 -3.3 -0.3 0.3
  9 5 -13.1 -5.2 0.0 0.2
  9 6 2.4 7.2 0.3 -0.1
  9 7 8.6 -0.6 -0.1 -0.2
  9 8 -8.7 0.8 0.1 0.4
  9 9 -12.9 10.0 -0.1 0.1
  10 0 -1.3 0.0 0.1 0.0
  10 1 -6.4 3.3 0.0 0.0
  10 2 0.2 0.0 0.1 0.0
  10 3 2.0 2.4 0.1 -0.2
  10 4 -1.0 5.3 0.0 0.1
  10 5 -0.6 -9.1 -0.3 -0.1
  10 6 -0.9 0.4 0.0 0.1
  10 7 1.5 -4.2 -0.1 0.0
  10 8 0.9 -3.8 -0.1 -0.1
  10 9 -2.7 0.9 0.0 0.2
  10 10 -3.9 -9.1 0.0 0.0
  11 0 2.9 0.0 0.0 0.0
  11 1 -1.5 0.0 0.0 0.0
  11 2 -2.5 2.9 0.0 0.1
  11 3 2.4 -0.6 0.0 0.0
  11 4 -0.6 0.2 0.0 0.1
  11 5 -0.1 0.5 -0.1 0.0
  11 6 -0.6 -0.3 0.0 0.0
  11 7 -0.1 -1.2 0.0 0.1
  11 8 1.1 -1.7 -0.1 0.0
  11 9 -1.0 -2.9 -0.1 0.0
  11 10 -0.2 -1.8 -0.1 0.0
  11 11 2.6 -2.3 -0.1 0.0
  12 0 -2.0 0.0 0.0 0.0
  12 1 -0.2 -1.3 0.0 0.0
  12 2 0.3 0.7 0.0 0.0
  12 3 1.2 1.0 0.0 -0.1
  12 4 -1.3 -1.4 0.0 0.1
  12 5 0.6 0.0 0.0 0.0
  12 6 0.6 0.6 0.1 0.0
  12 7 0.5 -0.1 0.0 0.0
  12 8 -0.1 0.8 0.0 0.0
  12 9 -0.4 0.1 0.0 0.0
  12 10 -0.2 -1.0 -0.1 0.0
  12 11 -1.3 0.1 0.0 0.0
  12 12 -0.7 0.2 -0.1 -0.1`;

const WMM_MAX_DEGREE = 12;
const WMM_REFERENCE_RADIUS_KM = 6371.2;
const WGS84_A_KM = 6378.137;
const WGS84_F = 1 / 298.257223563;
const WGS84_E2 = WGS84_F * (2 - WGS84_F);

let wmmModel = null;

// Coefficient tables indexed [n][m], read once from the text above.
function wmmTables() {
  if (wmmModel) return wmmModel;
  const table = () => Array.from({ length: WMM_MAX_DEGREE + 1 }, () => new Array(WMM_MAX_DEGREE + 1).fill(0));
  const model = { g: table(), h: table(), gDot: table(), hDot: table() };
  for (const line of WMM_COEFFICIENTS.trim().split('\n')) {
    const [n, m, g, h, gDot, hDot] = line.trim().split(/\s+/).map(Number);
    model.g[n][m] = g;
    model.h[n][m] = h;
    model.gDot[n][m] = gDot;
    model.hDot[n][m] = hDot;
  }
  wmmModel = model;
  return model;
}

// A Date (UTC) or a decimal year as a decimal year.
function decimalYear(date) {
  if (typeof date === 'number') return date;
  // A Date of any realm (the page's, a test's).
  if (Object.prototype.toString.call(date) !== '[object Date]') return NaN;
  const time = date.getTime();
  if (!Number.isFinite(time)) return NaN;
  const year = date.getUTCFullYear();
  const start = Date.UTC(year, 0, 1);
  const end = Date.UTC(year + 1, 0, 1);
  return year + (time - start) / (end - start);
}

// The field's north (x), east (y) and down (z) components in nT at a geodetic position
// (degrees, height in km above the ellipsoid) and a date (Date or decimal year), with the
// declination and inclination in degrees. Dates outside 2025.0-2030.0 are taken at the
// nearest end: the model's yearly change is not meant to be carried further. Null for
// input that is not a finite number.
function wmmField(latitude, longitude, date, heightKm = 0) {
  const year = decimalYear(date);
  if (![latitude, longitude, year, heightKm].every(Number.isFinite) || Math.abs(latitude) > 90) return null;
  const t = Math.min(Math.max(year, WMM_EPOCH), WMM_VALID_UNTIL) - WMM_EPOCH;
  // At a pole the east component has no direction; a hair away from it, it has one.
  const lat = Math.max(-89.99999, Math.min(89.99999, latitude));
  const phi = (lat * Math.PI) / 180;
  const lambda = (longitude * Math.PI) / 180;

  // Geodetic to geocentric spherical coordinates.
  const sinPhi = Math.sin(phi);
  const primeVertical = WGS84_A_KM / Math.sqrt(1 - WGS84_E2 * sinPhi * sinPhi);
  const p = (primeVertical + heightKm) * Math.cos(phi);
  const z = (primeVertical * (1 - WGS84_E2) + heightKm) * sinPhi;
  const r = Math.hypot(p, z);
  const phiC = Math.asin(z / r);
  const cosTheta = Math.sin(phiC);
  const sinTheta = Math.cos(phiC);

  // Schmidt semi-normalised associated Legendre functions of cos(colatitude), and their
  // derivatives by colatitude, by the usual recurrences.
  const { g, h, gDot, hDot } = wmmTables();
  const size = WMM_MAX_DEGREE + 1;
  const P = Array.from({ length: size }, () => new Float64Array(size));
  const dP = Array.from({ length: size }, () => new Float64Array(size));
  P[0][0] = 1;
  for (let n = 1; n <= WMM_MAX_DEGREE; n += 1) {
    const k = n === 1 ? 1 : Math.sqrt((2 * n - 1) / (2 * n));
    P[n][n] = k * sinTheta * P[n - 1][n - 1];
    dP[n][n] = k * (cosTheta * P[n - 1][n - 1] + sinTheta * dP[n - 1][n - 1]);
    for (let m = 0; m < n; m += 1) {
      const previous = n >= 2 && m <= n - 2;
      const a = Math.sqrt(n * n - m * m);
      const b = previous ? Math.sqrt((n - 1) * (n - 1) - m * m) : 0;
      P[n][m] = ((2 * n - 1) * cosTheta * P[n - 1][m] - (previous ? b * P[n - 2][m] : 0)) / a;
      dP[n][m] = ((2 * n - 1) * (cosTheta * dP[n - 1][m] - sinTheta * P[n - 1][m])
        - (previous ? b * dP[n - 2][m] : 0)) / a;
    }
  }

  let north = 0;
  let east = 0;
  let down = 0;
  const ratio = WMM_REFERENCE_RADIUS_KM / r;
  let power = ratio * ratio;
  for (let n = 1; n <= WMM_MAX_DEGREE; n += 1) {
    power *= ratio;
    for (let m = 0; m <= n; m += 1) {
      const gnm = g[n][m] + t * gDot[n][m];
      const hnm = h[n][m] + t * hDot[n][m];
      const cosM = Math.cos(m * lambda);
      const sinM = Math.sin(m * lambda);
      const cosine = gnm * cosM + hnm * sinM;
      north += power * cosine * dP[n][m];
      east += power * m * (gnm * sinM - hnm * cosM) * P[n][m];
      down -= power * (n + 1) * cosine * P[n][m];
    }
  }
  east /= sinTheta;

  // From the geocentric to the geodetic frame.
  const tilt = phiC - phi;
  const x = north * Math.cos(tilt) - down * Math.sin(tilt);
  const zDown = north * Math.sin(tilt) + down * Math.cos(tilt);
  const horizontal = Math.hypot(x, east);
  return {
    x,
    y: east,
    z: zDown,
    declination: (Math.atan2(east, x) * 180) / Math.PI,
    inclination: (Math.atan2(zDown, horizontal) * 180) / Math.PI,
  };
}

// Magnetic variation in degrees, east positive, or null when the input is not usable.
// A true heading minus the variation is the magnetic heading.
function magneticVariation(latitude, longitude, date, heightKm = 0) {
  const field = wmmField(latitude, longitude, date, heightKm);
  return field ? field.declination : null;
}
