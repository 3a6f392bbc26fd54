// A loopback stand-in for the Aviation Weather Center's Data API, in the shapes the
// service answers with (/api/data/metar and /api/data/taf, format=json: an array of
// records, newest first; an empty answer with status 204 when it has no report). The
// records are written for these tests, not recorded. It listens on 127.0.0.1 only, keeps
// a log of every request, can hold a station's answers until told, and serves a bounded
// number of requests.
import { createServer } from 'node:http';

export const DENVER = {
  metar: {
    icaoId: 'KDEN', receiptTime: '2026-12-17 13:56:12', obsTime: 1797516780, reportTime: '2026-12-17 14:00:00',
    temp: -2, dewp: -12, wdir: 220, wspd: 10, visib: '10+', altim: 1020, slp: 1022.6, qcField: 4,
    metarType: 'METAR', rawOb: 'KDEN 171353Z 22010KT 10SM FEW080 SCT200 M02/M12 A3012 RMK AO2 SLP226 T10221117',
    lat: 39.8466, lon: -104.6562, elev: 1655, name: 'Denver Intl, CO, US',
    clouds: [{ cover: 'FEW', base: 8000 }, { cover: 'SCT', base: 20000 }], fltCat: 'VFR',
  },
  taf: {
    icaoId: 'KDEN', dbPopTime: '2026-12-17 11:24:05', bulletinTime: '2026-12-17 11:20:00',
    issueTime: '2026-12-17 11:20:00', validTimeFrom: 1797508800, validTimeTo: 1797616800,
    rawTAF: 'TAF KDEN 171120Z 1712/1818 22012KT P6SM SCT080 FM171800 25015G25KT P6SM BKN100',
    mostRecent: 1, remarks: '', lat: 39.8466, lon: -104.6562, elev: 1655, prior: 0, name: 'Denver Intl, CO, US',
    fcsts: [{ timeFrom: 1797508800, timeTo: 1797530400, fcstChange: null, wdir: 220, wspd: 12, visib: '6+',
      clouds: [{ cover: 'SCT', base: 8000, type: null }] }],
  },
};

// A mountain pass with a weather station and no forecast: a METAR, and no TAF.
export const BERTHOUD = {
  metar: {
    icaoId: 'K0CO', obsTime: 1797516900, metarType: 'METAR', elev: 3448, name: 'Berthoud Pass, CO, US',
    rawOb: 'K0CO 171355Z AUTO 27025G38KT 1 1/4SM -SN BKN010 OVC016 M12/M14 A3002 RMK AO2', fltCat: 'IFR',
  },
  taf: null,
};

const STATIONS = { KDEN: DENVER, K0CO: BERTHOUD };
const MAX_REQUESTS = 200;

export async function startWeatherService() {
  const log = [];
  const held = new Map(); // station -> answers waiting for release()
  let served = 0;
  const server = createServer((request, response) => {
    served += 1;
    if (served > MAX_REQUESTS) server.close();
    const url = new URL(request.url, 'http://127.0.0.1');
    const product = /^\/api\/data\/(metar|taf)$/.exec(url.pathname)?.[1];
    const station = url.searchParams.get('ids') ?? '';
    log.push({ method: request.method, path: url.pathname, station, format: url.searchParams.get('format'),
      userAgent: request.headers['user-agent'] ?? '' });
    const answer = () => {
      if (!product || url.searchParams.get('format') !== 'json') {
        response.writeHead(400, { 'Content-Type': 'text/plain' }).end('bad request');
        return;
      }
      const record = STATIONS[station]?.[product];
      if (!record) {
        response.writeHead(204).end();
        return;
      }
      response.writeHead(200, { 'Content-Type': 'application/json' }).end(JSON.stringify([record]));
    };
    if (held.has(station)) held.get(station).push(answer);
    else answer();
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    port: server.address().port,
    log,
    requestsFor: (station) => log.filter((entry) => entry.station === station),
    hold(station) {
      held.set(station, []);
    },
    release(station) {
      const answers = held.get(station) ?? [];
      held.delete(station);
      for (const answer of answers) answer();
    },
    // From now on the port refuses connections: a service that is down.
    close: () => new Promise((resolve) => {
      server.closeAllConnections();
      server.close(() => resolve());
    }),
  };
}
