// The reports the corpus and fuzz tests read. The shared corpus of real reports lives beside
// the repository, in ../shared/corpus from the repository's root (on this project's machines
// and on CI, which places a copy of shared/ beside its checkout); a clone without it has only
// the small fixture of hand-written reports in tests/corpus/fixture, in the same formats.
import { readFileSync, existsSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

export const corpusDir = fileURLToPath(new URL('../../../shared/corpus/', import.meta.url));
export const fixtureDir = fileURLToPath(new URL('./fixture/', import.meta.url));

export const hasCorpus = existsSync(`${corpusDir}metars.txt`) && existsSync(`${corpusDir}tafs.txt`);
// The reason a test that needs the corpus gives for its skip.
export const NO_CORPUS = `skipped: the shared report corpus is not there (${corpusDir}); `
  + 'the hand-written fixture in tests/corpus/fixture runs instead';

function readReportFile(dir, name) {
  const path = `${dir}${name}`;
  if (!existsSync(path)) throw new Error(`report file ${path} not found`);
  return readFileSync(path, 'utf8');
}

// One METAR or SPECI a line, as issued (some with a leading METAR/SPECI or a trailing "=").
export function readMetars(dir = corpusDir) {
  return readReportFile(dir, 'metars.txt').split('\n').filter((line) => line.trim() !== '');
}

// TAFs separated by blank lines, each kept in its published layout (line breaks and deep
// indents included). A few blocks of the corpus are the archive's own query headers, or
// several TAFs listed back to back; they go through as they stand, as a user might paste them.
export function readTafs(dir = corpusDir) {
  return readReportFile(dir, 'tafs.txt').split(/\n[ \t]*\n/).filter((block) => block.trim() !== '');
}

// A report as Parse reads it: white space folded, capitals.
export const asParse = (text) => text.replace(/[\s\u0085]+/g, ' ').trim().toUpperCase();

// The observation of a METAR and its trend, as token lists: the remarks go, the report-type
// words and the station go, and the trend starts at the first TEMPO, BECMG or NOSIG.
export function splitMetar(metar) {
  const text = asParse(metar);
  const rmk = text.indexOf(' RMK ');
  const tokens = (rmk === -1 ? text : text.slice(0, rmk)).split(' ');
  while (/^(METAR|SPECI|COR)$/.test(tokens[0]) && tokens.length > 1) tokens.shift();
  tokens.shift();
  const trendAt = tokens.findIndex((token) => /^(TEMPO|BECMG|NOSIG)$/.test(token));
  return trendAt === -1 ? { observation: tokens, trend: [] }
    : { observation: tokens.slice(0, trendAt), trend: tokens.slice(trendAt) };
}
