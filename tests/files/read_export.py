"""Reads an export of the parameter grid back with readers that know nothing of ParamDeck
and compares it with what the test expected.

usage: read_export.py FORMAT FILE EXPECTED.json
EXPECTED holds header, footer, created, captions and rows (UTF-8). Prints OK, or what
differs."""

import csv
import html.parser
import json
import re
import sys


def one_line(text):
    return re.sub(r"\r\n|[\r\n\t]", " ", text)


def lf(text):
    return re.sub(r"\r\n|\r", "\n", text)


def read_xlsx(path, expected):
    import openpyxl

    book = openpyxl.load_workbook(path)
    sheet = book.active
    values = [["" if v is None else str(v) for v in row] for row in sheet.iter_rows(values_only=True)]
    top = [values[0][0], values[1][0]]
    start = next(i for i, row in enumerate(values) if row and row[0] == expected["captions"][0])
    width = len(expected["captions"])
    table = [row[:width] for row in values[start:start + 1 + len(expected["rows"])]]
    head = sheet.cell(row=start + 1, column=1)
    body = sheet.cell(row=start + 2, column=1)
    checks = {
        # The file stores the width with the cell padding Excel adds to the 20 it shows.
        "width": int(sheet.column_dimensions["A"].width),
        "margins": [sheet.page_margins.left, sheet.page_margins.right, sheet.page_margins.top,
                    sheet.page_margins.bottom],
        "footer": sheet.oddFooter.center.text,
        "bold caption": head.font.b,
        "bordered": body.border.left.style,
        "protected": sheet.protection.sheet,
        "footer line": values[start + 2 + len(expected["rows"])][0],
    }
    wanted = {"width": 20, "margins": [0.3] * 4, "footer": "&P", "bold caption": True, "bordered": "thin",
              "protected": False, "footer line": expected["footer"]}
    return table, top, {k: (checks[k], wanted[k]) for k in checks}


def read_docx(path, expected):
    import docx

    document = docx.Document(path)
    table = document.tables[0]
    rows = [[cell.text for cell in row.cells] for row in table.rows]
    paragraphs = [p.text for p in document.paragraphs]
    bold = all(run.bold for cell in table.rows[0].cells for p in cell.paragraphs for run in p.runs)
    return rows, paragraphs[:2], {"bold caption": (bold, True), "footer line": (paragraphs[-1], expected["footer"])}


def read_delimited(path, delimiter):
    with open(path, encoding="cp1250", newline="") as f:
        return list(csv.reader(f, delimiter=delimiter))


class TableParser(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.rows, self.cell, self.text, self.where = [], None, [], None

    def handle_starttag(self, tag, attrs):
        if tag == "tr":
            self.rows.append([])
        elif tag in ("td", "th"):
            self.cell = []
        elif tag == "br" and self.cell is not None:
            self.cell.append("\n")
        elif tag in ("title", "h1", "p"):
            self.where = []

    def handle_endtag(self, tag):
        if tag in ("td", "th"):
            self.rows[-1].append("".join(self.cell))
            self.cell = None
        elif tag in ("title", "h1", "p"):
            self.text.append("".join(self.where))
            self.where = None

    def handle_data(self, data):
        if self.cell is not None:
            self.cell.append(data)
        elif self.where is not None:
            self.where.append(data)


def read_html(path, expected):
    with open(path, encoding="utf-8") as f:
        source = f.read()
    parser = TableParser()
    parser.feed(source)
    checks = {"charset": ('<meta charset="utf-8">' in source, True),
              "footer line": (parser.text[-1], expected["footer"]),
              "title": (parser.text[0], expected["header"])}
    return parser.rows, parser.text[1:3], checks


def rtf_text(fragment):
    """The text of an RTF fragment: escapes decoded, control words dropped."""
    out = bytearray()
    pos = 0
    for m in re.finditer(r"\\'([0-9a-fA-F]{2})|\\u(-?\d+)\??|\\([a-z]+)(-?\d+)? ?|\\([\\{}])|([{}])|([^\\{}]+)", fragment):
        if m.group(1):
            out += bytes([int(m.group(1), 16)])
        elif m.group(2):
            out += chr(int(m.group(2)) % 65536).encode("cp1250", errors="replace")
        elif m.group(3):
            out += {"line": b"\n", "tab": b"\t"}.get(m.group(3), b"")
        elif m.group(5):
            out += m.group(5).encode()
        elif m.group(7):
            out += m.group(7).replace("\n", "").encode("cp1250")
    return out.decode("cp1250")


def read_rtf(path, expected):
    with open(path, "rb") as f:
        source = f.read().decode("ascii")
    rows = []
    for row in source.split("\\row")[:-1]:
        body = row[row.index("\\pard\\intbl"):]
        rows.append([rtf_text(cell) for cell in body.split("\\cell")[:-1]])
    paragraphs = [rtf_text(p) for p in re.findall(r"\\pard\\plain(.*?)\\par\n", source)]
    checks = {"code page": (source.startswith("{\\rtf1\\ansi\\ansicpg1250"), True),
              "only ASCII": (all(ord(c) < 128 for c in source), True),
              "margins": ("\\margt101\\margb101\\margl461\\margr562" in source, True),
              "cell width": ("\\cellx1400" in source and "\\cellx2800" in source, True),
              "footer line": (paragraphs[-1], expected["footer"])}
    return rows, paragraphs[:2], checks


def read_dif(path, expected):
    with open(path, encoding="cp1250", newline="") as f:
        lines = f.read().split("\r\n")
    data = lines.index("DATA") + 3
    rows = []
    i = data
    while i < len(lines):
        kind, value = lines[i].split(",", 1)
        word = lines[i + 1]
        i += 2
        if kind == "-1":
            if word == "EOD":
                break
            rows.append([])
        elif kind == "0":
            rows[-1].append(str(int(float(value))))
        else:
            rows[-1].append(word[1:-1].replace('""', '"'))
    return rows, None, {"vectors": (lines[lines.index("VECTORS") + 1], "0,%d" % len(expected["captions"]))}


def read_sylk(path, expected):
    with open(path, encoding="cp1250", newline="") as f:
        records = f.read().split("\r\n")
    cells = {}
    for record in records:
        fields = re.split(r"(?<!;);(?!;)", record)
        if fields[0] != "C":
            continue
        y = int(next(f[1:] for f in fields if f.startswith("Y")))
        x = int(next(f[1:] for f in fields if f.startswith("X")))
        k = next(f[1:] for f in fields if f.startswith("K"))
        if k.startswith('"'):
            k = k[1:-1].replace(";;", ";").replace('""', '"')
        cells[(y, x)] = k
    height = max(y for y, _ in cells)
    width = max(x for _, x in cells)
    rows = [[cells.get((y, x), "") for x in range(1, width + 1)] for y in range(1, height + 1)]
    return rows, None, {"first record": (records[0].startswith("ID;"), True)}


def main():
    fmt, path, expected_path = sys.argv[1:4]
    with open(expected_path, encoding="utf-8") as f:
        expected = json.load(f)
    readers = {
        "xlsx": (read_xlsx, lf),
        "word": (read_docx, lf),
        "html": (read_html, lf),
        "rtf": (read_rtf, lf),
        "csv": (lambda p, e: (read_delimited(p, ","), None, {}), None),
        "tsv": (lambda p, e: (read_delimited(p, "\t"), None, {}), None),
        "dif": (read_dif, one_line),
        "sylk": (read_sylk, one_line),
    }
    reader, normal = readers[fmt]
    rows, top, checks = reader(path, expected)
    normal = normal or (lambda t: t)
    wanted = [[normal(c) for c in expected["captions"]]] + [[normal(c) for c in row] for row in expected["rows"]]
    problems = []
    if rows != wanted:
        problems.append("table: %r\n  expected %r" % (rows, wanted))
    if top is not None and top != [expected["header"], expected["created"]]:
        problems.append("header and date: %r" % (top,))
    for name, (got, want) in checks.items():
        if got != want:
            problems.append("%s: %r, expected %r" % (name, got, want))
    print("\n".join(problems) if problems else "OK")


main()
