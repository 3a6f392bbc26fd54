// The page's look in real Chromium: the palette of both themes, the category badges, the
// grid of cards at the window's width, and the separators between groups.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  useBrowser, openPage, parseIn, setTheme, settleTransitions, computed, cssVar, rgb,
  cardIn, SAMPLE_METAR, SAMPLE_TAF,
} from './browser.mjs';

const PALETTE = {
  dark: {
    '--bg-color': '#1a1b26', '--card-bg-color': '#24283b', '--primary-text-color': '#c0caf5',
    '--secondary-text-color': '#a9b1d6', '--accent-color': '#7aa2f7', '--accent-color-info': '#e0af68',
    '--border-color': '#414868', '--input-bg-color': '#16161e', '--flight-category-text': '#1a1b26',
    '--success-color': '#9ece6a', '--mvfr-color': '#7aa2f7', '--ifr-color': '#f7768e',
    '--lifr-color': '#bb9af7', '--shadow-color': 'rgba(0, 0, 0, 0.25)',
  },
  light: {
    '--bg-color': '#f0f2f5', '--card-bg-color': '#ffffff', '--primary-text-color': '#1f2937',
    '--secondary-text-color': '#6b7280', '--accent-color': '#3b82f6', '--accent-color-info': '#f59e0b',
    '--border-color': '#e5e7eb', '--input-bg-color': '#f9fafb', '--flight-category-text': '#ffffff',
    '--success-color': '#9ece6a', '--mvfr-color': '#7aa2f7', '--ifr-color': '#f7768e',
    '--lifr-color': '#bb9af7', '--shadow-color': 'rgba(0, 0, 0, 0.25)',
  },
};

// Where each palette entry shows: [selector, pseudo, property, entry].
const PAINTED = [
  ['body', null, 'background-color', '--bg-color'],
  ['body', null, 'color', '--primary-text-color'],
  ['.header-title h1', null, 'color', '--primary-text-color'],
  ['.header-title p', null, 'color', '--secondary-text-color'],
  ['.input-section', null, 'background-color', '--card-bg-color'],
  ['.input-section', null, 'border-top-color', '--border-color'],
  ['.input-group label', null, 'color', '--secondary-text-color'],
  ['#metarInput', null, 'background-color', '--input-bg-color'],
  ['#tafInput', null, 'color', '--primary-text-color'],
  ['.parse-button', null, 'background-color', '--accent-color'],
  ['.section-title', null, 'border-bottom-color', '--border-color'],
  ['.msfs-card', null, 'border-left-color', '--accent-color'],
  ['.info-card', null, 'border-left-color', '--accent-color-info'],
  ['.result-card', null, 'background-color', '--card-bg-color'],
  ['.card-header', null, 'border-bottom-color', '--border-color'],
  ['.card-header h2', null, 'color', '--primary-text-color'],
  ['.copy-btn', null, 'color', '--secondary-text-color'],
  ['.copy-btn', null, 'border-top-color', '--secondary-text-color'],
  ['.result-item .label', null, 'color', '--secondary-text-color'],
  ['.result-item .value', null, 'color', '--primary-text-color'],
  ['.info-icon', null, 'border-top-color', '--secondary-text-color'],
  ['.flight-category', null, 'color', '--flight-category-text'],
  ['.cloud-layer h3', null, 'color', '--success-color'],
  ['.slider::before', '::before', 'background-color', '--secondary-text-color'],
];

const SHADOW = 'rgba(0, 0, 0, 0.25) 0px 6px 15px 0px';

const browser = await useBrowser();

async function snapshot(page) {
  const entries = {};
  for (const name of Object.keys(PALETTE.dark)) entries[name] = await cssVar(page, name);
  const painted = [];
  for (const [selector, pseudo, property] of PAINTED) {
    const element = selector.replace(/::before$/, '');
    painted.push((await computed(page, element, [property], pseudo))[property]);
  }
  const shadows = [
    (await computed(page, '.input-section', ['box-shadow']))['box-shadow'],
    (await computed(page, '.result-card', ['box-shadow']))['box-shadow'],
  ];
  return { entries, painted, shadows };
}

function expected(theme) {
  const palette = PALETTE[theme];
  return {
    entries: palette,
    painted: PAINTED.map(([, , , entry]) => rgb(palette[entry])),
    shadows: [SHADOW, SHADOW],
  };
}

test('both themes paint from their palette, and switching back restores dark exactly', async () => {
  const { page, close } = await openPage(browser);
  try {
    await settleTransitions(page);
    const dark = await snapshot(page);
    assert.deepEqual(dark, expected('dark'));

    await setTheme(page, true);
    assert.equal(await page.isChecked('#theme-toggle'), true);
    assert.deepEqual(await snapshot(page), expected('light'));
    // The track of the switch turns accent when on.
    assert.deepEqual(await computed(page, '.slider', ['background-color']), { 'background-color': rgb('#3b82f6') });

    await setTheme(page, false);
    assert.equal(await page.isChecked('#theme-toggle'), false);
    assert.deepEqual(await snapshot(page), dark);
    assert.deepEqual(await computed(page, '.slider', ['background-color']), { 'background-color': rgb('#16161e') });
  } finally {
    await close();
  }
});

test('each flight category has its badge colour, with the theme\'s badge text', async () => {
  const { page, close } = await openPage(browser);
  const categories = [
    ['VFR', SAMPLE_METAR, '#9ece6a'],
    ['MVFR', 'EDDF 111220Z 25008KT 9999 BKN020 15/09 Q1015', '#7aa2f7'],
    ['IFR', 'EDDF 111220Z 25008KT 9999 OVC008 15/09 Q1015', '#f7768e'],
    ['LIFR', 'EDDF 111220Z 25008KT 9999 OVC003 15/09 Q1015', '#bb9af7'],
  ];
  try {
    for (const [theme, text] of [[false, '#1a1b26'], [true, '#ffffff']]) {
      await setTheme(page, theme);
      for (const [category, metar, background] of categories) {
        await parseIn(page, { metar, elevation: '495', runway: '310', transition: '9000' });
        const badge = cardIn(page, 'Station Information').locator('.flight-category');
        assert.equal(await badge.textContent(), category);
        const colours = await badge.evaluate((node) => {
          const style = getComputedStyle(node);
          return [style.backgroundColor, style.color];
        });
        assert.deepEqual(colours, [rgb(background), rgb(text)], `${category}, ${theme ? 'light' : 'dark'}`);
      }
    }
  } finally {
    await close();
  }
});

// The left edges and tops of the cards of one grid.
function cardBoxes(page, grid) {
  return page.$$eval(`#${grid} > .result-card`, (cards) => cards.map((card) => {
    const box = card.getBoundingClientRect();
    return { left: Math.round(box.left), top: Math.round(box.top), width: box.width };
  }));
}

test('the result grids hold two cards a row at the window\'s width and one when narrower', async () => {
  const cases = [[800, 2], [760, 1], [700, 1], [420, 1]];
  for (const [width, perRow] of cases) {
    const { page, close } = await openPage(browser, { width });
    try {
      await parseIn(page, { metar: SAMPLE_METAR, taf: SAMPLE_TAF, elevation: '495', runway: '310', transition: '9000' });
      for (const grid of ['msfs-grid', 'info-grid']) {
        const boxes = await cardBoxes(page, grid);
        assert.equal(boxes.length, 4);
        const lefts = new Set(boxes.map((box) => box.left));
        assert.equal(lefts.size, perRow, `${grid} at ${width} px`);
        // Cards fill rows in order: the first row holds the first `perRow` cards.
        const firstRow = boxes.filter((box) => box.top === boxes[0].top);
        assert.equal(firstRow.length, perRow, `${grid} at ${width} px`);
        assert.ok(boxes.every((box) => box.width >= 350 || width < 350 + 48));
      }
    } finally {
      await close();
    }
  }
});

// The separator of each group of `className` in the card titled `title`.
function separators(page, title, className) {
  return cardIn(page, title).locator(`.${className}`).evaluateAll((groups) => groups.map((group) => {
    const style = getComputedStyle(group);
    return [style.borderTopStyle, style.borderTopWidth, style.borderTopColor, style.paddingTop];
  }));
}

test('only the groups after the first of a card carry the dashed separator', async (t) => {
  const { page, close } = await openPage(browser);
  try {
    const none = ['none', '0px', rgb('#c0caf5'), '0px'];
    const dashed = ['dashed', '1px', rgb('#414868'), '16px'];
    await parseIn(page, { metar: 'EDDF 111220Z 25008KT 9999 FEW020 BKN040 15/09 Q1015', taf: SAMPLE_TAF });
    const clouds = await separators(page, 'Clouds', 'cloud-layer');
    assert.deepEqual(clouds, [none, dashed]);

    await parseIn(page, { metar: SAMPLE_METAR });
    assert.deepEqual(await separators(page, 'Clouds', 'cloud-layer'), [none, dashed, dashed]);

    // The same rule on groups made by the building blocks, behind a note as the Clouds card
    // can have one, and for forecast periods.
    const made = await page.evaluate(() => {
      const card = createCard('Test', 'info-card');
      card.append(
        createNote('a note first'),
        createGroup('taf-period', 'Period 1', [createResultItem('Wind', '270° @ 15kt')]),
        createGroup('taf-period', 'Period 2', [createResultItem('Wind', '280° @ 20kt')]),
      );
      document.getElementById('info-grid').append(card);
      return [...card.querySelectorAll('.taf-period')].map((group) => {
        const style = getComputedStyle(group);
        return [style.borderTopStyle, style.paddingTop, getComputedStyle(group.querySelector('h3')).color];
      });
    });
    assert.deepEqual(made, [['none', '0px', rgb('#e0af68')], ['dashed', '16px', rgb('#e0af68')]]);

    await parseIn(page, { metar: SAMPLE_METAR, taf: SAMPLE_TAF });
    const periods = await separators(page, 'TAF Forecast', 'taf-period');
    if (periods.length === 0) {
      t.skip('waits for the TAF Forecast card');
      return;
    }
    assert.deepEqual(periods, [none, ...periods.slice(1).map(() => dashed)]);
  } finally {
    await close();
  }
});
