// Shared bits of the benchmarks: the machine line, order statistics and a Markdown table
// (so a run's output can go into bench/README.md as it stands).
import { readFileSync } from 'node:fs';
import { availableParallelism, loadavg } from 'node:os';

function cpuModel() {
  try {
    const line = readFileSync('/proc/cpuinfo', 'utf8').split('\n').find((text) => text.startsWith('model name'));
    return line ? line.split(':')[1].trim() : 'unknown CPU';
  } catch {
    return 'unknown CPU';
  }
}

// nproc, CPU model, Node version and the load average at the start (other work on the
// machine slows every figure).
export function machine(extra = '') {
  const load = loadavg()[0].toFixed(1);
  return [`${availableParallelism()} x ${cpuModel()}`, `Node ${process.version}`, extra, `load ${load}`]
    .filter(Boolean).join(', ');
}

// The value below which `fraction` of the values lie (nearest rank).
export function percentile(values, fraction) {
  const sorted = [...values].sort((a, b) => a - b);
  const rank = Math.min(sorted.length - 1, Math.max(0, Math.ceil(fraction * sorted.length) - 1));
  return sorted[rank];
}

export const median = (values) => percentile(values, 0.5);

export function table(header, rows) {
  const widths = header.map((cell, column) => Math.max(cell.length, ...rows.map((row) => row[column].length)));
  const line = (cells) => `| ${cells.map((cell, column) => cell.padEnd(widths[column])).join(' | ')} |`;
  return [line(header), `|${widths.map((width) => '-'.repeat(width + 2)).join('|')}|`, ...rows.map(line)].join('\n');
}
