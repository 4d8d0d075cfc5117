#!/usr/bin/python3
"""Writes date_table.tsv beside this script: day.month.year texts (days 1 to
31 in every month, leap and common years, century years) with Python's
datetime's answer on whether they name a calendar day. Seeded and
deterministic; run once:

    /usr/bin/python3 tests/parsing/parsers/make_date_table.py

Columns: text, 1 (a calendar day) or 0.
"""
import datetime
import os
import random

rng = random.Random(28)
years = [1901, 1904, 1999, 2000, 2019, 2020, 2024, 2100, 2104, 2199]
rows = []
for year in years:
    for month in (2, 4, 12):
        for day in (28, 29, 30, 31):
            rows.append((day, month, year))
for _ in range(120):
    rows.append((rng.randint(1, 31), rng.randint(1, 12), rng.randint(1901, 2199)))

out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "date_table.tsv")
with open(out, "w") as f:
    for day, month, year in rows:
        try:
            datetime.date(year, month, day)
            valid = 1
        except ValueError:
            valid = 0
        f.write("%02d.%02d.%04d\t%d\n" % (day, month, year, valid))
