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
// The copies of the xlsx job: the table as it is, from CSV to CSV, from CSV to XLSX and back (the
// workbook ones through DuckDB's excel extension, which exits with 3 where it cannot be loaded).
const copies = {
  copy: [`SELECT * FROM read_csv(${quote(source)}, header = true)`, "HEADER, DELIMITER ','"],
  to_xlsx: [`SELECT * FROM read_csv(${quote(source)}, header = true)`, "FORMAT xlsx, HEADER true"],
  from_xlsx: [`SELECT * FROM read_xlsx(${quote(source)}, header = true)`, "HEADER, DELIMITER ','"],
};
if (job in copies) {
  if (job !== 'copy') {
    try {
      await connection.run('INSTALL excel');
      await connection.run('LOAD excel');
    } catch (e) {
      console.error(`DuckDB's excel extension is not available: ${e.message}`);
      process.exit(3);
    }
  }
  await connection.run(`COPY (${copies[job][0]}) TO ${quote(target)} (${copies[job][1]})`);
  process.exit(0);
}
if (!(job in queries))
  throw new Error(`unknown job ${job}`);
await connection.run(`COPY (${queries[job]}) TO ${quote(target)} (HEADER, DELIMITER ',')`);
