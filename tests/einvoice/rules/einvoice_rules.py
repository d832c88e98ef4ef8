#!/usr/bin/env python3
"""Checks e-invoices (invoices and credit notes) against the EN 16931, XRechnung 3.0 and Peppol BIS 3.0 business rules a small
business's invoice can meet, reading the file independently of the program that wrote it.

  einvoice_rules.py --format {en16931,facturx,xrechnung-cii,xrechnung-ubl,peppol} [--schema] FILE...

Prints each broken rule as "RULE-ID: what is wrong (values)" and exits 1 when any rule is broken.
"""

import argparse
import pathlib
import subprocess
import sys
import xml.etree.ElementTree as ET

sys.dont_write_bytecode = True  # no cache left in the source tree
sys.path.insert(0, str(pathlib.Path(__file__).parent))
from einvoice_reader import ReadError, read, read_root  # noqa: E402  (beside this file)
from rules_en16931 import en16931  # noqa: E402
from rules_peppol import peppol  # noqa: E402
from rules_xrechnung import xrechnung  # noqa: E402

SHARED = pathlib.Path(__file__).resolve().parents[3] / ".." / "shared" / "einvoice"
FORMATS = {
    "en16931": None,
    "facturx": "cii",
    "xrechnung-cii": "cii",
    "xrechnung-ubl": "ubl",
    "peppol": "ubl",
}
SCHEMAS = {
    "cii": "xsd/cii-d16b/CrossIndustryInvoice_100pD16B.xsd",
    "facturx": "xsd/facturx-1.07.3/en16931/Factur-X_1.07.3_EN16931.xsd",
    "ubl": "xsd/ubl-2.1/maindoc/UBL-Invoice-2.1.xsd",
    "ubl-creditnote": "xsd/ubl-2.1/maindoc/UBL-CreditNote-2.1.xsd",
}


def check_tree(root, fmt):
    """Broken rules of one parsed invoice in one format, as (rule id, message)."""
    inv = read_root(root)
    syntax = FORMATS[fmt]
    if syntax and inv.syntax != syntax:
        return [("SYNTAX", f"{fmt} is written in {syntax.upper()}, this file is {inv.syntax.upper()}")]
    problems = list(en16931(inv))
    if fmt.startswith("xrechnung"):
        problems += xrechnung(inv)
    if fmt == "peppol":
        problems += peppol(inv, root)
    return problems


def check_file(path, fmt):
    try:
        return check_tree(ET.parse(path).getroot(), fmt)
    except (ET.ParseError, ReadError) as error:
        return [("READ", str(error))]


def schema_problems(path, fmt, shared):
    try:
        syntax = "facturx" if fmt == "facturx" else FORMATS[fmt] or read(path).syntax
        if syntax == "ubl" and read(path).document == "CreditNote":
            syntax = "ubl-creditnote"
    except ReadError as error:
        return [("XSD", f"no schema chosen: {error}")]
    xsd = pathlib.Path(shared) / SCHEMAS[syntax]
    if not xsd.exists():
        return [("XSD", f"the schema {xsd} is not there")]
    done = subprocess.run(["xmllint", "--noout", "--schema", str(xsd), str(path)], capture_output=True, text=True)
    if done.returncode == 0:
        return []
    return [("XSD", line) for line in done.stderr.splitlines() if line and not line.endswith(" validates")]


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--format", required=True, choices=sorted(FORMATS))
    parser.add_argument("--schema", action="store_true", help="also validate against the format's XSD")
    parser.add_argument("--shared", default=str(SHARED), help="folder holding the official schemas")
    parser.add_argument("files", nargs="+")
    args = parser.parse_args(argv)
    broken = False
    for path in args.files:
        problems = check_file(path, args.format)
        if args.schema:
            problems += schema_problems(path, args.format, args.shared)
        for rule, message in problems:
            prefix = f"{path}: " if len(args.files) > 1 else ""
            print(f"{prefix}{rule}: {message}")
        broken = broken or bool(problems)
    return 1 if broken else 0


if __name__ == "__main__":
    sys.exit(main())
