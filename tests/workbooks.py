#!/usr/bin/env python3
"""Workbooks as other programs write them, for the workbook tests: made with openpyxl, or
written part by part with zipfile where a feature is one openpyxl never writes (inline
strings, typed cells, rich text with phonetic runs). Usage: workbooks.py NAME OUT.xlsx"""
import datetime
import sys
import zipfile


def vendors(out):
    # A clerk's vendor list: zips and telephone numbers typed as numbers, a sheet of notes
    # before it is not the first, strings shared, a date and a blank row in it.
    import openpyxl
    book = openpyxl.Workbook()
    sheet = book.active
    sheet.title = "vendors"
    sheet.append(["name", "street", "city", "state", "zip", "phone", "fax"])
    sheet.append(["BOLT CO", "1 MAIN", "BOSTON", "MA", 2134, 6175550100, "6175550101"])
    sheet.append(["NUT CO", "2 ELM", "BOSTON", "MA", "02134", 6175550102, None])
    sheet.append([])
    sheet.append(["WASHER INC", "3 OAK", "ESSEX", "CT", 6426, 8605550103, 8605550104])
    sheet.append(["DATED CO", datetime.date(2026, 12, 25), "ESSEX", "CT", 64261234, 8605550105, True])
    notes = book.create_sheet("notes")
    notes.append(["code", "description"])
    notes.append(["AB", "HARDWARE"])
    notes.append(["CD", 3.5])
    book.save(out)


def products(out):
    import openpyxl
    book = openpyxl.Workbook()
    sheet = book.active
    sheet.title = "price list"
    sheet.append(["category", "supplier", "code", "priority", "description", "unit", "price", "reorder_point",
                  "reorder_quantity"])
    sheet.append(["AB", "ACME", 789, 1, "PAD", "PK", 3.49, 3, 12])
    sheet.append(["AB", "ACME", "000789", 2.0, "PEN", "EA", 0.1 + 0.2, 0, 1])
    book.save(out)


PARTS = {
    "[Content_Types].xml": """<?xml version="1.0" encoding="UTF-8"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">
<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>
<Default Extension="xml" ContentType="application/xml"/>
</Types>""",
    "_rels/.rels": """<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>
</Relationships>""",
    "xl/workbook.xml": """<?xml version="1.0" encoding="UTF-8"?>
<x:workbook xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:rel="http://schemas.openxmlformats.org/officeDocument/2006/relationships">
<x:workbookPr date1904="1"/>
<x:sheets><x:sheet name="hidden" sheetId="2" state="hidden" rel:id="rId9"/><x:sheet name="Cells" sheetId="1" rel:id="rId1"/></x:sheets>
</x:workbook>""",
    "xl/_rels/workbook.xml.rels": """<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="/xl/worksheets/cells.xml"/>
<Relationship Id="rId9" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/none.xml"/>
<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="strings.xml"/>
<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>
</Relationships>""",
    "xl/strings.xml": """<?xml version="1.0" encoding="UTF-8"?>
<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="2" uniqueCount="2">
<si><t>plain</t></si>
<si><r><rPr><b/></rPr><t xml:space="preserve">rich </t></r><r><t>text_x000D_</t></r><rPh sb="0" eb="1"><t>PHONETIC</t></rPh></si>
</sst>""",
    "xl/styles.xml": """<?xml version="1.0" encoding="UTF-8"?>
<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">
<numFmts count="2"><numFmt numFmtId="164" formatCode="[Red]0.00;&quot;minus &quot;0.00"/><numFmt numFmtId="165" formatCode="dd/mm/yyyy\\ hh:mm"/></numFmts>
<cellStyleXfs count="1"><xf numFmtId="14"/></cellStyleXfs>
<cellXfs count="4"><xf numFmtId="0"/><xf numFmtId="14"/><xf numFmtId="164"/><xf numFmtId="165"/></cellXfs>
</styleSheet>""",
    "xl/worksheets/cells.xml": """<?xml version="1.0" encoding="UTF-8"?>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">
<sheetData>
<row r="2"><c r="A2" t="s"><v>0</v></c><c r="C2" t="s"><v>1</v></c><c t="inlineStr"><is><t>inline</t></is></c></row>
<row><c t="b"><v>1</v></c><c t="b"><v>0</v></c><c t="e"><v>#N/A</v></c><c t="str"><f>A1</f><v>formula</v></c></row>
<row r="7"><c r="B7" s="1"><v>0</v></c><c r="C7" s="2"><v>-1.5E-3</v></c><c r="D7" s="3"><v>45000.75</v></c><c r="E7" t="d"><v>2026-12-25T08:30:00</v></c></row>
<row r="8"><c r="A8"/><c r="B8" t="inlineStr"><is><t></t></is></c></row>
</sheetData>
</worksheet>""",
}


def parts(out):
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        for name, text in PARTS.items():
            z.writestr(name, text)


if __name__ == "__main__":
    {"vendors": vendors, "products": products, "parts": parts}[sys.argv[1]](sys.argv[2])
