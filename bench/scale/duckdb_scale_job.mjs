// The jobs of bench/scale.sh in DuckDB, written as CSV.
//   node duckdb_scale_job.mjs JOB MODULE_DIR INPUT OUTPUT THREADS
//   node duckdb_scale_job.mjs check JOB MODULE_DIR OURS THEIRS: fails unless both results hold the
//     same rows (for sort in the same order; numbers equal to 1e-9 of their size).
import { pathToFileURL } from 'node:url';

const args = process.argv.slice(2);
const checking = args[0] === 'check';
const [job, moduleDir, source, target, threads] = checking ? args.slice(1) : args;
const { DuckDBInstance } = await import(pathToFileURL(`${moduleDir}/node_modules/@duckdb/node-api/lib/index.js`).href);
const instance = await DuckDBInstance.create(':memory:');
const connection = await instance.connect();
const quote = (s) => `'${s.replaceAll("'", "''")}'`;
const read = (file) => `read_csv(${quote(file)}, header = true)`;
const added = Array.from({ length: 30 }, (_, i) => i + 1);

if (checking) {
  // Rows are numbered in file order; group results have no order of their own and are keyed.
  const numbered = (file) => `(SELECT row_number() OVER () AS n, * FROM ${read(file)})`;
  const near = (c) => `abs(a.${c} - b.${c}) <= 1e-9 * greatest(abs(a.${c}), 1)`;
  const checks = {
    sort: `SELECT count(*) FROM ${numbered(source)} a FULL JOIN ${numbered(target)} b USING (n)
      WHERE a.id IS DISTINCT FROM b.id OR a.city IS DISTINCT FROM b.city OR NOT ${near('price')}`,
    group: `SELECT count(*) FROM ${read(source)} a FULL JOIN ${read(target)} b USING (key)
      WHERE a.rows IS DISTINCT FROM b.rows OR a.rows IS NULL OR b.rows IS NULL OR NOT ${near('price_sum')}`,
    formulas: `SELECT count(*) FROM ${numbered(source)} a FULL JOIN ${numbered(target)} b USING (n)
      WHERE a.id IS DISTINCT FROM b.id OR NOT (${added.map((i) => near(`f${i}`)).join(' AND ')})`,
  };
  const reader = await connection.runAndReadAll(checks[job]);
  const differing = Number(reader.getRows()[0][0]);
  if (differing !== 0) {
    console.error(`${job}: ${differing} rows differ between ${source} and ${target}`);
    process.exit(1);
  }
  process.exit(0);
}

await connection.run(`SET threads = ${Number(threads)}`);
const queries = {
  // The id breaks ties: the input is in id order, so this is the stable order.
  sort: `SELECT * FROM ${read(source)} ORDER BY city ASC, price DESC, id ASC`,
  group: `SELECT key, sum(price) AS price_sum, count(id) AS rows FROM ${read(source)} GROUP BY key`,
  formulas: `SELECT *, ${added.map((i) => `price * ${i} + qty AS f${i}`).join(', ')} FROM ${read(source)}`,
};
if (!(job in queries))
  throw new Error(`unknown job ${job}`);
await connection.run(`COPY (${queries[job]}) TO ${quote(target)} (HEADER, DELIMITER ',')`);
