"""The jobs of bench/compare.sh in pandas, written as CSV.   python3 pandas_job.py JOB SOURCE TARGET
orders: keep qty >= 50, total = price * qty, sum and count of total per category in order of first
appearance.
events: keep amount >= 20, unit_price = amount / units, count, average unit_price and sum amount per
origin, largest count first."""
import sys

import pandas as pd

job, source, target = sys.argv[1], sys.argv[2], sys.argv[3]
df = pd.read_csv(source)
if job == "orders":
    df = df[df["qty"] >= 50]
    df["total"] = df["price"] * df["qty"]
    result = df.groupby("category", sort=False)["total"].agg(total_sum="sum", total_count="count").reset_index()
    result.to_csv(target, index=False, float_format="%.2f")
elif job == "events":
    df = df[df["amount"] >= 20]
    df["unit_price"] = df["amount"] / df["units"]
    result = df.groupby("origin", sort=False).agg(rows=("time", "count"), avg_unit_price=("unit_price", "mean"),
                                                 amount_sum=("amount", "sum")).reset_index()
    result = result.sort_values("rows", ascending=False, kind="stable")
    result.to_csv(target, index=False, float_format="%.4f")
else:
    sys.exit("unknown job " + job)
