// The job of bench/compare.sh in DuckDB: keep qty >= 50, total = price * qty, sum and count of total
// per category, written as CSV.   node duckdb_job.mjs MODULE_DIR INPUT OUTPUT THREADS (0: all)
import { pathToFileURL } from 'node:url';

const [moduleDir, source, target, threads] = process.argv.slice(2);
const { DuckDBInstance } = await import(pathToFileURL(`${moduleDir}/node_modules/@duckdb/node-api/lib/index.js`).href);
const instance = await DuckDBInstance.create(':memory:');
const connection = await instance.connect();
if (Number(threads) > 0)
  await connection.run(`SET threads = ${Number(threads)}`);
const quote = (s) => `'${s.replaceAll("'", "''")}'`;
await connection.run(`COPY (
    SELECT category, round(sum(price * qty), 2) AS total_sum, count(price * qty) AS total_count
    FROM read_csv(${quote(source)}, header = true)
    WHERE qty >= 50
    GROUP BY category
  ) TO ${quote(target)} (HEADER, DELIMITER ',')`);
