"""Writes the three pipelines of bench/scale.sh into the folder given: sort.json (city ascending,
price descending), group.json (sum of price and count per key) and formulas.json (30 added columns
f1..f30 = price * i + qty), each reading the 6 columns of make_scale_csv.py and writing result.csv."""
import json
import sys

folder = sys.argv[1]
types = {"id": "number", "qty": "number", "price": "number", "city": "text", "key": "text", "ordered": "date"}


def column(cid, ctype, value="", formula=False):
    date_format = "{::yyyy}-{::MM}-{::dd}" if ctype == "date" else ""
    return {"id": cid, "type": ctype, "name": cid, "formula": formula, "extra": False, "value": value,
            "format": date_format, "locale": "", "autofill": None, "webhook": None, "options": None}


def pipeline(name, stages, exported):
    return {
        "name": name, "description": "A job of bench/scale.sh.",
        "input": {"columns": [column(c, t) for c, t in types.items()], "variables": [], "keepUnmapped": False},
        "stages": stages,
        "exports": [{"table": "__MAIN_TABLE__", "format": "csv", "fileName": "result", "sheetName": "Sheet1",
                     "configs": [{"columnId": c, "exported": True} for c in exported]}],
    }


def stage(name, kind, config):
    return {"name": name, "description": "", "type": kind, "rawConfig": config}


sort = pipeline("scale sort", [stage("sort", "sort", {"hasFormula": False, "conditions": [
    {"columnId": "city", "ascending": True}, {"columnId": "price", "ascending": False}]})], list(types))
group = pipeline("scale group", [stage("per key", "group", {
    "byColumns": ["key"], "limit": 0, "expandCount": 0, "mode": "aggregation", "hasFormula": False,
    "aggs": [{"id": "price_sum", "sourceId": "price", "name": "price_sum", "operator": "sum"},
             {"id": "rows", "sourceId": "id", "name": "rows", "operator": "count"}]})],
    ["key", "price_sum", "rows"])
added = ["f%d" % i for i in range(1, 31)]
formulas = pipeline("scale formulas", [
    stage(f, "addColumn", {"hasFormula": False, "column": column(
        f, "number", '=COLUMN("price")*%d+COLUMN("qty")' % i, True)}) for i, f in enumerate(added, 1)],
    list(types) + added)
for name, p in (("sort", sort), ("group", group), ("formulas", formulas)):
    with open("%s/%s.json" % (folder, name), "w") as f:
        json.dump(p, f, indent=1)
