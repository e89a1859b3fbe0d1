// The jobs of bench/compare.sh in DuckDB, written as CSV (see pandas_job.py for what each does).
//   node duckdb_job.mjs JOB MODULE_DIR INPUT OUTPUT THREADS (0: all)
import { pathToFileURL } from 'node:url';

const [job, moduleDir, source, target, threads] = process.argv.slice(2);
const { DuckDBInstance } = await import(pathToFileURL(`${moduleDir}/node_modules/@duckdb/node-api/lib/index.js`).href);
const instance = await DuckDBInstance.create(':memory:');
const connection = await instance.connect();
if (Number(threads) > 0)
  await connection.run(`SET threads = ${Number(threads)}`);
const quote = (s) => `'${s.replaceAll("'", "''")}'`;
const queries = {
  orders: `SELECT category, round(sum(price * qty), 2) AS total_sum, count(price * qty) AS total_count
    FROM read_csv(${quote(source)}, header = true)
    WHERE qty >= 50
    GROUP BY category`,
  events: `SELECT origin, count(time) AS rows, round(avg(amount / units), 4) AS avg_unit_price,
      round(sum(amount), 2) AS amount_sum
    FROM read_csv(${quote(source)}, header = true)
    WHERE amount >= 20
    GROUP BY origin
    ORDER BY rows DESC`,
};
if (!(job in queries))
  throw new Error(`unknown job ${job}`);
await connection.run(`COPY (${queries[job]}) TO ${quote(target)} (HEADER, DELIMITER ',')`);
