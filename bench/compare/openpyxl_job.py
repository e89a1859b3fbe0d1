"""The workbook jobs of bench/compare.sh in openpyxl, streaming both ways (write-only and read-only
workbooks): the table of make_table_csv.py written as XLSX, or a workbook's first sheet as CSV.

    python3 openpyxl_job.py to_xlsx INPUT.csv OUTPUT.xlsx
    python3 openpyxl_job.py from_xlsx INPUT.xlsx OUTPUT.csv"""
import csv
import datetime
import sys

import openpyxl
from openpyxl.cell import WriteOnlyCell

job, source, target = sys.argv[1:4]
if job == "to_xlsx":
    book = openpyxl.Workbook(write_only=True)
    sheet = book.create_sheet("Sheet1")
    with open(source, newline="") as f:
        rows = csv.reader(f)
        sheet.append(next(rows))
        for r in rows:
            day = WriteOnlyCell(sheet, datetime.datetime.strptime(r[5], "%Y-%m-%d"))
            day.number_format = "yyyy-mm-dd"
            sheet.append([int(r[0]), int(r[1]), float(r[2]), r[3], r[4], day])
    book.save(target)
elif job == "from_xlsx":
    book = openpyxl.load_workbook(source, read_only=True)
    with open(target, "w", newline="") as f:
        out = csv.writer(f)
        for row in book.worksheets[0].iter_rows(values_only=True):
            out.writerow(v.date().isoformat() if isinstance(v, datetime.datetime) else ("" if v is None else v)
                         for v in row)
else:
    sys.exit("unknown job " + job)
