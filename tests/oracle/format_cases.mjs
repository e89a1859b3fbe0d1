// Renders the cases of format_cases.json with two spreadsheet format-code libraries whose authors
// check them against a spreadsheet program, and writes the expected texts that the C++ table test
// (tests/tables/format_spreadsheet_cases_test.cpp) asserts. CI needs none of this; run it again after
// changing the cases:
//
//   mkdir -p /tmp/oracle && (cd /tmp/oracle && npm init -y && npm install numfmt@4 ssf@0.11)
//   NODE_PATH=/tmp/oracle/node_modules node tests/oracle/format_cases.mjs
//
// The first library's text is the expected one; the second's is kept beside it for reference. A
// case listed under "deviations" asserts our own text instead, with its reason.
import { createRequire } from 'node:module';
import { readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const root = join(here, '..', '..');
const require = createRequire(join(process.env.NODE_PATH ?? join(root, 'node_modules'), 'x.js'));
const numfmt = require('numfmt');
const ssf = require('ssf');

const table = JSON.parse(readFileSync(join(here, 'format_cases.json'), 'utf8'));

// Serial of a civil date-time "YYYY-MM-DDTHH:MM:SS[.fff]": days since 1899-12-30 and the time of day.
function serialOf(text) {
  const m = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(?:\.(\d{1,6}))?$/.exec(text);
  if (!m) throw new Error(`bad date-time ${text}`);
  const days = (Date.UTC(+m[1], +m[2] - 1, +m[3]) - Date.UTC(1899, 11, 30)) / 86400000;
  const micros = ((+m[4] * 60 + +m[5]) * 60 + +m[6]) * 1e6 + (m[7] ? +m[7].padEnd(6, '0') : 0);
  return days + micros / 86400e6;
}

function valueFor(kind, text) {
  if (kind === 'number') return Number(text);
  if (kind === 'date') return serialOf(text);
  return text;
}

function attempt(fn) {
  try {
    const r = fn();
    return typeof r === 'string' ? r : String(r);
  } catch (e) {
    return null;
  }
}

const deviations = new Map();
for (const d of table.deviations) deviations.set(`${d.kind}\u0000${d.code}\u0000${d.value}`, d);

const cases = [];
let skipped = 0;
for (const group of table.groups) {
  for (const code of group.codes) {
    for (const value of group.values) {
      const v = valueFor(group.kind, value);
      const a = attempt(() => numfmt.format(code, v));
      const b = attempt(() => ssf.format(code, v));
      const oracle = a ?? b;
      if (oracle === null) {
        skipped++;
        continue;
      }
      const c = { group: group.name, code, kind: group.kind, value, expected: oracle, numfmt: a, ssf: b };
      const d = deviations.get(`${group.kind}\u0000${code}\u0000${value}`);
      if (d) {
        c.expected = d.ours;
        c.spreadsheet = oracle;
        c.deviation = d.why;
      }
      cases.push(c);
    }
  }
}

const out = join(root, 'tests', 'tables', 'fixtures', 'format_spreadsheet_cases.json');
writeFileSync(out, JSON.stringify(cases, null, 1) + '\n');
const marked = cases.filter((c) => c.deviation).length;
console.log(`${cases.length} cases (${marked} deviations, ${skipped} that neither library renders) -> ${out}`);
