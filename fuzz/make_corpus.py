#!/usr/bin/env python3
"""Writes the seed inputs under fuzz/corpus/<target>/: a few valid records per file, built
from the record tables, plus a torn one. Run again after changing it; the seeds are committed."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def text(s, n):
    b = s.encode("ascii")
    assert len(b) < n
    return b + b"\0" * (n - len(b))


def cat_code(cat, desc):
    return text(cat, 3) + text(desc, 20)


def vendor(name, street="12 MAIN ST", city="SPRINGFIELD", state="IL", zip_="62701",
           phone="2175550100", fax="2175550101"):
    return (text(name, 26) + text(street, 30) + text(city, 20) + text(state, 3) + text(zip_, 11)
            + text(phone, 13) + text(fax, 13))


def inventory(supplier, vend_code, category, description, priority=1, unit="EA", price=2.5,
              rop=5, roq=10):
    return (text(supplier, 26) + struct.pack("<h", priority) + text(vend_code, 16)
            + text(category, 3) + text(description, 35) + text(unit, 6)
            + struct.pack("<fhh", price, rop, roq))


def ship_to(sname, special="LEAVE AT DOCK 3"):
    return (text(sname, 26) + text("1 DEPOT RD", 30) + text("PEORIA", 20) + text("IL", 3)
            + text("616020001", 11) + text(special, 71))


def ordered(c_code, quant, v_code):
    return text(c_code, 3) + struct.pack("<h", quant) + text(v_code, 16)


def purchase(pnum, originate="JONES"):
    return struct.pack("<hhhfhhh", 12, 1, 1996, pnum, 12, 15, 1996) + text(originate, 16)


def line(vend_c, des, q, pr):
    return text(vend_c, 16) + text(des, 35) + text("EA", 6) + struct.pack("<hff", q, pr, q * pr)


def floats(*values):
    return b"".join(struct.pack("<f", v) for v in values)


def po_file(pnum, lines):
    return purchase(pnum) + vendor("ACME SUPPLY") + ship_to("MAIN PLANT") + b"".join(lines)


def chunk(gap, data):
    return bytes([gap, len(data)]) + data


def commit(listed_before, new_counter, numbers):
    return b"QVPOCMT1" + struct.pack("<QfI", listed_before, new_counter, len(numbers)) + floats(*numbers)


def generation(vendors, products, ship_tos, next_po, pending):
    return (bytes([len(vendors), len(products), len(ship_tos)]) + b"".join(vendors)
            + b"".join(products) + b"".join(ship_tos) + floats(next_po) + b"".join(pending))


SEEDS = {
    # first byte: which file (vendor, ship-to, products, categories, ordered items)
    "fuzz_data_files": {
        "vendors": b"\0" + vendor("ACME SUPPLY") + vendor("BOLT BROS", state="WI"),
        "ship_to": b"\1" + ship_to("MAIN PLANT") + ship_to("WAREHOUSE"),
        "products": b"\2" + inventory("ACME SUPPLY", "A-100", "HW", "HEX BOLT 1/4")
        + inventory("BOLT BROS", "B7", "HW", "WASHER", priority=2),
        "categories": b"\3" + cat_code("HW", "HARDWARE") + cat_code("EL", "ELECTRICAL"),
        "ordered_torn": b"\4" + ordered("HW", 12, "A-100") + ordered("HW", 3, "B7")[:10],
    },
    # first byte: PRINTER.CFG, POSTART.DAT, PORDERS.IDX, NEWPURCH.IDX
    "fuzz_settings": {
        "printer_lpt1": b"\0" + struct.pack("<h", 1),
        "postart": b"\1" + floats(1005),
        "porders": b"\2" + floats(1000, 1001, 1002),
        "newpurch": b"\3" + floats(1003, 1004),
    },
    # first byte: options; then (gap ms, length, bytes) reads
    "fuzz_key_decoder": {
        "shift_tab_split": b"\0" + chunk(0, b"\x1b") + chunk(3, b"[") + chunk(3, b"Z"),
        "lone_esc_then_keys": b"\0" + chunk(0, b"\x1b") + chunk(40, b"ab\r\t\x7f"),
        "arrows_fkeys": b"\0" + chunk(0, b"\x1b[A\x1bOB\x1b[1;5C") + chunk(1, b"\x1b[15~\x1b[[A"),
        "utf8_and_erase": b"\1\x08" + chunk(0, "é~".encode()) + chunk(0, b"\x08"),
        "terminfo_sequence": b"\2\2\x1bOZ\x10" + chunk(0, b"\x1bOZ\x1b"),
    },
    # first byte: numbers already in NEWPURCH.IDX; then the record
    "fuzz_commit_record": {
        "after_two_listed": b"\2" + commit(8, 1007, [1005, 1006]),
        "listed_again": b"\4" + commit(8, 1007, [1005, 1006]),
        "no_numbers": b"\0" + commit(0, 1005, []),
        "torn": b"\0" + commit(0, 1007, [1005, 1006])[:-3],
    },
    # counts of vendors, products, ship-tos; their records; POSTART.DAT; ORDERITM.DAT
    "fuzz_generation": {
        "two_vendors": generation(
            [vendor("ACME SUPPLY"), vendor("BOLT BROS")],
            [inventory("BOLT BROS", "B7", "HW", "WASHER"),
             inventory("ACME SUPPLY", "A-100", "HW", "HEX BOLT 1/4")],
            [ship_to("MAIN PLANT")], 1005,
            [ordered("HW", 12, "A-100"), ordered("HW", 3, "B7"), ordered("HW", 0, "B7")]),
        "no_match": generation([vendor("ACME SUPPLY")], [inventory("NOBODY", "Z9", "HW", "X")], [],
                               7, [ordered("HW", 1, "Z9")]),
    },
    # first byte: view, print all new, reprint; then the PO file 1005.PUR
    "fuzz_po_file": {
        "view_two_lines": b"\0" + po_file(1005, [line("A-100", "HEX BOLT 1/4", 12, 2.5),
                                                 line("B7", "WASHER", 3, 0.1)]),
        "print_seven_lines": b"\1" + po_file(1005, [line("B7", "WASHER", 3, 0.1)] * 7),
        "reprint_no_lines": b"\2" + po_file(1005, []),
        "view_empty": b"\0",
    },
    # first byte: even the contacts, odd the record of mailed POs; then the file
    "fuzz_mail_files": {
        "contacts": b"\0vendor\tname\temail\nACME SUPPLY\tJane\ta@b.example, c@d.example\n",
        "mailed": b"\1po\twhen\tmessage_id\tto\n1000\t2026-01-02T03:04:05Z\t<a@b>\tx@y.example\n",
    },
    # the settings file as a user writes it
    "fuzz_config_file": {
        "every_key": b"""# the office
root = "~/purchase"
lpt1 = "pdf|lp -d office"
lpt2 = '|lp -t "Purchase orders" -d forms'
backup-keep = 5
paper = "letter"
pdf-layout = "document"

[company]
name = "ACME SUPPLY"
address = [
  "12 Main Street",
  "Springfield, IL 62701",
]
signature = true
""",
        "company_only": b"[company]\nname = \"X\"\nnote = [\"a\", \"b\"]\n",
        "empty": b"",
    },
}

for target, seeds in SEEDS.items():
    d = os.path.join(HERE, "corpus", target)
    os.makedirs(d, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(d, name), "wb") as f:
            f.write(data)
