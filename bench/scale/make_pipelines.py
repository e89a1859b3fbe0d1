"""Writes the pipelines of bench/scale.sh into the folder given, one JOB.json a job (bench/scale.sh lists
them), each reading an input of make_scale_csv.py and writing result.csv."""
import json
import sys

folder = sys.argv[1]
table = {"id": "number", "qty": "number", "price": "number", "city": "text", "key": "text", "ordered": "date"}
codes = {"id": "number", "code": "text"}
bodies = {"id": "number", "body": "text"}


def column(cid, ctype, value="", formula=False):
    date_format = "{::yyyy}-{::MM}-{::dd}" if ctype == "date" else ""
    return {"id": cid, "type": ctype, "name": cid, "formula": formula, "extra": False, "value": value,
            "format": date_format, "locale": "", "autofill": None, "webhook": None, "options": None}


def pipeline(name, stages, exported, types=table):
    return {
        "name": name, "description": "A job of bench/scale.sh.",
        "input": {"columns": [column(c, t) for c, t in types.items()], "variables": [], "keepUnmapped": False},
        "stages": stages,
        "exports": [{"table": "__MAIN_TABLE__", "format": "csv", "fileName": "result", "sheetName": "Sheet1",
                     "configs": [{"columnId": c, "exported": True} for c in exported]}],
    }


def stage(name, kind, config):
    return {"name": name, "description": "", "type": kind, "rawConfig": config}


def leaf(column_id, operator, value):
    return {"group": False, "op": "AND", "conditions": [], "columnId": column_id, "operator": operator,
            "value": value, "caseSensitive": True, "useVar": False}


def keep(*leaves):
    """A filter stage keeping the rows that meet every leaf."""
    return stage("filter", "filter", {"hasFormula": True, "condition": {
        "group": True, "op": "AND", "conditions": list(leaves), "columnId": "", "value": "",
        "operator": "textEqual", "caseSensitive": True, "useVar": False}})


def sort(*keys):
    return stage("sort", "sort", {"hasFormula": False, "conditions": [
        {"columnId": c, "ascending": ascending} for c, ascending in keys]})


def group(by, *aggs):
    return stage("group", "group", {
        "byColumns": [by], "limit": 0, "expandCount": 0, "mode": "aggregation", "hasFormula": False,
        "aggs": [{"id": name, "sourceId": source, "name": name, "operator": op} for name, op, source in aggs]})


def add(cid, formula):
    return stage(cid, "addColumn", {"hasFormula": False, "column": column(cid, "number", formula, True)})


added = ["f%d" % i for i in range(1, 31)]
group20_aggs = [("price_sum", "sum", "price"), ("rows", "count", "id"), ("price_avg", "avg", "price"),
                ("price_min", "min", "price"), ("price_max", "max", "price"), ("price_median", "median", "price"),
                ("qty_unique", "countu", "qty"), ("first_key", "first", "key"), ("last_key", "last", "key")]
pipelines = {
    "copy": pipeline("scale copy", [], list(table)),
    "filter_num1": pipeline("scale filter price < 10", [keep(leaf("price", "numLt", "10"))], list(table)),
    "filter_num80": pipeline("scale filter qty > 20", [keep(leaf("qty", "numGt", "20"))], list(table)),
    "filter_text80": pipeline("scale filter city not one of four", [keep(
        *(leaf("city", "textNotEqual", c) for c in ("Amsterdam", "Berlin", "Cairo", "Dakar")))], list(table)),
    "filter_text1": pipeline("scale filter key ends with 00", [keep(leaf("key", "textEndsWith", "00"))],
                             list(table)),
    "sort_num_text": pipeline("scale sort qty desc, key", [sort(("qty", False), ("key", True))], list(table)),
    "sort": pipeline("scale sort city, price desc", [sort(("city", True), ("price", False))], list(table)),
    "sort_num": pipeline("scale sort price", [sort(("price", True))], list(table)),
    "group20": pipeline("scale group per city, 9 aggregations", [group("city", *group20_aggs)],
                        ["city"] + [a[0] for a in group20_aggs]),
    "group20_join": pipeline("scale group per city, keys joined", [group("city", ("keys", "join", "key"))],
                             ["city", "keys"]),
    "group": pipeline("scale group per key", [group("key", ("price_sum", "sum", "price"), ("rows", "count", "id"))],
                      ["key", "price_sum", "rows"]),
    "pipeline": pipeline("scale filter, formula, group", [
        keep(leaf("qty", "numGte", "50")), add("total", '=COLUMN("price")*COLUMN("qty")'),
        group("city", ("total_sum", "sum", "total"), ("rows", "count", "id"))], ["city", "total_sum", "rows"]),
    "sort_codes": pipeline("scale sort codes desc", [sort(("code", False))], list(codes), codes),
    "sort_bodies": pipeline("scale sort bodies", [sort(("body", True))], list(bodies), bodies),
    "formulas": pipeline("scale formulas", [add(f, '=COLUMN("price")*%d+COLUMN("qty")' % i)
                                            for i, f in enumerate(added, 1)], list(table) + added),
}
for name, p in pipelines.items():
    with open("%s/%s.json" % (folder, name), "w") as f:
        json.dump(p, f, indent=1)
