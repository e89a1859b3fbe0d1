// The jobs of bench/scale.sh in DuckDB, written as CSV, and the check of our results against DuckDB's.
//   node duckdb_scale_job.mjs JOB MODULE_DIR INPUT OUTPUT THREADS
//   node duckdb_scale_job.mjs check JOB MODULE_DIR INPUT OURS THEIRS: fails unless both results hold
//     the same rows in the same order (numbers equal to 1e-9 of their size). A job that keeps the rows
//     is compared row by row; a group job is compared by its key, and our groups must come in the
//     order of their first rows in the input.
import { pathToFileURL } from 'node:url';

const args = process.argv.slice(2);
const checking = args[0] === 'check';
const [job, moduleDir, source, target, third] = checking ? args.slice(1) : args;
const { DuckDBInstance } = await import(pathToFileURL(`${moduleDir}/node_modules/@duckdb/node-api/lib/index.js`).href);
const instance = await DuckDBInstance.create(':memory:');
const connection = await instance.connect();
const quote = (s) => `'${s.replaceAll("'", "''")}'`;
const read = (file, options = '') => `read_csv(${quote(file)}, header = true${options})`;
const added = Array.from({ length: 30 }, (_, i) => i + 1);
const table = { id: 'number', qty: 'number', price: 'number', city: 'text', key: 'text', ordered: 'text' };
const fourCities = "('Amsterdam', 'Berlin', 'Cairo', 'Dakar')";

// Each job: its query over `input`, the columns its check compares (number: to 1e-9 of its size, text:
// equal), and for a group job its key and the filter that decides which rows count for the groups'
// order. A joined text can run to megabytes: `options` lets both results be read whole.
const jobs = {
  copy: { query: (input) => `SELECT * FROM ${input}`, columns: table },
  filter_num1: { query: (input) => `SELECT * FROM ${input} WHERE price < 10`, columns: table },
  filter_num80: { query: (input) => `SELECT * FROM ${input} WHERE qty > 20`, columns: table },
  filter_text80: { query: (input) => `SELECT * FROM ${input} WHERE city NOT IN ${fourCities}`, columns: table },
  filter_text1: { query: (input) => `SELECT * FROM ${input} WHERE ends_with(key, '00')`, columns: table },
  // The id breaks ties: the input is in id order, so this is the stable order.
  sort_num_text: { query: (input) => `SELECT * FROM ${input} ORDER BY qty DESC, key ASC, id ASC`, columns: table },
  sort: { query: (input) => `SELECT * FROM ${input} ORDER BY city ASC, price DESC, id ASC`, columns: table },
  sort_num: { query: (input) => `SELECT * FROM ${input} ORDER BY price ASC, id ASC`, columns: table },
  group20: {
    query: (input) => `SELECT city, sum(price) AS price_sum, count(id) AS rows, avg(price) AS price_avg,
      min(price) AS price_min, max(price) AS price_max, median(price) AS price_median,
      count(DISTINCT qty) AS qty_unique, arg_min(key, id) AS first_key, arg_max(key, id) AS last_key
      FROM ${input} GROUP BY city`,
    columns: { price_sum: 'number', rows: 'number', price_avg: 'number', price_min: 'number', price_max: 'number',
      price_median: 'number', qty_unique: 'number', first_key: 'text', last_key: 'text' },
    key: 'city',
  },
  group20_join: {
    query: (input) => `SELECT city, string_agg(key, ',' ORDER BY id) AS keys FROM ${input} GROUP BY city`,
    columns: { keys: 'text' }, key: 'city',
    options: ', max_line_size = 100000000, buffer_size = 200000000',
  },
  group: {
    query: (input) => `SELECT key, sum(price) AS price_sum, count(id) AS rows FROM ${input} GROUP BY key`,
    columns: { price_sum: 'number', rows: 'number' }, key: 'key',
  },
  pipeline: {
    query: (input) => `SELECT city, sum(price * qty) AS total_sum, count(id) AS rows FROM ${input}
      WHERE qty >= 50 GROUP BY city`,
    columns: { total_sum: 'number', rows: 'number' }, key: 'city', where: 'qty >= 50',
  },
  sort_codes: { query: (input) => `SELECT * FROM ${input} ORDER BY code DESC, id ASC`, columns: { id: 'number', code: 'text' } },
  sort_bodies: { query: (input) => `SELECT * FROM ${input} ORDER BY body ASC, id ASC`, columns: { id: 'number', body: 'text' } },
  formulas: {
    query: (input) => `SELECT *, ${added.map((i) => `price * ${i} + qty AS f${i}`).join(', ')} FROM ${input}`,
    columns: { id: 'number', ...Object.fromEntries(added.map((i) => [`f${i}`, 'number'])) },
  },
};
if (!(job in jobs))
  throw new Error(`unknown job ${job}`);
const spec = jobs[job];

if (checking) {
  const [input, ours, theirs] = [source, target, third];
  const opts = spec.options ?? '';
  // Rows are numbered in file order.
  const numbered = (file, where = '') => `(SELECT row_number() OVER () AS n, * FROM ${read(file, opts)}${where})`;
  const differs = Object.entries(spec.columns).map(([c, kind]) => kind === 'number'
    ? `NOT (abs(a.${c} - b.${c}) <= 1e-9 * greatest(abs(a.${c}), 1))`
    : `a.${c}::VARCHAR IS DISTINCT FROM b.${c}::VARCHAR`).join(' OR ');
  const k = spec.key;
  const checks = k === undefined
    ? [[`SELECT count(*) FROM ${numbered(ours)} a FULL JOIN ${numbered(theirs)} b ON a.n = b.n
        WHERE a.n IS NULL OR b.n IS NULL OR ${differs}`, 'rows differ']]
    : [[`SELECT count(*) FROM ${read(ours, opts)} a FULL JOIN ${read(theirs, opts)} b ON a.${k} = b.${k}
        WHERE a.${k} IS NULL OR b.${k} IS NULL OR ${differs}`, 'groups differ'],
      [`WITH firsts AS (SELECT ${k}, min(n) AS first FROM ${numbered(input)} ${spec.where ? `WHERE ${spec.where}` : ''}
          GROUP BY ${k}),
        placed AS (SELECT o.n, row_number() OVER (ORDER BY f.first) AS expected
          FROM (SELECT row_number() OVER () AS n, ${k} FROM ${read(ours, opts)}) o JOIN firsts f ON o.${k} = f.${k})
        SELECT count(*) FROM placed WHERE n <> expected`, 'groups are not in the order of their first rows']];
  for (const [sql, what] of checks) {
    const reader = await connection.runAndReadAll(sql);
    const count = Number(reader.getRows()[0][0]);
    if (count !== 0) {
      console.error(`${job}: ${count} ${what} between ${ours} and ${theirs}`);
      process.exit(1);
    }
  }
  process.exit(0);
}

await connection.run(`SET threads = ${Number(third)}`);
await connection.run(`COPY (${spec.query(read(source))}) TO ${quote(target)} (HEADER, DELIMITER ',')`);
