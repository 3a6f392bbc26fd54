// Runs the page's plain scripts (src/*.js) in a fresh realm of their own, as the page's
// classic scripts share one global scope, and hands back that scope: its functions are
// the scripts' own.
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import vm from 'node:vm';

export const srcPath = (name) => fileURLToPath(new URL(`../../src/${name}`, import.meta.url));

export function loadScripts(...names) {
  const realm = vm.createContext({});
  for (const name of names) runScript(realm, readFileSync(srcPath(name), 'utf8'), name);
  return realm;
}

export function runScript(realm, source, filename = 'script.js') {
  vm.runInContext(source, realm, { filename });
  return realm;
}

// The committed table, taken into a realm that has airports.js.
export function withAirportTable(realm) {
  return runScript(realm, readFileSync(srcPath('airports-table.js'), 'utf8'), 'airports-table.js');
}

// The table's text as src/airports-table.js hands it over.
export function committedTableText() {
  const source = readFileSync(srcPath('airports-table.js'), 'utf8');
  let text = null;
  vm.runInContext(source, vm.createContext({ registerAirportTable: (t) => { text = t; } }));
  return text;
}
