// A loopback stand-in for the Aviation Weather Center's Data API, in the shapes the
// service answers with today (/api/data/metar and /api/data/taf, format=json: an array of
// records, newest first; a METAR's raw text begins with its type, "METAR" or "SPECI";
// times are ISO strings; a station without a report gives status 200 and an empty array).
// One station keeps the older shapes (bare report text, times as "YYYY-MM-DD hh:mm:ss",
// status 204 without a report). The records are written for these tests, not recorded.
// It listens on 127.0.0.1 only, keeps a log of every request, can hold or delay a
// station's answers, and serves a bounded number of requests.
import { createServer } from 'node:http';
import { join } from 'node:path';
import { Session, loopbackAppPath } from './xvfb.mjs';

export const DENVER = {
  metar: {
    icaoId: 'KDEN', receiptTime: '2026-12-17T13:56:12.000Z', obsTime: 1797516780,
    reportTime: '2026-12-17T14:00:00.000Z', temp: -2, dewp: -12, wdir: 220, wspd: 10, visib: '10+', altim: 1020,
    slp: 1022.6, qcField: 4, metarType: 'METAR',
    rawOb: 'METAR KDEN 171353Z 22010KT 10SM FEW080 SCT200 M02/M12 A3012 RMK AO2 SLP226 T10221117',
    lat: 39.8466, lon: -104.6562, elev: 1655, name: 'Denver Intl, CO, US',
    clouds: [{ cover: 'FEW', base: 8000 }, { cover: 'SCT', base: 20000 }], fltCat: 'VFR',
  },
  taf: {
    icaoId: 'KDEN', dbPopTime: '2026-12-17T11:24:05.000Z', bulletinTime: '2026-12-17T11:20:00.000Z',
    issueTime: '2026-12-17T11:20:00.000Z', validTimeFrom: 1797508800, validTimeTo: 1797616800,
    rawTAF: 'TAF KDEN 171120Z 1712/1818 22012KT P6SM SCT080 FM171800 25015G25KT P6SM BKN100',
    mostRecent: 1, remarks: '', lat: 39.8466, lon: -104.6562, elev: 1655, prior: 0, name: 'Denver Intl, CO, US',
    fcsts: [{ timeFrom: 1797508800, timeTo: 1797530400, fcstChange: null, wdir: 220, wspd: 12, visib: '6+',
      clouds: [{ cover: 'SCT', base: 8000, type: null }] }],
  },
};

// A mountain pass with a weather station and no forecast: a METAR, and no TAF.
export const BERTHOUD = {
  metar: {
    icaoId: 'K0CO', obsTime: 1797516900, reportTime: '2026-12-17T14:00:00.000Z', metarType: 'SPECI', elev: 3448,
    name: 'Berthoud Pass, CO, US',
    rawOb: 'SPECI K0CO 171355Z AUTO 27025G38KT 1 1/4SM -SN BKN010 OVC016 M12/M14 A3002 RMK AO2', fltCat: 'IFR',
  },
  taf: null,
};

// The older shapes, as the service gave them before: no report type in the raw text.
export const CENTENNIAL = {
  legacy: true,
  metar: {
    icaoId: 'KAPA', receiptTime: '2026-12-17 13:56:10', obsTime: 1797516780, reportTime: '2026-12-17 14:00:00',
    metarType: 'METAR', rawOb: 'KAPA 171353Z 20008KT 10SM FEW100 M01/M13 A3010 RMK AO2', elev: 1793,
    name: 'Denver/Centennial Arpt, CO, US',
  },
  taf: null,
};

const STATIONS = { KDEN: DENVER, K0CO: BERTHOUD, KAPA: CENTENNIAL };
const MAX_REQUESTS = 400;

// A station of the ten-in-a-row benchmark: Denver's reports under another code.
export function denverAs(station) {
  const rename = (text) => text.replace('KDEN', station);
  return { metar: { ...DENVER.metar, icaoId: station, rawOb: rename(DENVER.metar.rawOb) },
    taf: { ...DENVER.taf, icaoId: station, rawTAF: rename(DENVER.taf.rawTAF) } };
}

export async function startWeatherService({ stations = {} } = {}) {
  const known = { ...STATIONS, ...stations };
  const log = [];
  const held = new Map(); // station -> answers waiting for release()
  const delays = new Map(); // station -> ms before each answer
  let served = 0;
  const server = createServer((request, response) => {
    served += 1;
    if (served > MAX_REQUESTS) server.close();
    const url = new URL(request.url, 'http://127.0.0.1');
    const product = /^\/api\/data\/(metar|taf)$/.exec(url.pathname)?.[1];
    // One station, or several as a comma-separated list: one answer with the records of all.
    const station = url.searchParams.get('ids') ?? '';
    const stations = station.split(',');
    log.push({ method: request.method, path: url.pathname, station, stations, format: url.searchParams.get('format'),
      userAgent: request.headers['user-agent'] ?? '', at: Date.now() });
    const answer = () => {
      if (response.destroyed) return;
      if (!product || url.searchParams.get('format') !== 'json') {
        response.writeHead(400, { 'Content-Type': 'text/plain' }).end('bad request');
        return;
      }
      const records = stations.map((code) => known[code]?.[product]).filter(Boolean);
      if (records.length === 0) {
        if (stations.length === 1 && known[station]?.legacy) response.writeHead(204).end();
        else response.writeHead(200, { 'Content-Type': 'application/json' }).end('[]');
        return;
      }
      response.writeHead(200, { 'Content-Type': 'application/json' }).end(JSON.stringify(records));
    };
    const heldFor = stations.find((code) => held.has(code));
    const delayFor = stations.find((code) => delays.has(code));
    if (heldFor) held.get(heldFor).push(answer);
    else if (delayFor) setTimeout(answer, delays.get(delayFor));
    else answer();
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    port: server.address().port,
    log,
    requestsFor: (station) => log.filter((entry) => entry.stations.includes(station)),
    // Replaces a station's reports from now on, as the service does when a new one is in.
    update(station, reports) {
      known[station] = { ...known[station], ...reports };
    },
    hold(station) {
      held.set(station, []);
    },
    release(station) {
      const answers = held.get(station) ?? [];
      held.delete(station);
      for (const answer of answers) answer();
    },
    delay(station, ms) {
      delays.set(station, ms);
    },
    // From now on the port refuses connections: a service that is down.
    close: () => new Promise((resolve) => {
      server.closeAllConnections();
      server.close(() => resolve());
    }),
  };
}

// The loopback build of the app on a fresh stand-in service, in a private display with a
// window manager: its window found, and the keyboard in the METAR field (the theme switch is
// the first stop, the field the second). `stations` are known to the stand-in besides its own;
// `env` is added to the app's; `sessionBus` gives the session a bus of its own, on which the
// app's accessibility tree can be read.
export async function startAppOnStandIn({ stations = {}, env = {}, sessionBus = false } = {}) {
  const service = await startWeatherService({ stations });
  const session = await Session.start({ windowManager: true, sessionBus });
  const app = session.launchApp({ binary: loopbackAppPath,
    env: { NIMBRA_LOOPBACK_WEATHER_PORT: String(service.port), ...env } });
  const window = await session.findWindow('^nimbra$', { app });
  await session.settledScreenshot(window, join(session.dir, 'start.png'));
  await session.pressKeys(window, 'Tab', 'Tab');
  return { service, session, app, window };
}
