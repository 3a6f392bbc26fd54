// The page's decoders (src/numbers.js, metar.js, remarks.js, taf.js) compiled in this realm,
// for the tests and benchmarks that call them without a page. The files are classic scripts
// whose top-level names are the page's globals; here they run as one function body, in the
// order the page loads them, and every top-level name comes back as a property:
//   const { parseMetar, parseTaf, normaliseReport } = loadDecoders();
import { readFileSync } from 'node:fs';

export const DECODER_FILES = ['numbers.js', 'metar.js', 'remarks.js', 'taf.js'];

const sourceOf = (file) => readFileSync(new URL(`../src/${file}`, import.meta.url), 'utf8');

// `files`: other texts in place of the files of src/, in the same order (a comparison
// with an earlier version, say).
export function loadDecoders(sources = DECODER_FILES.map(sourceOf)) {
  const text = sources.join('\n');
  const names = [...text.matchAll(/^(?:function\*?|const|let|class) +([A-Za-z_$][\w$]*)/gm)].map((m) => m[1]);
  // Only the first file's 'use strict' is a directive; it makes the whole body strict.
  return new Function(`${text}\nreturn { ${[...new Set(names)].join(', ')} };`)();
}

// The decoders with the TAF's reader table beside them (tests/taf-readers.js), which the word
// pass of parseTaf must agree with: parseTafByReaders.
export function loadDecodersWithTafReaders() {
  return loadDecoders([...DECODER_FILES.map(sourceOf), readFileSync(new URL('./taf-readers.js', import.meta.url), 'utf8')]);
}
