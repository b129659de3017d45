#!/usr/bin/python3
"""Writes the .xlsx and .ods fixtures of the workbook reader tests.

Hand-written packages (every byte of their XML chosen here) pin the value, font and width rules and
the broken inputs; openpyxl adds a workbook as it writes them (inline strings, absolute part
paths); LibreOffice adds conversions of that workbook (shared strings, rich runs, hidden="true",
<b val="true"/>, merged cells, cached formula results).

    make_zip_fixtures.py [REPO]     # writes REPO/tests/data/xlsx and REPO/tests/data/ods
"""

import os
import shutil
import sys
import tempfile
import zipfile

from common import soffice

REPO = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                       os.path.join(os.path.dirname(__file__), "..", ".."))
XLSX_DIR = os.path.join(REPO, "tests", "data", "xlsx")
ODS_DIR = os.path.join(REPO, "tests", "data", "ods")

MAIN_NS = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
REL_NS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG_REL_NS = "http://schemas.openxmlformats.org/package/2006/relationships"
DECL = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'


def write_zip(path, parts):
    """Writes parts in the given order; a fixed date keeps the bytes stable between runs."""
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in parts:
            info = zipfile.ZipInfo(name, date_time=(2024, 3, 1, 12, 0, 0))
            info.compress_type = zipfile.ZIP_STORED if name == "mimetype" else zipfile.ZIP_DEFLATED
            z.writestr(info, data.encode("utf-8") if isinstance(data, str) else data)


# ---------------------------------------------------------------- hand-written .xlsx

def content_types(sheet_kinds, sst=True, macro=False):
    main = ("application/vnd.ms-excel.sheet.macroEnabled.main+xml" if macro else
            "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml")
    s = DECL + '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
    s += '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
    s += '<Default Extension="xml" ContentType="application/xml"/>'
    s += f'<Override PartName="/xl/workbook.xml" ContentType="{main}"/>'
    for i, kind in enumerate(sheet_kinds, 1):
        folder = {"worksheet": "worksheets", "chartsheet": "chartsheets",
                  "dialogsheet": "dialogsheets"}[kind]
        s += (f'<Override PartName="/xl/{folder}/sheet{i}.xml" ContentType="application/'
              f'vnd.openxmlformats-officedocument.spreadsheetml.{kind}+xml"/>')
    if sst:
        s += ('<Override PartName="/xl/sharedStrings.xml" ContentType="application/'
              'vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>')
    s += '</Types>'
    return s


def make_xlsx(path, sheets, shared=None, styles=None, workbook_pr="", absolute=False):
    """sheets: (name, kind, xml) with kind worksheet/chartsheet/dialogsheet; shared: <si> bodies."""
    root_rels = (DECL + f'<Relationships xmlns="{PKG_REL_NS}"><Relationship Id="rId1" Type="{REL_NS}/'
                 'officeDocument" Target="/xl/workbook.xml"/></Relationships>')
    wb = DECL + f'<workbook xmlns="{MAIN_NS}" xmlns:r="{REL_NS}">{workbook_pr}<sheets>'
    rels = DECL + f'<Relationships xmlns="{PKG_REL_NS}">'
    parts = []
    for i, (name, kind, xml) in enumerate(sheets, 1):
        folder = {"worksheet": "worksheets", "chartsheet": "chartsheets",
                  "dialogsheet": "dialogsheets"}[kind]
        wb += f'<sheet name="{name}" sheetId="{i}" r:id="rId{i}"/>'
        target = f"/xl/{folder}/sheet{i}.xml" if absolute or i % 2 == 0 else f"{folder}/sheet{i}.xml"
        rels += f'<Relationship Id="rId{i}" Type="{REL_NS}/{kind}" Target="{target}"/>'
        if xml is not None:
            parts.append((f"xl/{folder}/sheet{i}.xml", xml))
    wb += '</sheets><definedNames/></workbook>'
    n = len(sheets)
    if styles is not None:
        rels += f'<Relationship Id="rId{n + 1}" Type="{REL_NS}/styles" Target="styles.xml"/>'
        parts.append(("xl/styles.xml", styles))
    if shared is not None:
        rels += f'<Relationship Id="rId{n + 2}" Type="{REL_NS}/sharedStrings" Target="sharedStrings.xml"/>'
        sst = DECL + f'<sst xmlns="{MAIN_NS}" count="{len(shared)}" uniqueCount="{len(shared)}">'
        sst += "".join(f"<si>{si}</si>" for si in shared) + "</sst>"
        parts.append(("xl/sharedStrings.xml", sst))
    rels += '</Relationships>'
    kinds = [k for _, k, _ in sheets]
    write_zip(path, [("[Content_Types].xml", content_types(kinds, shared is not None)),
                     ("_rels/.rels", root_rels), ("xl/workbook.xml", wb),
                     ("xl/_rels/workbook.xml.rels", rels)] + parts)


def worksheet(body, before="", after=""):
    return (DECL + f'<worksheet xmlns="{MAIN_NS}" xmlns:r="{REL_NS}">{before}<sheetData>{body}'
            f'</sheetData>{after}</worksheet>')


def inline(ref, text, style=None):
    s = f' s="{style}"' if style is not None else ""
    return f'<c r="{ref}"{s} t="inlineStr"><is><t xml:space="preserve">{text}</t></is></c>'


STYLES = DECL + f'''<styleSheet xmlns="{MAIN_NS}">
<numFmts count="2"><numFmt numFmtId="164" formatCode="dd/mm/yyyy\\ hh:mm"/><numFmt numFmtId="165" formatCode="0.00&quot;d&quot;"/></numFmts>
<fonts count="7">
<font><sz val="10"/><name val="Arial"/></font>
<font><b/><sz val="14"/><name val="Arial"/></font>
<font><b val="0"/><sz val="12"/><name val="Arial"/></font>
<font><b val="false"/><name val="Arial"/></font>
<font><b val="true"/><sz val="10"/><name val="Arial"/></font>
<font><b val="1"/></font>
<font><sz val="9"/></font>
</fonts>
<fills count="1"><fill><patternFill/></fill></fills>
<borders count="1"><border/></borders>
<cellStyleXfs count="1"><xf numFmtId="0" fontId="6"/></cellStyleXfs>
<cellXfs count="9">
<xf numFmtId="0" fontId="0" xfId="0"/>
<xf numFmtId="0" fontId="1" xfId="0" applyFont="1"/>
<xf numFmtId="0" fontId="2" xfId="0" applyFont="1"/>
<xf numFmtId="0" fontId="3" xfId="0" applyFont="1"/>
<xf numFmtId="0" fontId="4" xfId="0" applyFont="1"/>
<xf numFmtId="0" fontId="5" xfId="0" applyFont="1"/>
<xf numFmtId="14" fontId="0" xfId="0" applyNumberFormat="1"/>
<xf numFmtId="164" fontId="0" xfId="0" applyNumberFormat="1"/>
<xf numFmtId="165" fontId="0" xfId="0" applyNumberFormat="1"/>
</cellXfs>
<dxfs count="1"><dxf><font><b/><sz val="30"/></font></dxf></dxfs>
</styleSheet>'''

SHARED = [
    "<t>Прайс</t>",                                                          # 0
    '<r><rPr><b/><sz val="16"/></rPr><t>Жир</t></r><r><rPr><b val="1"/><sz val="8"/></rPr><t>ный</t></r>',  # 1
    '<r><rPr><b/><sz val="13"/></rPr><t>Полу</t></r><r><rPr><sz val="13"/></rPr><t>жирный</t></r>',  # 2
    '<r><t>Без свойств </t></r><r><rPr><b/><sz val="9"/></rPr><t>и жирный</t></r>',  # 3
    "<t>Текст</t><rPh sb=\"0\" eb=\"5\"><t>фонетика</t></rPh><phoneticPr fontId=\"0\"/>",  # 4
    '<t xml:space="preserve">a_x000D_b_x005F_x0041_</t>',                  # 5
    "<t>строка1\nстрока2</t>",                                                # 6
    '<r><rPr><b val="0"/><sz val="15"/></rPr><t>не жирный</t></r>',          # 7
]

VALUES = worksheet(
    '<row r="1"><c r="B1" t="s"><v>0</v></c></row>'
    '<row r="2">' + inline("B2", "  с пробелами  ") + '</row>'
    '<row r="3"><c r="B3" t="s"><v>1</v></c></row>'
    '<row r="4"><c r="B4" t="str"><f>B1&amp;"x"</f><v>Прайсx</v></c></row>'
    '<row r="5"><c r="B5"><v>1234.5</v></c></row>'
    '<row r="6"><c r="B6" s="6"><v>45352</v></c></row>'
    '<row r="7"><c r="B7" s="7"><v>45352.5</v></c></row>'
    '<row r="8"><c r="B8" t="d"><v>2024-03-01T10:20:30</v></c></row>'
    '<row r="9"><c r="B9" t="b"><v>1</v></c></row>'
    '<row r="10"><c r="B10" t="b"><v>0</v></c></row>'
    '<row r="11"><c r="B11" t="e"><v>#N/A</v></c></row>'
    '<row r="12"><c r="B12" t="e"><f>1/0</f><v>#DIV/0!</v></c></row>'
    '<row r="13"><c r="B13"><f>2*3</f><v>6</v></c></row>'
    '<row r="14"><c r="B14"><f>2*3</f><v></v></c></row>'
    '<row r="15">' + inline("B15", "₽ 100") + '</row>'
    '<row r="16"><c r="B16" t="s"><v>5</v></c></row>'
    '<row r="17"><c r="B17" t="s"><v>4</v></c></row>'
    '<row r="18"><c r="B18" t="s"><v>6</v></c></row>'
    '<row r="19"><c r="B19"><v>0.30000000000000004</v></c></row>'
    '<row r="20"><c t="inlineStr"><is><t>без адреса 1</t></is></c><c t="inlineStr"><is><t>без адреса 2</t></is></c></row>'
    '<row><c r="A21" t="inlineStr"><is><r><t>бо</t></r><r><rPr><b/></rPr><t>гатый</t></r></is></c></row>'
    '<row r="22"><c r="B22" s="8"><v>2.5</v></c><c r="C22" s="1"/></row>'
    '<row r="23"><c r="B23" t="str"><f>""</f><v></v></c></row>'
    '<row r="24"><c r="C24" t="inlineStr"><is><t>слева</t></is></c><c r="D24" t="inlineStr"><is><t>под объединением</t></is></c></row>'
    '<row r="1048576"><c r="XFD1048576"><v>-0.000015</v></c></row>',
    before='<dimension ref="A1:B2"/><sheetFormatPr baseColWidth="10" defaultRowHeight="15"/>',
    after='<mergeCells count="2"><mergeCell ref="C24:E25"/><mergeCell ref="Q1"/></mergeCells>')

FONTS = worksheet(
    '<row r="1"><c r="A1" s="1"/></row>'
    '<row r="2"><c r="A2" s="2"/></row>'
    '<row r="3"><c r="A3" s="3"/></row>'
    '<row r="4"><c r="A4" s="4"/></row>'
    '<row r="5"><c r="A5" s="5"/></row>'
    '<row r="6" s="4" customFormat="1"><c r="B6" s="0"/></row>'
    '<row r="7" s="1"><c r="A7" t="s" s="0"><v>1</v></c></row>'
    '<row r="8"><c r="A8" t="s"><v>2</v></c></row>'
    '<row r="9"><c r="A9" t="s" s="1"><v>3</v></c></row>'
    '<row r="10"><c r="A10" t="s"><v>3</v></c></row>'
    '<row r="11"><c r="A11" t="s" s="1"><v>7</v></c></row>',
    before='<cols><col min="3" max="3" width="10" style="1" customWidth="1"/></cols>')

WIDTHS = worksheet(
    '<row r="1"><c r="A1"><v>1</v></c></row>',
    before='<sheetFormatPr defaultColWidth="20" baseColWidth="10"/><cols>'
           '<col min="1" max="1" width="9.140625" customWidth="1"/>'
           '<col min="2" max="2" width="30.7109375" customWidth="1"/>'
           '<col min="3" max="3" width="10" hidden="1" customWidth="1"/>'
           '<col min="4" max="4" width="10" hidden="true" customWidth="1"/>'
           '<col min="5" max="7" width="12.71" customWidth="1"/>'
           '<col min="8" max="8" style="1"/>'
           '<col min="9" max="9" width="40" hidden="0"/>'
           '<col min="16380" max="20000" width="40"/>'
           '</cols>')

PREFIXED = (DECL + f'<x:worksheet xmlns:x="{MAIN_NS}"><x:sheetData><x:row r="1">'
            '<x:c r="A1" t="inlineStr"><x:is><x:t>с префиксом</x:t></x:is></x:c>'
            '<x:c r="B1" s="1"><x:v>7</x:v></x:c></x:row></x:sheetData></x:worksheet>')

CHART = DECL + f'<chartsheet xmlns="{MAIN_NS}" xmlns:r="{REL_NS}"><sheetViews><sheetView workbookViewId="0"/></sheetViews></chartsheet>'
DIALOG = DECL + f'<dialogsheet xmlns="{MAIN_NS}"/>'


def make_hand_xlsx():
    make_xlsx(os.path.join(XLSX_DIR, "rules.xlsx"),
              [("Значения", "worksheet", VALUES), ("Шрифты", "worksheet", FONTS),
               ("Ширина", "worksheet", WIDTHS), ("Диаграмма", "chartsheet", CHART),
               ("Диалог", "dialogsheet", DIALOG), ("С префиксом", "worksheet", PREFIXED)],
              shared=SHARED, styles=STYLES)
    make_xlsx(os.path.join(XLSX_DIR, "date1904.xlsx"),
              [("Лист1", "worksheet", worksheet(
                  '<row r="1"><c r="A1" s="6"><v>0</v></c><c r="B1" s="6"><v>43890</v></c></row>'))],
              styles=STYLES, workbook_pr='<workbookPr date1904="true"/>')
    make_xlsx(os.path.join(XLSX_DIR, "nostyles.xlsx"),
              [("Лист1", "worksheet", worksheet('<row r="1"><c r="A1" s="0"><v>5</v></c></row>'))])

    # Broken packages: each breaks one thing.
    broken = {
        "doctype.xlsx": DECL + '<!DOCTYPE worksheet [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;">]>'
                        f'<worksheet xmlns="{MAIN_NS}"><sheetData><row r="1"><c r="A1" t="inlineStr">'
                        '<is><t>&b;</t></is></c></row></sheetData></worksheet>',
        "badxml.xlsx": DECL + f'<worksheet xmlns="{MAIN_NS}"><sheetData><row r="1"><c r="A1">',
        "badstring.xlsx": worksheet('<row r="1"><c r="A1" t="s"><v>5</v></c></row>'),
        "badstyle.xlsx": worksheet('<row r="1"><c r="A1" s="99"><v>5</v></c></row>'),
        "badaddress.xlsx": worksheet('<row r="1"><c r="XFE1"><v>5</v></c></row>'),
    }
    for name, xml in broken.items():
        make_xlsx(os.path.join(XLSX_DIR, name), [("Лист1", "worksheet", xml)],
                  shared=["<t>один</t>"], styles=STYLES)
    # 200 MB of blanks in 200 KB: inflates at about a thousand to one.
    make_xlsx(os.path.join(XLSX_DIR, "bomb.xlsx"), [("Лист1", "worksheet", worksheet(
        " " * (200 << 20)))], styles=STYLES)
    make_xlsx(os.path.join(XLSX_DIR, "nosheetpart.xlsx"), [("Лист1", "worksheet", None)], styles=STYLES)
    with open(os.path.join(XLSX_DIR, "rules.xlsx"), "rb") as f:
        whole = f.read()
    with open(os.path.join(XLSX_DIR, "truncated.xlsx"), "wb") as f:
        f.write(whole[: len(whole) // 2])
    write_encrypted_ooxml(os.path.join(XLSX_DIR, "encrypted.xlsx"))
    with open(os.path.join(XLSX_DIR, "text.xlsx"), "w", encoding="utf-8") as f:
        f.write("Это не книга, а текст.\n")
    # A part whose deflate stream is damaged in the middle.
    with open(os.path.join(XLSX_DIR, "badzipdata.xlsx"), "wb") as f:
        data = bytearray(whole)
        z = zipfile.ZipFile(os.path.join(XLSX_DIR, "rules.xlsx"))
        info = z.getinfo("xl/sharedStrings.xml")
        start = info.header_offset + 30 + len(info.filename.encode()) + len(info.extra)
        for i in range(start + 10, start + min(60, info.compress_size - 2)):
            data[i] ^= 0x5A
        f.write(bytes(data))


def write_encrypted_ooxml(path):
    """An encrypted .xlsx as Excel saves one: an OLE2 file holding EncryptionInfo and
    EncryptedPackage. Both streams are 4096 bytes, so the file needs no mini stream."""
    import struct
    end, free, fat_sect, no_stream = 0xFFFFFFFE, 0xFFFFFFFF, 0xFFFFFFFD, 0xFFFFFFFF
    streams = [("EncryptionInfo", b"\x04\x00\x04\x00\x40\x00\x00\x00" + b"\x00" * 4088),
               ("EncryptedPackage", struct.pack("<Q", 2000) + bytes(range(256)) * 15 + b"\x00" * 248)]
    fat = [fat_sect, end]
    starts = []
    for _, data in streams:
        count = len(data) // 512
        starts.append(len(fat))
        fat += [len(fat) + i + 1 for i in range(count - 1)] + [end]
    fat += [free] * (128 - len(fat))

    def entry(name, kind, left, right, child, start, size):
        encoded = (name + "\x00").encode("utf-16-le") if name else b""
        return (encoded.ljust(64, b"\x00") + struct.pack("<HBB", len(encoded), kind, 1)
                + struct.pack("<III", left, right, child) + b"\x00" * 16 + b"\x00" * 4
                + b"\x00" * 16 + struct.pack("<IQ", start, size))

    directory = (entry("Root Entry", 5, no_stream, no_stream, 1, end, 0)
                 + entry(streams[0][0], 2, no_stream, 2, no_stream, starts[0], len(streams[0][1]))
                 + entry(streams[1][0], 2, no_stream, no_stream, no_stream, starts[1], len(streams[1][1]))
                 + entry("", 0, no_stream, no_stream, no_stream, 0, 0))
    header = (bytes.fromhex("D0CF11E0A1B11AE1") + b"\x00" * 16
              + struct.pack("<HHHHH", 0x3E, 3, 0xFFFE, 9, 6) + b"\x00" * 6
              + struct.pack("<IIIIIIIII", 0, 1, 1, 0, 4096, end, 0, end, 0)
              + struct.pack("<I", 0) + struct.pack("<I", free) * 108)
    with open(path, "wb") as f:
        f.write(header + struct.pack("<128I", *fat) + directory)
        for _, data in streams:
            f.write(data)


# ---------------------------------------------------------------- hand-written .ods

ODS_NS = ('xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
          'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" '
          'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
          'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
          'xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" '
          'xmlns:dc="http://purl.org/dc/elements/1.1/" '
          'xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" '
          'xmlns:calcext="urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0" '
          'office:version="1.3"')

ODS_STYLES = DECL + f'''<office:document-styles {ODS_NS}><office:styles>
<style:default-style style:family="table-cell"><style:text-properties fo:font-size="12pt"/></style:default-style>
<style:style style:name="Default" style:family="table-cell"><style:text-properties fo:font-weight="normal"/></style:style>
<style:style style:name="Heading" style:family="table-cell" style:parent-style-name="Default"><style:text-properties fo:font-size="16pt" fo:font-weight="bold"/></style:style>
</office:styles></office:document-styles>'''

ODS_CONTENT = DECL + f'''<office:document-content {ODS_NS}><office:automatic-styles>
<style:style style:name="co1" style:family="table-column"><style:table-column-properties style:column-width="0.889in"/></style:style>
<style:style style:name="co2" style:family="table-column"><style:table-column-properties style:column-width="5.08cm"/></style:style>
<style:style style:name="co3" style:family="table-column"><style:table-column-properties style:column-width="72pt"/></style:style>
<style:style style:name="ce1" style:family="table-cell" style:parent-style-name="Default"><style:text-properties fo:font-size="14pt" fo:font-weight="bold"/></style:style>
<style:style style:name="ce2" style:family="table-cell" style:parent-style-name="Heading"><style:text-properties fo:font-size="50%"/></style:style>
<style:style style:name="ce3" style:family="table-cell" style:parent-style-name="Heading"><style:text-properties fo:font-weight="normal"/></style:style>
<style:style style:name="ce4" style:family="table-cell"><style:text-properties fo:font-weight="700"/></style:style>
<style:style style:name="T1" style:family="text"><style:text-properties fo:font-weight="bold" fo:font-size="9pt"/></style:style>
<style:style style:name="T2" style:family="text"><style:text-properties fo:font-weight="bold"/></style:style>
</office:automatic-styles><office:body><office:spreadsheet>
<table:table table:name="Значения">
<table:table-column table:style-name="co1"/>
<table:table-column table:style-name="co2" table:visibility="collapse"/>
<table:table-column table:style-name="co3" table:number-columns-repeated="2" table:default-cell-style-name="ce1"/>
<table:table-column table:number-columns-repeated="16380"/>
<table:table-row><table:table-cell office:value-type="string"><text:p>Прайс</text:p></table:table-cell><table:table-cell office:value-type="float" office:value="1234.5"><text:p>1 234,50</text:p></table:table-cell></table:table-row>
<table:table-row><table:table-cell office:value-type="date" office:date-value="2024-03-01"><text:p>01.03.24</text:p></table:table-cell><table:table-cell office:value-type="date" office:date-value="2024-03-01T10:20:30"><text:p>x</text:p></table:table-cell></table:table-row>
<table:table-row><table:table-cell office:value-type="time" office:time-value="PT12H30M15S"><text:p>12:30:15</text:p></table:table-cell><table:table-cell office:value-type="boolean" office:boolean-value="true"><text:p>ИСТИНА</text:p></table:table-cell><table:table-cell office:value-type="boolean" office:boolean-value="false"><text:p>ЛОЖЬ</text:p></table:table-cell></table:table-row>
<table:table-row><table:table-cell table:formula="of:=1/0" office:value-type="float" office:value="0" calcext:value-type="error"><text:p>#DIV/0!</text:p></table:table-cell><table:table-cell table:formula="of:=&quot;a&quot;&amp;&quot;b&quot;" office:value-type="string" office:string-value="ab" calcext:value-type="string"><text:p>ab</text:p></table:table-cell><table:table-cell office:value-type="percentage" office:value="0.15"><text:p>15%</text:p></table:table-cell><table:table-cell office:value-type="currency" office:currency="RUB" office:value="99.9"><text:p>99,90 ₽</text:p></table:table-cell></table:table-row>
<table:table-row><table:table-cell office:value-type="string"><text:p><text:s text:c="2"/>пробелы<text:s text:c="2"/></text:p></table:table-cell><table:table-cell office:value-type="string"><text:p>а<text:tab/>б<text:line-break/>в</text:p></table:table-cell><table:table-cell office:value-type="string"><text:p>первый</text:p><text:p>второй</text:p></table:table-cell></table:table-row>
<table:table-row><table:table-cell office:value-type="string"><office:annotation><dc:creator>Автор</dc:creator><text:p>заметка</text:p></office:annotation><text:p>с заметкой</text:p></table:table-cell><table:table-cell table:number-columns-spanned="2" table:number-rows-spanned="1" office:value-type="string"><text:p>объединено</text:p></table:table-cell><table:covered-table-cell office:value-type="string"><text:p>скрыто</text:p></table:covered-table-cell><table:table-cell office:value-type="string"><text:p>₽ 100</text:p></table:table-cell></table:table-row>
<table:table-row table:number-rows-repeated="2"><table:table-cell office:value-type="float" office:value="7" table:number-columns-repeated="3"><text:p>7</text:p></table:table-cell><table:table-cell table:number-columns-repeated="16381"/></table:table-row>
<table:table-row><table:table-cell><text:p>без типа</text:p></table:table-cell><table:table-cell/><table:table-cell office:value-type="string"><text:p><text:a xlink:href="http://example.invalid/" xmlns:xlink="http://www.w3.org/1999/xlink">ссылка</text:a></text:p></table:table-cell></table:table-row>
<table:table-row table:number-rows-repeated="1048566"><table:table-cell table:number-columns-repeated="16384"/></table:table-row>
</table:table>
<table:table table:name="Шрифты">
<table:table-column table:number-columns-repeated="2"/>
<table:table-column table:default-cell-style-name="ce1"/>
<table:table-row><table:table-cell table:style-name="ce1" office:value-type="string"><text:p>жирный 14</text:p></table:table-cell><table:table-cell office:value-type="string"><text:p>по умолчанию</text:p></table:table-cell><table:table-cell office:value-type="string"><text:p>от столбца</text:p></table:table-cell></table:table-row>
<table:table-row><table:table-cell table:style-name="ce2" office:value-type="string"><text:p>половина от 16</text:p></table:table-cell><table:table-cell table:style-name="ce3" office:value-type="string"><text:p>16 не жирный</text:p></table:table-cell><table:table-cell table:style-name="ce4" office:value-type="string"><text:p>вес 700</text:p></table:table-cell></table:table-row>
<table:table-row><table:table-cell office:value-type="string"><text:p><text:span text:style-name="T1">весь</text:span><text:span text:style-name="T2"> жирный</text:span></text:p></table:table-cell><table:table-cell office:value-type="string"><text:p>не весь <text:span text:style-name="T1">жирный</text:span></text:p></table:table-cell><table:table-cell table:style-name="Heading" office:value-type="string"><text:p>именованный</text:p></table:table-cell></table:table-row>
<table:table-row><table:table-cell table:style-name="ce1" table:number-columns-repeated="2"/></table:table-row>
</table:table>
</office:spreadsheet></office:body></office:document-content>'''

MANIFEST = DECL + '''<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" manifest:version="1.3">
<manifest:file-entry manifest:full-path="/" manifest:media-type="application/vnd.oasis.opendocument.spreadsheet"/>
<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/>
<manifest:file-entry manifest:full-path="styles.xml" manifest:media-type="text/xml"/>
</manifest:manifest>'''

ENCRYPTED_MANIFEST = MANIFEST.replace(
    '<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/>',
    '<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml" manifest:size="999">'
    '<manifest:encryption-data manifest:checksum-type="SHA1/1K" manifest:checksum="AAAA">'
    '<manifest:algorithm manifest:algorithm-name="Blowfish CFB" manifest:initialisation-vector="AAAA"/>'
    '<manifest:key-derivation manifest:key-derivation-name="PBKDF2" manifest:iteration-count="1024" manifest:salt="AAAA"/>'
    '</manifest:encryption-data></manifest:file-entry>')


def make_ods(path, content, styles=ODS_STYLES, manifest=MANIFEST):
    parts = [("mimetype", "application/vnd.oasis.opendocument.spreadsheet"),
             ("META-INF/manifest.xml", manifest), ("content.xml", content)]
    if styles is not None:
        parts.append(("styles.xml", styles))
    write_zip(path, parts)


def ods_table(rows):
    return (DECL + f'<office:document-content {ODS_NS}><office:body><office:spreadsheet>'
            f'<table:table table:name="Лист1">{rows}</table:table></office:spreadsheet></office:body>'
            '</office:document-content>')


def make_hand_ods():
    make_ods(os.path.join(ODS_DIR, "rules.ods"), ODS_CONTENT)
    make_ods(os.path.join(ODS_DIR, "nostyles.ods"), ods_table(
        '<table:table-row><table:table-cell office:value-type="float" office:value="5"/></table:table-row>'),
        styles=None)
    make_ods(os.path.join(ODS_DIR, "encrypted.ods"), "\x00\x13binary", manifest=ENCRYPTED_MANIFEST)
    make_ods(os.path.join(ODS_DIR, "badxml.ods"), ods_table("<table:table-row><table:table-cell>"))
    make_ods(os.path.join(ODS_DIR, "doctype.ods"), DECL + '<!DOCTYPE x [<!ENTITY a "b">]>'
             + ods_table("").split("?>\n", 1)[1])
    # Table names as the sheet list finds them without a full parse: a commented-out table, one
    # in CDATA, entities, a quoted ">", a table nested in a cell and an empty table.
    make_ods(os.path.join(ODS_DIR, "names.ods"),
             DECL + f'<office:document-content {ODS_NS}><office:body><office:spreadsheet>'
             '<!-- <table:table table:name="комментарий"> --><text:p><![CDATA[<table:table table:name="cdata">]]></text:p>'
             '<table:table table:style-name="a>b" table:name="Цены &amp; &#8381;&#x21;">'
             '<table:table-row><table:table-cell><table:table table:name="вложенная"/></table:table-cell>'
             '<table:table-cell office:value-type="string"><text:p>первая</text:p></table:table-cell></table:table-row>'
             '</table:table>'
             "<table:table table:name='Пустая'/>"
             '<table:table\ntable:name = "Третья"><table:table-row><table:table-cell office:value-type="float"'
             ' office:value="3"/></table:table-row></table:table>'
             '</office:spreadsheet></office:body></office:document-content>')
    # A row of 16,384 filled cells repeated a million times asks for 17 billion cells.
    make_ods(os.path.join(ODS_DIR, "repeatbomb.ods"), ods_table(
        '<table:table-row table:number-rows-repeated="1048576"><table:table-cell office:value-type='
        '"float" office:value="1" table:number-columns-repeated="16384"/></table:table-row>'))
    make_ods(os.path.join(ODS_DIR, "spacebomb.ods"), ods_table(
        '<table:table-row table:number-rows-repeated="1">'
        + '<table:table-cell><text:p><text:s text:c="2000000000"/></text:p></table:table-cell>' * 2000
        + '</table:table-row>'))


# ---------------------------------------------------------------- openpyxl and LibreOffice

def make_openpyxl_source(path):
    import datetime
    import openpyxl
    from openpyxl.styles import Font

    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Прайс"
    ws["A1"] = "Инструмент"
    ws["A1"].font = Font(name="Arial", size=14, bold=True)
    ws["A2"] = "Дрель"
    ws["A2"].font = Font(name="Arial", size=10, bold=False)
    ws["B2"] = 1500
    ws["C2"] = datetime.date(2024, 3, 1)
    ws["C2"].number_format = "DD.MM.YYYY"
    ws["D2"] = True
    ws["E2"] = "=B2*2"
    ws["A3"] = "  пробелы  "
    ws["B3"] = 0.1
    ws.merge_cells("A4:C4")
    ws["A4"] = "Объединено"
    ws["A4"].font = Font(name="Arial", size=12, bold=True)
    ws.column_dimensions["A"].width = 30.7109375
    ws.column_dimensions["B"].hidden = True
    ws.column_dimensions["C"].width = 12.7109375
    ws2 = wb.create_sheet("Второй")
    ws2["A1"] = "второй лист"
    wb.save(path)


def make_converted():
    src = os.path.join(XLSX_DIR, "openpyxl.xlsx")
    make_openpyxl_source(src)
    work = tempfile.mkdtemp(prefix="zipfix-")
    try:
        soffice(src, "ods", work)
        shutil.copy(os.path.join(work, "openpyxl.ods"), os.path.join(ODS_DIR, "libreoffice.ods"))
        soffice(os.path.join(work, "openpyxl.ods"), "xlsx", work)
        shutil.copy(os.path.join(work, "openpyxl.xlsx"), os.path.join(XLSX_DIR, "libreoffice.xlsx"))
        # Rich text exists only in the LibreOffice path: written into the .ods by hand, then
        # converted, so the .xlsx carries rich shared strings as LibreOffice writes them.
        rich = os.path.join(work, "rich.ods")
        make_ods(rich, ods_table(
            '<table:table-row><table:table-cell office:value-type="string"><text:p>'
            '<text:span text:style-name="T1">весь</text:span><text:span text:style-name="T1">'
            ' жирный</text:span></text:p></table:table-cell><table:table-cell office:value-type='
            '"string"><text:p>не весь <text:span text:style-name="T1">жирный</text:span></text:p>'
            '</table:table-cell></table:table-row>').replace(
                "<office:body>", '<office:automatic-styles><style:style style:name="T1" '
                'style:family="text"><style:text-properties fo:font-weight="bold" '
                'fo:font-size="9pt"/></style:style></office:automatic-styles><office:body>'))
        soffice(rich, "xlsx", work)
        shutil.copy(os.path.join(work, "rich.xlsx"), os.path.join(XLSX_DIR, "libreoffice-rich.xlsx"))
    finally:
        shutil.rmtree(work, ignore_errors=True)


def make_fuzz_seeds():
    """Seeds of the fuzz targets in their part mode: the XML of the parts joined by NUL bytes."""
    for folder, sources in ((XLSX_DIR, ["rules.xlsx", "libreoffice.xlsx", "openpyxl.xlsx"]),
                            (ODS_DIR, ["rules.ods", "libreoffice.ods"])):
        seeds = os.path.join(folder, "fuzz")
        os.makedirs(seeds, exist_ok=True)
        for source in sources:
            with zipfile.ZipFile(os.path.join(folder, source)) as z:
                names = z.namelist()
                read = lambda n: z.read(n) if n in names else b""
                if source.endswith(".ods"):
                    # Only the start of a LibreOffice content.xml: its trailing repeats are long.
                    pieces = [[read("content.xml")[:60000], read("styles.xml")[:30000]]]
                else:
                    sst = read("xl/sharedStrings.xml")
                    styles = read("xl/styles.xml")
                    pieces = [[read(n), sst, styles] for n in names if n.startswith("xl/worksheets/")]
            for i, parts in enumerate(pieces):
                with open(os.path.join(seeds, f"{source}.{i}.seed"), "wb") as f:
                    f.write(b"\0".join(parts))


def main():
    os.makedirs(XLSX_DIR, exist_ok=True)
    os.makedirs(ODS_DIR, exist_ok=True)
    make_hand_xlsx()
    make_hand_ods()
    make_converted()
    make_fuzz_seeds()


if __name__ == "__main__":
    main()
