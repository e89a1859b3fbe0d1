// The workbook jobs of bench/compare.sh in ExcelJS (its streaming writer and reader) or SheetJS,
// taken from MODULE_DIR/node_modules where they are installed there.
//   node node_xlsx_job.mjs exceljs|sheetjs to_xlsx|from_xlsx MODULE_DIR INPUT OUTPUT
import { createReadStream, createWriteStream, readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { createInterface } from 'node:readline';

const [tool, job, moduleDir, source, target] = process.argv.slice(2);
const require = createRequire(`${moduleDir}/node_modules/`);
const isoDay = (d) => d.toISOString().slice(0, 10);
const typed = (r) => [Number(r[0]), Number(r[1]), Number(r[2]), r[3], r[4], new Date(`${r[5]}T00:00:00Z`)];
const csvField = (v) => {
  const s = v === null || v === undefined ? '' : v instanceof Date ? isoDay(v) : String(v);
  return /[",\r\n]/.test(s) ? `"${s.replaceAll('"', '""')}"` : s;
};

async function* csvRows(path) {
  // make_table_csv.py's fields hold no commas or quotes.
  for await (const line of createInterface({ input: createReadStream(path) }))
    if (line) yield line.split(',');
}

if (tool === 'exceljs') {
  const ExcelJS = require('exceljs');
  if (job === 'to_xlsx') {
    const book = new ExcelJS.stream.xlsx.WorkbookWriter({ filename: target, useSharedStrings: false });
    const sheet = book.addWorksheet('Sheet1');
    let header = true;
    for await (const r of csvRows(source)) {
      const row = sheet.addRow(header ? r : typed(r));
      if (!header)
        row.getCell(6).numFmt = 'yyyy-mm-dd';
      row.commit();
      header = false;
    }
    await book.commit();
  } else {
    const out = createWriteStream(target);
    const reader = new ExcelJS.stream.xlsx.WorkbookReader(source, { sharedStrings: 'cache', styles: 'cache' });
    for await (const sheet of reader) {
      for await (const row of sheet)
        out.write(row.values.slice(1).map(csvField).join(',') + '\n');
      break;
    }
    await new Promise((done) => out.end(done));
  }
} else if (tool === 'sheetjs') {
  const XLSX = require('xlsx');
  if (job === 'to_xlsx') {
    const rows = [];
    let header = true;
    for await (const r of csvRows(source)) {
      rows.push(header ? r : typed(r));
      header = false;
    }
    const book = XLSX.utils.book_new();
    XLSX.utils.book_append_sheet(book, XLSX.utils.aoa_to_sheet(rows, { cellDates: true, dateNF: 'yyyy-mm-dd' }), 'Sheet1');
    writeFileSync(target, XLSX.write(book, { type: 'buffer', bookType: 'xlsx', compression: true }));
  } else {
    const book = XLSX.read(readFileSync(source), { cellDates: true, dense: true });
    const rows = XLSX.utils.sheet_to_json(book.Sheets[book.SheetNames[0]], { header: 1, raw: true });
    writeFileSync(target, rows.map((r) => r.map(csvField).join(',')).join('\n') + '\n');
  }
} else {
  throw new Error(`unknown tool ${tool}`);
}
