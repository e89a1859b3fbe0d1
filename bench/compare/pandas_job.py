"""The job of bench/compare.sh in pandas: keep qty >= 50, total = price * qty, sum and count of
total per category in order of first appearance, written as CSV."""
import sys

import pandas as pd

source, target = sys.argv[1], sys.argv[2]
df = pd.read_csv(source)
df = df[df["qty"] >= 50]
df["total"] = df["price"] * df["qty"]
result = df.groupby("category", sort=False)["total"].agg(total_sum="sum", total_count="count").reset_index()
result.to_csv(target, index=False, float_format="%.2f")
