// The wind rose in real Chromium: where its shapes are drawn, how its box is laid out, and
// that a theme switch recolours the drawn diagram without drawing it again, and a calm wind
// drawn without an arrow.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useBrowser, openPage, parseIn, readCardsIn, cardIn, setTheme, rgb, SAMPLE_METAR } from './browser.mjs';
import { cardTitled, rowValue } from '../cards.mjs';

const browser = await useBrowser();

// The drawing as the browser parsed it (animated base values of the SVG DOM, not attribute
// text), in drawing order.
function readRose(page) {
  return page.evaluate(() => {
    const svg = document.querySelector('#info-grid .wind-visualizer svg#wind-rose');
    if (!svg) return null;
    const [circle, north, rwyA, rwyB, label, windLine, arrow] = svg.children;
    const v = (node, name) => node[name].baseVal.value;
    const first = (node, name) => node[name].baseVal.getItem(0).value;
    return {
      tags: [...svg.children].map((node) => node.tagName),
      circle: [v(circle, 'cx'), v(circle, 'cy'), v(circle, 'r')],
      north: [first(north, 'x'), first(north, 'y')],
      runway: [[v(rwyA, 'x2'), v(rwyA, 'y2')], [v(rwyB, 'x2'), v(rwyB, 'y2')]],
      label: [first(label, 'x'), first(label, 'y')],
      wind: [v(windLine, 'x2'), v(windLine, 'y2')],
      arrow: [...arrow.points].map((point) => [point.x, point.y]),
      starts: [rwyA, rwyB, windLine].map((line) => [v(line, 'x1'), v(line, 'y1')]),
    };
  });
}

function assertNear(actual, expected, message) {
  const [a, e] = [[actual].flat(Infinity), [expected].flat(Infinity)];
  assert.equal(a.length, e.length, message);
  a.forEach((value, index) => {
    // SVG number lists hold single-precision floats; two decimals is what is asked.
    assert.ok(Math.abs(value - e[index]) <= 0.005, `${message}: ${JSON.stringify(actual)} vs ${JSON.stringify(expected)}`);
  });
}

test('the worked drawings, as Chromium reads them', async () => {
  const { page, close } = await openPage(browser);
  // [fields, runway line ends, RWY anchor, arrow tail (the side the wind comes from), arrow
  // tip (towards the runway), triangle back corners]; the first is the start-up parse.
  const cases = [
    [null, [[19.36, 24.29], [80.64, 75.71]], [13.23, 22.15], [10, 50], [38, 50], [[31.697, 53.045], [31.697, 46.955]]],
    [{ metar: 'XXXX 111200Z 36010KT 9999', runway: '360' }, [[50, 10], [50, 90]], [50, 5], [50, 10], [50, 38],
      [[46.955, 31.697], [53.045, 31.697]]],
    [{ metar: 'XXXX 111200Z 27010KT 9999', runway: '090' }, [[90, 50], [10, 50]], [98, 53], [10, 50], [38, 50],
      [[31.697, 53.045], [31.697, 46.955]]],
  ];
  try {
    for (const [fields, ends, label, tail, tip, corners] of cases) {
      if (fields) await parseIn(page, fields);
      const rose = await readRose(page);
      const name = fields ? fields.metar : 'start-up sample';
      assert.deepEqual(rose.tags, ['circle', 'text', 'line', 'line', 'text', 'line', 'polygon'], name);
      assertNear(rose.runway, ends, `${name}: runway line ends`);
      assertNear(rose.label, label, `${name}: RWY anchor`);
      assertNear(rose.wind, tip, `${name}: arrow tip`);
      assertNear(rose.arrow, [tip, ...corners], `${name}: triangle`);
      assertNear(rose.starts, [[50, 50], [50, 50], tail], `${name}: runway lines from the centre, the wind from outside`);
      assertNear(rose.circle, [50, 50, 45], `${name}: circle`);
      assertNear(rose.north, [50, 10], `${name}: N`);
    }
  } finally {
    await close();
  }
});

test('the diagram is a square of at most 120px, centred, with its labels centred on their anchors', async () => {
  const { page, close } = await openPage(browser);
  try {
    const layout = await page.evaluate(() => {
      const box = document.querySelector('.wind-visualizer');
      const svg = box.querySelector('svg');
      const card = box.closest('.result-card');
      const boxRect = box.getBoundingClientRect();
      const svgRect = svg.getBoundingClientRect();
      const cardStyle = getComputedStyle(card);
      const content = card.getBoundingClientRect();
      const contentLeft = content.left + parseFloat(cardStyle.borderLeftWidth) + parseFloat(cardStyle.paddingLeft);
      const contentRight = content.right - parseFloat(cardStyle.borderRightWidth) - parseFloat(cardStyle.paddingRight);
      const texts = [...svg.querySelectorAll('text')].map((text) => {
        const bbox = text.getBBox();
        return { centre: bbox.x + bbox.width / 2, anchor: text.x.baseVal.getItem(0).value };
      });
      return {
        width: svgRect.width,
        height: svgRect.height,
        boxWidth: boxRect.width,
        leftGap: boxRect.left - contentLeft,
        rightGap: contentRight - boxRect.right,
        marginTop: getComputedStyle(box).marginTop,
        firstBlock: card.children[1] === box,
        texts,
      };
    });
    assert.ok(layout.width > 0 && layout.width <= 120, `width ${layout.width}`);
    assert.ok(Math.abs(layout.width - layout.height) < 0.5, `${layout.width} x ${layout.height}`);
    assert.ok(Math.abs(layout.leftGap - layout.rightGap) < 1, `gaps ${layout.leftGap} / ${layout.rightGap}`);
    assert.equal(layout.marginTop, '8px');
    assert.ok(layout.firstBlock, 'the diagram is the first block after the header');
    for (const { centre, anchor } of layout.texts) assert.ok(Math.abs(centre - anchor) < 0.5, `${centre} vs ${anchor}`);
  } finally {
    await close();
  }
});

test('a theme switch recolours the drawn diagram; the runway keeps the success colour', async () => {
  const { page, close } = await openPage(browser);
  const colours = () => page.evaluate(() => {
    const svg = document.getElementById('wind-rose');
    const [circle, north, rwyA, rwyB, label, windLine, arrow] = svg.children;
    const style = (node) => getComputedStyle(node);
    return {
      circle: [style(circle).stroke, style(circle).fill, style(circle).strokeDasharray],
      north: style(north).fill,
      runway: [style(rwyA).stroke, style(rwyB).stroke, style(label).fill],
      windLine: style(windLine).stroke,
      arrow: [style(arrow).fill, style(arrow).stroke],
      sameDrawing: window.roseBeforeSwitch === svg && window.circleBeforeSwitch === circle,
    };
  });
  const expected = (secondary, info) => ({
    circle: [rgb(secondary), 'none', '2px, 2px'],
    north: rgb(secondary),
    runway: [rgb('#9ece6a'), rgb('#9ece6a'), rgb('#9ece6a')],
    windLine: rgb(info),
    arrow: [rgb(info), 'none'],
    sameDrawing: true,
  });
  try {
    await page.evaluate(() => {
      window.roseBeforeSwitch = document.getElementById('wind-rose');
      window.circleBeforeSwitch = window.roseBeforeSwitch.firstElementChild;
    });
    assert.deepEqual(await colours(), expected('#a9b1d6', '#e0af68'), 'dark');
    await setTheme(page, true);
    assert.deepEqual(await colours(), expected('#6b7280', '#f59e0b'), 'light');
    await setTheme(page, false);
    assert.deepEqual(await colours(), expected('#a9b1d6', '#e0af68'), 'dark again');
  } finally {
    await close();
  }
});

test('a parse without runway heading or without wind shows the note instead of a diagram', async () => {
  const { page, close } = await openPage(browser);
  try {
    for (const [fields, text] of [
      [{ metar: SAMPLE_METAR, runway: '' }, 'Enter a runway (such as 27L) or a heading (such as 270) for wind components.'],
      [{ metar: 'XXXX 111200Z 9999 Q1013', runway: '310' }, 'The METAR gives no wind: no wind components.'],
    ]) {
      await parseIn(page, fields);
      assert.equal(await readRose(page), null, fields.metar);
      const note = await cardIn(page, 'Takeoff & Landing Data').locator('.note').evaluate((paragraph) => {
        const style = getComputedStyle(paragraph);
        return [paragraph.textContent, style.fontSize, style.color];
      });
      assert.deepEqual(note, [text, '14.4px', rgb('#a9b1d6')], fields.metar);
    }
  } finally {
    await close();
  }
});

test('a calm wind: Calm, and the rose shows the runway alone', async () => {
  const { page, close } = await openPage(browser);
  try {
    await parseIn(page, { metar: 'KGUL 272225Z AUTO 00000KT 9SM CLR 22/18 A3010 RMK A01', runway: '170' });
    const cards = await readCardsIn(page);
    assert.equal(rowValue(cardTitled(cards, 'Wind'), 'Direction'), 'Calm');
    assert.deepEqual(cardTitled(cards, 'Takeoff & Landing Data').rows, [['Wind', 'Calm']]);
    assert.equal(await page.locator('#wind-rose polygon').count(), 0);
    assert.equal(await page.locator('#wind-rose line').count(), 2);
  } finally {
    await close();
  }
});
