#!/usr/bin/python3
"""Writes fullmatch_table.tsv beside this script: pattern and text pairs over
the dialect the field parsers share with Python's re (literals, ranges,
groups, alternation, '*', '+', '?', intervals, \\d and \\s outside classes),
each with re.fullmatch's answer. Seeded and deterministic; run once:

    /usr/bin/python3 tests/parsing/regex/make_fullmatch_table.py

Columns: pattern, text, 1 (whole text matches) or 0. Backslash, tab, line
feed, carriage return, vertical tab and form feed are written as \\\\, \\t, \\n,
\\r, \\v, \\f.
"""
import os
import random
import re

ALPHABET = "abc01 "
LITERALS = "abc01"
CLASSES = ["[a-c]", "[ab]", "[0-1]", "[a0]", "[a-b0]", "[-a]", "[a-]", "[\\t ]"]


def gen(depth):
    """Returns (pattern, sampler) where sampler(rng) yields a matching text."""
    r = rng.random()
    if depth <= 0 or r < 0.35:
        return atom(depth)
    if r < 0.65:
        parts = [gen(depth - 1) for _ in range(rng.randint(2, 3))]
        parts = [("(" + p + ")" if "|" in p and not p.startswith("(") else p, s) for p, s in parts]
        return ("".join(p for p, _ in parts), lambda g, parts=parts: "".join(s(g) for _, s in parts))
    if r < 0.85:
        parts = [gen(depth - 1) for _ in range(rng.randint(2, 3))]
        pat = "|".join(p for p, _ in parts)
        return (pat, lambda g, parts=parts: g.choice(parts)[1](g))
    p, s = gen(depth - 1)
    return quantified("(" + p + ")", s)


def atom(depth):
    r = rng.random()
    if r < 0.45:
        c = rng.choice(LITERALS)
        base = (c, lambda g, c=c: c)
    elif r < 0.75:
        cls = rng.choice(CLASSES)
        members = [c for c in ALPHABET + "\t-" if re.fullmatch(cls, c)]
        base = (cls, lambda g, m=members: g.choice(m))
    elif r < 0.87:
        base = ("\\d", lambda g: g.choice("01"))
    else:
        base = ("\\s", lambda g: g.choice(" \t\n"))
    if rng.random() < 0.5:
        return quantified(*base)
    return base


def quantified(p, s):
    q = rng.choice(["*", "+", "?", "{m}", "{m,}", "{m,n}", "{,n}"])
    m = rng.randint(0, 3)
    n = m + rng.randint(0, 2)
    if q == "*":
        return p + "*", lambda g: "".join(s(g) for _ in range(g.randint(0, 3)))
    if q == "+":
        return p + "+", lambda g: "".join(s(g) for _ in range(g.randint(1, 3)))
    if q == "?":
        return p + "?", lambda g: "".join(s(g) for _ in range(g.randint(0, 1)))
    if q == "{m}":
        return p + "{%d}" % m, lambda g: "".join(s(g) for _ in range(m))
    if q == "{m,}":
        return p + "{%d,}" % m, lambda g: "".join(s(g) for _ in range(m + g.randint(0, 2)))
    if q == "{,n}":
        return p + "{,%d}" % n, lambda g: "".join(s(g) for _ in range(g.randint(0, n)))
    return p + "{%d,%d}" % (m, n), lambda g: "".join(s(g) for _ in range(g.randint(m, n)))


def mutate(text):
    t = list(text)
    op = rng.randint(0, 2)
    if op == 0 and t:
        t[rng.randrange(len(t))] = rng.choice(ALPHABET + "\t")
    elif op == 1 and t:
        del t[rng.randrange(len(t))]
    else:
        t.insert(rng.randint(0, len(t)), rng.choice(ALPHABET))
    return "".join(t)


def escape(s):
    return (s.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n")
            .replace("\r", "\\r").replace("\v", "\\v").replace("\f", "\\f"))


rng = random.Random(20261214)
rows = []
seen = set()
while len(rows) < 640:
    pattern, sampler = gen(3)
    if not pattern or len(pattern) > 60:
        continue
    texts = [sampler(rng) for _ in range(2)] + [mutate(sampler(rng)) for _ in range(2)]
    for text in texts:
        if (pattern, text) in seen or len(text) > 40:
            continue
        seen.add((pattern, text))
        rows.append((pattern, text, 1 if re.fullmatch(pattern, text) else 0))

out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fullmatch_table.tsv")
with open(out, "w", encoding="utf-8") as f:
    for pattern, text, ok in rows:
        f.write("%s\t%s\t%d\n" % (escape(pattern), escape(text), ok))
print("%d rows, %d matching" % (len(rows), sum(r[2] for r in rows)))
