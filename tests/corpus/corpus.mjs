// The shared corpus of real reports. It lives beside the repository, in ../shared/corpus
// from the repository's root, both here and on CI (which places a copy of shared/ beside
// its checkout).
import { readFileSync, existsSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

export const corpusDir = fileURLToPath(new URL('../../../shared/corpus/', import.meta.url));

function readCorpusFile(name) {
  const path = `${corpusDir}${name}`;
  if (!existsSync(path)) throw new Error(`corpus file ${path} not found (expected ../shared/corpus beside the repository)`);
  return readFileSync(path, 'utf8');
}

// One METAR or SPECI a line, as issued (some with a leading METAR/SPECI or a trailing "=").
export function readMetars() {
  return readCorpusFile('metars.txt').split('\n').filter((line) => line.trim() !== '');
}

// TAFs separated by blank lines, each kept in its published layout (line breaks and deep
// indents included). A few blocks are the archive's own query headers, or several TAFs
// listed back to back; they go through as they stand, as a user might paste them.
export function readTafs() {
  return readCorpusFile('tafs.txt').split(/\n[ \t]*\n/).filter((block) => block.trim() !== '');
}
