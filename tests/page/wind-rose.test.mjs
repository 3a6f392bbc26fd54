// The wind rose of the takeoff card, read back from the SVG the real page draws.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { usePage, parse } from './load-page.mjs';

const { window } = await usePage();

// Parses a report with this wind and runway; returns the drawing surface, or null.
function roseFor(wind, runway) {
  parse(window, { metar: `XXXX 111200Z ${wind} 9999 Q1013`, runway });
  return window.document.querySelector('#info-grid .wind-visualizer svg');
}

const num = (node, name) => Number(node.getAttribute(name));
const points = (polygon) => polygon.getAttribute('points').trim().split(/\s+/)
  .map((pair) => pair.split(',').map(Number));

// The geometry of a drawing as plain numbers, in drawing order.
function geometry(svg) {
  const [circle, north, rwyA, rwyB, label, windLine, arrow] = svg.children;
  return {
    circle: [num(circle, 'cx'), num(circle, 'cy'), num(circle, 'r')],
    north: [num(north, 'x'), num(north, 'y')],
    runway: [[num(rwyA, 'x2'), num(rwyA, 'y2')], [num(rwyB, 'x2'), num(rwyB, 'y2')]],
    runwayStarts: [[num(rwyA, 'x1'), num(rwyA, 'y1')], [num(rwyB, 'x1'), num(rwyB, 'y1')]],
    label: [num(label, 'x'), num(label, 'y')],
    wind: [num(windLine, 'x2'), num(windLine, 'y2')],
    windStart: [num(windLine, 'x1'), num(windLine, 'y1')],
    arrow: points(arrow),
  };
}

function assertNear(actual, expected, message) {
  const flat = (value) => (Array.isArray(value) ? value.flat(Infinity) : [value]);
  const [a, e] = [flat(actual), flat(expected)];
  assert.equal(a.length, e.length, message);
  a.forEach((value, index) => {
    assert.ok(Math.abs(value - e[index]) <= 0.005, `${message}: ${JSON.stringify(actual)} vs ${JSON.stringify(expected)}`);
  });
}

describe('worked drawings', () => {
  // The wind arrow starts out on the side the wind comes from (40 from the centre) and its head
  // points in, towards the runway (its tip 12 from the centre, its back corners outward of it).
  // [wind group, runway, runway line ends, RWY anchor, arrow tail, arrow tip, back corners]
  const cases = [
    ['27015KT', '310', [[19.36, 24.29], [80.64, 75.71]], [13.23, 22.15], [10, 50], [38, 50],
      [[31.697, 53.045], [31.697, 46.955]]],
    ['36010KT', '360', [[50, 10], [50, 90]], [50, 5], [50, 10], [50, 38], [[46.955, 31.697], [53.045, 31.697]]],
    ['27010KT', '090', [[90, 50], [10, 50]], [98, 53], [10, 50], [38, 50], [[31.697, 53.045], [31.697, 46.955]]],
  ];
  for (const [wind, runway, ends, label, tail, tip, corners] of cases) {
    test(`runway ${runway}, wind ${wind}`, () => {
      const drawn = geometry(roseFor(wind, runway));
      assertNear(drawn.runway, ends, 'runway line ends');
      assertNear(drawn.label, label, 'RWY anchor');
      assertNear(drawn.wind, tip, 'arrow tip');
      assertNear(drawn.arrow, [tip, ...corners], 'triangle');
      assertNear(drawn.runwayStarts, [[50, 50], [50, 50]], 'runway lines start at the centre');
      assertNear(drawn.windStart, tail, 'the wind line starts on the side the wind comes from');
      assertNear(drawn.circle, [50, 50, 45], 'circle');
      assertNear(drawn.north, [50, 10], 'N');
    });
  }

  test('coordinates are written unrounded', () => {
    const drawn = roseFor('27015KT', '310');
    assert.equal(drawn.children[2].getAttribute('x2'), String(50 + 40 * Math.cos((220 * Math.PI) / 180)));
  });
});

test('seven shapes in drawing order, styled by palette references', () => {
  const svg = roseFor('27015KT', '310');
  assert.equal(svg.namespaceURI, 'http://www.w3.org/2000/svg');
  assert.equal(svg.id, 'wind-rose');
  assert.equal(svg.getAttribute('viewBox'), '0 0 100 100');
  assert.equal(svg.getAttribute('width'), null);
  assert.equal(svg.getAttribute('height'), null);
  const shapes = [...svg.children].map((node) => [
    node.tagName, node.textContent, node.style.fill, node.style.stroke, node.style.strokeWidth,
  ]);
  assert.deepEqual(shapes, [
    ['circle', '', 'none', 'var(--secondary-text-color)', '1'],
    ['text', 'N', 'var(--secondary-text-color)', '', ''],
    ['line', '', '', 'var(--success-color)', '2'],
    ['line', '', '', 'var(--success-color)', '2'],
    ['text', 'RWY', 'var(--success-color)', '', ''],
    ['line', '', '', 'var(--accent-color-info)', '2'],
    ['polygon', '', 'var(--accent-color-info)', 'none', ''],
  ]);
  assert.equal(svg.children[0].style.strokeDasharray, '2 2');
  for (const text of [svg.children[1], svg.children[4]]) {
    assert.equal(text.getAttribute('text-anchor'), 'middle');
    assert.equal(text.getAttribute('font-size'), '8');
  }
});

describe('headings that name the same direction draw the same', () => {
  const cases = [
    ['runway', ['000', '360', '36', 'RWY 36'], (runway) => roseFor('27015KT', runway)],
    ['runway', ['270', '27', '27L', 'rwy 27r'], (runway) => roseFor('27015KT', runway)],
  ];
  for (const [what, headings, draw] of cases) {
    test(`${what} ${headings.join(', ')}`, () => {
      const [first, ...others] = headings.map((heading) => geometry(draw(heading)));
      for (const other of others) assert.deepEqual(other, first);
    });
  }

  test('runway 360: the RWY label stands just above the N', () => {
    assertNear(geometry(roseFor('27015KT', '360')).label, [50, 5], 'RWY anchor');
  });

  test('a variable wind draws the runway and no arrow', () => {
    const svg = roseFor('VRB05KT', '310');
    assert.deepEqual([...svg.children].map((node) => node.tagName), ['circle', 'text', 'line', 'line', 'text']);
    const ends = (drawn) => [...drawn.querySelectorAll('line')].slice(0, 2).map((line) => line.getAttribute('x2'));
    assert.deepEqual(ends(roseFor('VRB05KT', '310')), ends(roseFor('31005KT', '310')));
  });

  test('wind along the runway lies on the labelled half of the runway line', () => {
    const drawn = geometry(roseFor('31015KT', '310'));
    const [end] = drawn.runway;
    // The arrow comes in from the labelled end, its tip 12/40 of the way out.
    assertNear(drawn.windStart, end, 'arrow tail');
    assertNear(drawn.wind, [50 + (end[0] - 50) * 12 / 40, 50 + (end[1] - 50) * 12 / 40], 'arrow tip');
  });
});

test('each parse draws a fresh diagram; without runway or wind there is none', () => {
  const first = roseFor('27015KT', '310');
  const second = roseFor('18010KT', '090');
  assert.notEqual(first, second);
  assert.equal(window.document.querySelectorAll('#wind-rose').length, 1);
  assertNear(geometry(second).windStart, [50, 90], 'a wind from 180 comes in from the bottom');
  assert.equal(roseFor('18010KT', ''), null);
  assert.equal(roseFor('9999', '090'), null);
});

test('drawWindRose redraws the shown surface from scratch', () => {
  roseFor('27015KT', '310');
  window.drawWindRose(90, 270);
  const svg = window.document.getElementById('wind-rose');
  assert.equal(svg.children.length, 7);
  assertNear(geometry(svg).runway, [[90, 50], [10, 50]], 'runway line ends');
});
