// What every page test knows of the page's results: its sample report, the titles of its
// cards, and one reader that turns the cards on screen into plain data, in jsdom and in
// Chromium alike.

// The sample the page fills in and parses at start, written out here apart from the page.
export const SAMPLE_METAR = 'LHBP 111200Z 27015G28KT 9999 -SHRA FEW015CB SCT025 BKN040 18/14 Q1008 NOSIG';
export const SAMPLE_TAF = 'TAF LHBP 111100Z 1112/1212 27015KT 9999 SCT030 BKN080 TEMPO 1112/1118 28020G35KT 4000 SHRA BKN025CB BECMG 1118/1120 30010KT';

// The cards every parse builds, in grid order, and the two that come only when owed.
export const MSFS_TITLES = ['Wind', 'Atmosphere', 'Visibility & Phenomena', 'Clouds'];
export const INFO_TITLES = ['Station Information', 'Takeoff & Landing Data', 'Calculated Atmospherics'];
export const REMARKS_TITLE = 'Decoded Remarks (RMK)';
export const TAF_TITLE = 'TAF Forecast';

// readCards(document): every card on the page, in grid order, as { msfs: [...], info: [...] }
// of { title, kind, rows: [[label, value]], copyText }; readCards(cardElement): that one card.
// It uses nothing from outside itself, so Chromium runs it as it is: page.evaluate(readCards).
export function readCards(root = document) {
  const labelText = (label) => {
    const clone = label.cloneNode(true);
    clone.querySelectorAll('.info-icon').forEach((mark) => mark.remove());
    return clone.textContent.trim();
  };
  const read = (card) => ({
    title: card.querySelector('.card-header h2').textContent,
    kind: card.classList.contains('msfs-card') ? 'msfs-card' : 'info-card',
    rows: [...card.querySelectorAll('.result-item')].map((item) => [
      labelText(item.querySelector('.label')),
      item.querySelector('.value').textContent.trim(),
    ]),
    copyText: card.querySelector('.copy-btn').dataset.copytext,
  });
  if (root.classList?.contains('result-card')) return read(root);
  return {
    msfs: [...root.querySelectorAll('#msfs-grid > .result-card')].map(read),
    info: [...root.querySelectorAll('#info-grid > .result-card')].map(read),
  };
}

// The card titled `title` among what readCards gave for the page, or undefined.
export function cardTitled(cards, title) {
  return [...cards.msfs, ...cards.info].find((card) => card.title === title);
}

// The value of the first row labelled `label` in a card read by readCards, or undefined.
export function rowValue(card, label) {
  return card.rows.find(([name]) => name === label)?.[1];
}

// Every value under `label`, in display order (one per cloud layer, one per forecast piece).
export function rowValues(card, label) {
  return card.rows.filter(([name]) => name === label).map(([, value]) => value);
}
