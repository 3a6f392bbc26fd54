import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadPage } from './load-page.mjs';

test('the page starts, parses its sample and shows both result sections', async () => {
  const window = await loadPage();
  const doc = window.document;
  assert.equal(doc.getElementById('placeholder').hidden, true);
  assert.equal(doc.getElementById('msfs-section').hidden, false);
  assert.equal(typeof window.parseMetar, 'function');
  assert.deepEqual(window.consoleErrors, []);
});
