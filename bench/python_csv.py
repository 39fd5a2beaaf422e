#!/usr/bin/env python3
"""Reads a registry CSV file with Python's csv module, as a yardstick for the agent's own reader.

Usage: python_csv.py FILE ROUNDS
Prints two lines: the best time in seconds of csv.reader alone over the file, and of csv.reader
plus the same table building as the agent (key cleaning, name trimming).
"""
import csv
import sys
import time


def read_only(path):
    with open(path, newline="", encoding="utf-8") as f:
        for _ in csv.reader(f):
            pass


def build_table(path):
    table = {}
    with open(path, newline="", encoding="utf-8") as f:
        rows = csv.reader(f)
        header = [cell.strip().lower() for cell in next(rows)]
        a, n = header.index("assignment"), header.index("organization name")
        for row in rows:
            if len(row) <= max(a, n):
                continue
            key = row[a].strip().replace("-", "").replace(":", "").upper()
            if len(key) >= 6:
                table[key[:6]] = row[n].strip()
    return table


def best(fn, path, rounds):
    times = []
    for _ in range(rounds):
        start = time.perf_counter()
        fn(path)
        times.append(time.perf_counter() - start)
    return min(times)


path, rounds = sys.argv[1], int(sys.argv[2])
print(f"{best(read_only, path, rounds):.6f}")
print(f"{best(build_table, path, rounds):.6f}")
