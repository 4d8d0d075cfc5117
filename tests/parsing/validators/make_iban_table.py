#!/usr/bin/python3
"""Writes iban_table.tsv beside this script: for every supported country a
sample IBAN generated from its BBAN format (Belgian and Italian national
check characters computed, IBAN check digits from python3-stdnum), and
variants of it. Seeded and deterministic; run once:

    /usr/bin/python3 tests/parsing/validators/make_iban_table.py

Columns: country, kind, text, stdnum's MOD 97-10 verdict (1 or 0), whether
the text is a valid IBAN of the country (1 or 0). Kinds: valid, spaced (the
valid IBAN in groups of four), changed (one BBAN character replaced),
extra and missing (one BBAN character more or less, check digits
recomputed), check (wrong check digits), national (MOD 97-10 holds, the
national check fails).
"""
import os
import random
import re

from stdnum import iban
from stdnum.iso7064 import mod_97_10

FORMATS = """
AD 8N12C AT 16N BE 12N BA 16N BG 4A6N8C HR 17N CY 8N16C CZ 20N DK 14N EE 16N
FI 14N FR 10N11C2N DE 18N GI 4A15C GR 7N16C HU 24N IS 22N IL 19N IT 1A10N12C
LV 4A13C LI 5N12C LT 16N LU 3N13C MK 3N10C2N MT 4A5N18C MU 4A19N3A MC 10N11C2N
ME 18N NL 4A10N NO 11N PL 24N PT 21N RO 4A16C SM 1A10N12C RS 18N SK 20N SI 15N
ES 20N SE 20N CH 5N12C TR 5N17C GB 4A14N AL 8N16C AZ 4C20N BH 4A14C BR 23N1A1C
CR 18N DO 4A20N TL 19N FO 14N GE 2C16N GL 14N GT 24C IE 4C14N JO 4A22N KZ 3N13C
XK 16N KW 4A22C LB 4N20C MR 23N MD 20C PK 4C16N PS 4C21N QA 4A21C SA 2N18C
TN 20N AE 19N VG 4C16N BY 4C4N16C EG 25N SV 4A20N IQ 4A15N LY 21N LC 4A24C
ST 21N SC 4A20N3A VA 3N15N UA 6N19C DZ 20N AO 21N BJ 2C22N BF 23N BI 12N CM 23N
CV 21N IR 4C18N CI 1A23N MG 23N ML 2C22N MZ 21N SN 1A23N CF 23N TD 23N KM 23N
CG 23N DJ 23N GQ 23N GA 23N GW 2C19N HN 4A20N MA 24N NI 4A24N NE 2A22N TG 2A22N
""".split()

DIGITS = "0123456789"
LETTERS = "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
ALPHABET = {"N": DIGITS, "A": LETTERS, "C": DIGITS + LETTERS}
ODD = [1, 0, 5, 7, 9, 13, 15, 17, 19, 21, 2, 4, 18, 20, 11, 3, 6, 8, 12, 14, 16, 10, 22, 25, 24, 23]

rng = random.Random(2913)


def classes(fmt):
    return "".join(cls * int(count) for count, cls in re.findall(r"(\d+)([NAC])", fmt))


def italian_cin(rest):
    """The check letter of the 22 characters after it."""
    total = 0
    for i, ch in enumerate(rest):
        value = int(ch) if ch.isdigit() else ord(ch) - ord("A")
        total += ODD[value] if i % 2 == 0 else value
    return chr(ord("A") + total % 26)


def with_check_digits(cc, bban):
    return cc + iban.calc_check_digits(cc + "00" + bban) + bban


def verdict(text):
    compact = iban.compact(text)
    return 1 if mod_97_10.is_valid(compact[4:] + compact[:4]) else 0


def sample_bban(cc, pattern):
    bban = "".join(rng.choice(ALPHABET[cls]) for cls in pattern)
    if cc == "BE":
        rem = int(bban[:10]) % 97
        bban = bban[:10] + "%02d" % (rem if rem else 97)
    if cc in ("IT", "SM"):
        bban = italian_cin(bban[1:]) + bban[1:] if cc == "IT" else bban
    return bban


def other(ch, cls):
    return rng.choice([c for c in ALPHABET[cls] if c != ch])


rows = []
for cc, fmt in zip(FORMATS[0::2], FORMATS[1::2]):
    pattern = classes(fmt)
    bban = sample_bban(cc, pattern)
    valid = with_check_digits(cc, bban)
    rows.append((cc, "valid", valid, 1))
    rows.append((cc, "spaced", " ".join(valid[i:i + 4] for i in range(0, len(valid), 4)), 1))
    pos = rng.randrange(len(bban))
    rows.append((cc, "changed", valid[:4 + pos] + other(bban[pos], pattern[pos]) + valid[5 + pos:], 0))
    rows.append((cc, "extra", with_check_digits(cc, bban + rng.choice(ALPHABET[pattern[-1]])), 0))
    rows.append((cc, "missing", with_check_digits(cc, bban[:-1]), 0))
    wrong = "%02d" % ((int(valid[2:4]) - 2 + 1) % 97 + 2)
    rows.append((cc, "check", cc + wrong + bban, 0))

# Belgian: the ten national digits divisible by 97 pass only with "97".
be = "0970000000"  # 97 x 10000000
rows.append(("BE", "valid", with_check_digits("BE", be + "97"), 1))
rows.append(("BE", "national", with_check_digits("BE", be + "00"), 0))
rows.append(("BE", "national", with_check_digits("BE", "5390075470" + "35"), 0))
# Italian: a CIN that does not match the 22 characters after it.
it_rest = "0542811101000000123456"
good = italian_cin(it_rest)
rows.append(("IT", "valid", with_check_digits("IT", good + it_rest), 1))
rows.append(("IT", "national", with_check_digits("IT", chr((ord(good) - ord("A") + 1) % 26 + ord("A")) + it_rest), 0))

path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "iban_table.tsv")
with open(path, "w") as out:
    for cc, kind, text, valid in rows:
        out.write("%s\t%s\t%s\t%d\t%d\n" % (cc, kind, text, verdict(text), valid))
