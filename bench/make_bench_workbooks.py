#!/usr/bin/python3
"""Writes the large price lists that the reader benchmark converts.

Each workbook holds one worksheet "Sheet1" of 6 columns: a bold heading row, then data rows with a
bold 14 pt main title every 200 rows and a bold 11 pt subsection title every 40. The .xlsx is
written part by part as Excel lays it out (shared strings, a styles part, cells with s= and t="s");
the .ods content.xml as LibreOffice writes it, trailing repeated empty cells included; the .xls
(65,535 rows, the format's limit) with xlwt or by a LibreOffice conversion.

    make_bench_workbooks.py OUTDIR                 # 100k and 1M rows, xlsx + ods, and the xls
    make_bench_workbooks.py OUTDIR --rows 100000   # one size only
    make_bench_workbooks.py OUTDIR --rows 1048576 --formats xlsx-inline   # inline strings only

An xlsx-inline workbook (price-inline-N.xlsx) holds the same cells with every text inline
(t="inlineStr") and an empty shared-strings part: the memory its conversion needs is all the
sheet's own.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile
from xml.sax.saxutils import escape

COLUMNS = 6
MAIN_EVERY = 200
SUB_EVERY = 40
XLS_ROWS = 65535
HEADINGS = ["Наименование", "Артикул", "Ед. изм.", "Цена, руб.", "Наличие", "Примечание"]
WIDTHS = [45.7109375, 14.7109375, 9.140625, 12.7109375, 10.7109375, 30.7109375]
GOODS = ["Дрель ударная", "Шуруповёрт аккумуляторный", "Перфоратор", "Болгарка угловая",
         "Лобзик электрический", "Рубанок", "Фрезер ручной", "Пила дисковая", "Гайковёрт",
         "Краскопульт", "Степлер строительный", "Паяльник", "Фен технический"]
MAKERS = ["Вектор", "Сталь-Про", "Мастер", "Уральский завод", "Тайга", "Кедр", "Энергия"]
GROUPS = ["Электроинструмент", "Ручной инструмент", "Садовая техника", "Крепёж",
          "Сварочное оборудование", "Измерительные приборы", "Расходные материалы"]
UNITS = ["шт.", "компл.", "упак.", "м", "кг"]
NOTES = ["", "Хит продаж", "Новинка", "Под заказ 3-5 дней", "Скидка 10% & бесплатная доставка",
         "Снят с производства", "  Остаток на складе  ", "Цена договорная <уточняйте>"]


def row_kind(index):
    """Kind of the sheet row `index` (1-based): heading, main, sub or data."""
    if index == 1:
        return "heading"
    position = index - 2
    if position % MAIN_EVERY == 0:
        return "main"
    if position % SUB_EVERY == 0:
        return "sub"
    return "data"


def row_values(index):
    """The cell values of a row: str for text, int/float for numbers, None for empty."""
    kind = row_kind(index)
    if kind == "heading":
        return list(HEADINGS)
    position = index - 2
    if kind == "main":
        number = position // MAIN_EVERY + 1
        return ["Раздел %d. %s" % (number, GROUPS[number % len(GROUPS)])] + [None] * 5
    if kind == "sub":
        number = position // SUB_EVERY + 1
        return ["Подраздел %d: %s" % (number, MAKERS[number % len(MAKERS)])] + [None] * 5
    good = GOODS[index % len(GOODS)]
    maker = MAKERS[(index // 7) % len(MAKERS)]
    name = "%s «%s» модель %d" % (good, maker, index)
    article = "ART-%07d" % index
    price = (index * 7919 % 1000000) / 100
    stock = index * 31 % 500
    note = NOTES[index % len(NOTES)]
    return [name, article, UNITS[index % len(UNITS)], price, stock, note or None]


def column_letter(column):
    return "ABCDEFGHIJ"[column]


def format_number(value):
    return repr(value) if isinstance(value, float) else str(value)


XLSX_CONTENT_TYPES = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/><Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/><Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/><Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/><Override PartName="/docProps/core.xml" ContentType="application/vnd.openxmlformats-package.core-properties+xml"/><Override PartName="/docProps/app.xml" ContentType="application/vnd.openxmlformats-officedocument.extended-properties+xml"/></Types>"""

XLSX_ROOT_RELS = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties" Target="docProps/app.xml"/><Relationship Id="rId2" Type="http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties" Target="docProps/core.xml"/><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>"""

XLSX_WORKBOOK = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" mc:Ignorable="x15"><fileVersion appName="xl" lastEdited="7" lowestEdited="7" rupBuild="22228"/><workbookPr defaultThemeVersion="164011"/><bookViews><workbookView xWindow="0" yWindow="0" windowWidth="28800" windowHeight="12300"/></bookViews><sheets><sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets><calcPr calcId="162913"/></workbook>"""

XLSX_WORKBOOK_RELS = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/><Relationship Id="rId4" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/></Relationships>"""

# Fonts: 0 the Normal font, 1 bold 14 pt (main titles), 2 bold 11 pt (subsections and headings).
# Cell formats: 0 Normal, 1 main title, 2 subsection/heading, 3 price "0.00", 4 stock "0".
XLSX_STYLES = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" mc:Ignorable="x14ac" xmlns:x14ac="http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac"><fonts count="3" x14ac:knownFonts="1"><font><sz val="11"/><color theme="1"/><name val="Calibri"/><family val="2"/><charset val="204"/><scheme val="minor"/></font><font><b/><sz val="14"/><color theme="1"/><name val="Calibri"/><family val="2"/><charset val="204"/><scheme val="minor"/></font><font><b/><sz val="11"/><color theme="1"/><name val="Calibri"/><family val="2"/><charset val="204"/><scheme val="minor"/></font></fonts><fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills><borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders><cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs><cellXfs count="5"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/><xf numFmtId="0" fontId="1" fillId="0" borderId="0" xfId="0" applyFont="1"/><xf numFmtId="0" fontId="2" fillId="0" borderId="0" xfId="0" applyFont="1"/><xf numFmtId="2" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/><xf numFmtId="1" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/></cellXfs><cellStyles count="1"><cellStyle name="Обычный" xfId="0" builtinId="0"/></cellStyles><dxfs count="0"/><tableStyles count="0" defaultTableStyle="TableStyleMedium2" defaultPivotStyle="PivotStyleLight16"/></styleSheet>"""

XLSX_CORE = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/" xmlns:dcmitype="http://purl.org/dc/dcmitype/" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"><dc:creator>bench</dc:creator><dcterms:created xsi:type="dcterms:W3CDTF">2024-01-15T09:00:00Z</dcterms:created><dcterms:modified xsi:type="dcterms:W3CDTF">2024-01-15T09:00:00Z</dcterms:modified></cp:coreProperties>"""

XLSX_APP = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties" xmlns:vt="http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes"><Application>Microsoft Excel</Application><DocSecurity>0</DocSecurity><ScaleCrop>false</ScaleCrop><HeadingPairs><vt:vector size="2" baseType="variant"><vt:variant><vt:lpstr>Листы</vt:lpstr></vt:variant><vt:variant><vt:i4>1</vt:i4></vt:variant></vt:vector></HeadingPairs><TitlesOfParts><vt:vector size="1" baseType="lpstr"><vt:lpstr>Sheet1</vt:lpstr></vt:vector></TitlesOfParts><AppVersion>16.0300</AppVersion></Properties>"""

SHEET_HEAD = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" mc:Ignorable="x14ac" xmlns:x14ac="http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac"><dimension ref="A1:F%d"/><sheetViews><sheetView tabSelected="1" workbookViewId="0"/></sheetViews><sheetFormatPr defaultRowHeight="15" x14ac:dyDescent="0.25"/><cols>%s</cols><sheetData>"""

SHEET_TAIL = """</sheetData><pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/></worksheet>"""

XLSX_ROW_STYLE = {"heading": 2, "main": 1, "sub": 2, "data": 0}
XLSX_NUMBER_STYLE = [0, 0, 0, 3, 4, 0]


def shared_string_xml(text):
    # Excel marks a string with outer blanks so that they survive.
    if text != text.strip():
        return '<si><t xml:space="preserve">%s</t></si>' % escape(text)
    return "<si><t>%s</t></si>" % escape(text)


def member(name):
    """A deflated zip entry stamped now; a streamed entry would otherwise carry 1980."""
    info = zipfile.ZipInfo(name, time.localtime()[:6])
    info.compress_type = zipfile.ZIP_DEFLATED
    return info


def inline_string_xml(text):
    space = ' xml:space="preserve"' if text != text.strip() else ""
    return "<is><t%s>%s</t></is>" % (space, escape(text))


def write_xlsx(path, rows, inline=False):
    started = time.time()
    strings = []  # XML of each unique string, in order of first use
    string_ids = {}  # only the repeated ones are looked up; names and articles are unique
    references = 0

    def string_id(text, repeated):
        nonlocal references
        references += 1
        if repeated:
            found = string_ids.get(text)
            if found is not None:
                return found
            string_ids[text] = len(strings)
        strings.append(shared_string_xml(text))
        return len(strings) - 1

    cols = "".join('<col min="%d" max="%d" width="%s" customWidth="1"/>' % (c + 1, c + 1, w)
                   for c, w in enumerate(WIDTHS))
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        archive.writestr("[Content_Types].xml", XLSX_CONTENT_TYPES)
        archive.writestr("_rels/.rels", XLSX_ROOT_RELS)
        archive.writestr("xl/workbook.xml", XLSX_WORKBOOK)
        archive.writestr("xl/_rels/workbook.xml.rels", XLSX_WORKBOOK_RELS)
        with archive.open(member("xl/worksheets/sheet1.xml"), "w") as part:
            part.write((SHEET_HEAD % (rows, cols)).encode())
            chunk = []
            for index in range(1, rows + 1):
                kind = row_kind(index)
                style = XLSX_ROW_STYLE[kind]
                height = ' ht="18.75"' if kind == "main" else ""
                descent = "0.3" if kind == "main" else "0.25"
                cells = []
                for column, value in enumerate(row_values(index)):
                    if value is None:
                        continue
                    ref = "%s%d" % (column_letter(column), index)
                    if isinstance(value, str):
                        repeated = kind == "heading" or column in (2, 5)
                        s = ' s="%d"' % style if style else ""
                        if inline:
                            cells.append('<c r="%s"%s t="inlineStr">%s</c>'
                                         % (ref, s, inline_string_xml(value)))
                        else:
                            cells.append('<c r="%s"%s t="s"><v>%d</v></c>'
                                         % (ref, s, string_id(value, repeated)))
                    else:
                        cells.append('<c r="%s" s="%d"><v>%s</v></c>'
                                     % (ref, XLSX_NUMBER_STYLE[column], format_number(value)))
                chunk.append('<row r="%d" spans="1:6"%s x14ac:dyDescent="%s">%s</row>'
                             % (index, height, descent, "".join(cells)))
                if len(chunk) >= 10000:
                    part.write("".join(chunk).encode())
                    chunk = []
            part.write(("".join(chunk) + SHEET_TAIL).encode())
        archive.writestr("xl/styles.xml", XLSX_STYLES)
        with archive.open(member("xl/sharedStrings.xml"), "w") as part:
            part.write(('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<sst xmlns='
                        '"http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="%d" '
                        'uniqueCount="%d">' % (references, len(strings))).encode())
            for first in range(0, len(strings), 10000):
                part.write("".join(strings[first:first + 10000]).encode())
            part.write(b"</sst>")
        archive.writestr("docProps/core.xml", XLSX_CORE)
        archive.writestr("docProps/app.xml", XLSX_APP)
    report(path, started)


ODS_MANIFEST = """<?xml version="1.0" encoding="UTF-8"?>
<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" manifest:version="1.3"><manifest:file-entry manifest:full-path="/" manifest:version="1.3" manifest:media-type="application/vnd.oasis.opendocument.spreadsheet"/><manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/><manifest:file-entry manifest:full-path="styles.xml" manifest:media-type="text/xml"/><manifest:file-entry manifest:full-path="meta.xml" manifest:media-type="text/xml"/></manifest:manifest>"""

ODS_NS = ('xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
          'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" '
          'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
          'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
          'xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" '
          'xmlns:number="urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0" '
          'xmlns:meta="urn:oasis:names:tc:opendocument:xmlns:meta:1.0" '
          'xmlns:calcext="urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0" '
          'xmlns:loext="urn:org:documentfoundation:names:experimental:office:xmlns:loext:1.0" '
          'office:version="1.3"')

ODS_META = ('<?xml version="1.0" encoding="UTF-8"?>\n<office:document-meta %s><office:meta>'
            '<meta:generator>LibreOffice/7.4.7.2$Linux_X86_64 LibreOffice_project/40$Build-2'
            '</meta:generator></office:meta></office:document-meta>' % ODS_NS)

ODS_STYLES = ('<?xml version="1.0" encoding="UTF-8"?>\n<office:document-styles %s>'
              '<office:font-face-decls/><office:styles>'
              '<style:default-style style:family="table-cell"><style:paragraph-properties '
              'style:tab-stop-distance="0.5in"/><style:text-properties style:font-name="DejaVu '
              'Sans" fo:font-size="10pt" fo:language="en" fo:country="US"/></style:default-style>'
              '<style:style style:name="Default" style:family="table-cell"><style:table-cell-'
              'properties style:rotation-align="none" style:vertical-align="bottom"/>'
              '<style:text-properties style:font-name="Calibri" fo:font-family="Calibri" '
              'style:font-family-generic="swiss" fo:font-size="11pt" style:font-size-asian="11pt" '
              'style:font-name-complex="Calibri" style:font-family-complex="Calibri" '
              'style:font-family-generic-complex="swiss" style:font-size-complex="11pt"/>'
              '</style:style></office:styles><office:automatic-styles/><office:master-styles/>'
              '</office:document-styles>' % ODS_NS)

# Column widths in inches as LibreOffice turns the xlsx widths into them on this machine.
ODS_WIDTHS = ["4.4445in", "1.4307in", "0.889in", "1.2362in", "1.0417in", "2.9862in"]


def ods_font_style(name, size):
    return ('<style:style style:name="%s" style:family="table-cell" style:parent-style-name='
            '"Default"><style:table-cell-properties style:rotation-align="none"/>'
            '<style:text-properties style:use-window-font-color="true" style:text-outline="false" '
            'style:text-line-through-style="none" style:text-line-through-type="none" '
            'style:font-name="Calibri" fo:font-size="%dpt" fo:font-style="normal" '
            'fo:text-shadow="none" style:text-underline-style="none" fo:font-weight="bold" '
            'style:font-size-asian="%dpt" style:font-style-asian="normal" '
            'style:font-weight-asian="bold" style:font-name-complex="Calibri" '
            'style:font-size-complex="%dpt" style:font-style-complex="normal" '
            'style:font-weight-complex="bold"/></style:style>' % (name, size, size, size))


# Named in order of first use, as LibreOffice does: ce1 the headings and subsections (bold
# 11 pt), ce2 the main titles (bold 14 pt), ce3 prices, ce4 stock counts.
ODS_AUTOMATIC_STYLES = (
    "".join('<style:style style:name="co%d" style:family="table-column"><style:table-column-'
            'properties fo:break-before="auto" style:column-width="%s"/></style:style>'
            % (c + 1, w) for c, w in enumerate(ODS_WIDTHS)) +
    '<style:style style:name="co7" style:family="table-column"><style:table-column-properties '
    'fo:break-before="auto" style:column-width="0.8299in"/></style:style>'
    '<style:style style:name="ro1" style:family="table-row"><style:table-row-properties '
    'style:row-height="0.2083in" fo:break-before="auto" style:use-optimal-row-height="true"/>'
    '</style:style>'
    '<style:style style:name="ro2" style:family="table-row"><style:table-row-properties '
    'style:row-height="0.2602in" fo:break-before="auto" style:use-optimal-row-height="true"/>'
    '</style:style>'
    '<style:style style:name="ta1" style:family="table" style:master-page-name="Default">'
    '<style:table-properties table:display="true" style:writing-mode="lr-tb"/></style:style>'
    '<number:number-style style:name="N1"><number:number number:decimal-places="0" '
    'number:min-decimal-places="0" number:min-integer-digits="1"/></number:number-style>'
    '<number:number-style style:name="N2"><number:number number:decimal-places="2" '
    'number:min-decimal-places="2" number:min-integer-digits="1"/></number:number-style>' +
    ods_font_style("ce1", 11) + ods_font_style("ce2", 14) +
    '<style:style style:name="ce3" style:family="table-cell" style:parent-style-name="Default" '
    'style:data-style-name="N2"><style:table-cell-properties style:rotation-align="none"/>'
    '</style:style>'
    '<style:style style:name="ce4" style:family="table-cell" style:parent-style-name="Default" '
    'style:data-style-name="N1"><style:table-cell-properties style:rotation-align="none"/>'
    '</style:style>')


def ods_text(text):
    """A text:p as LibreOffice writes it: a leading blank and every blank after another blank
    become <text:s/>, so only single inner blanks stay literal."""
    out = []
    position = 0
    while position < len(text):
        if text[position] != " ":
            out.append(escape(text[position]))
            position += 1
            continue
        end = position
        while end < len(text) and text[end] == " ":
            end += 1
        count = end - position
        literal = 0 if position == 0 else 1
        out.append(" " * literal)
        if count > literal:
            out.append(spaces_xml(count - literal))
        position = end
    return "<text:p>%s</text:p>" % "".join(out)


def spaces_xml(count):
    return "<text:s/>" if count == 1 else '<text:s text:c="%d"/>' % count


def ods_cell(value, style):
    attribute = ' table:style-name="%s"' % style if style else ""
    if isinstance(value, str):
        return ('<table:table-cell%s office:value-type="string" calcext:value-type="string">%s'
                "</table:table-cell>" % (attribute, ods_text(value)))
    shown = "%.2f" % value if isinstance(value, float) else str(value)
    return ('<table:table-cell%s office:value-type="float" office:value="%s" '
            'calcext:value-type="float"><text:p>%s</text:p></table:table-cell>'
            % (attribute, ods_number(value), shown))


def ods_number(value):
    text = repr(value) if isinstance(value, float) else str(value)
    return text[:-2] if text.endswith(".0") else text


ODS_COLUMN_STYLE = {"heading": ["ce1"] * COLUMNS, "main": ["ce2"] + [None] * 5,
                    "sub": ["ce1"] + [None] * 5, "data": [None, None, None, "ce3", "ce4", None]}
ODS_SHEET_COLUMNS = 16384


def write_ods(path, rows):
    started = time.time()
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        # The mimetype comes first and is stored, so that the format can be told from its bytes.
        archive.writestr(zipfile.ZipInfo("mimetype"),
                         "application/vnd.oasis.opendocument.spreadsheet", zipfile.ZIP_STORED)
        archive.writestr("meta.xml", ODS_META)
        archive.writestr("styles.xml", ODS_STYLES)
        with archive.open(member("content.xml"), "w") as part:
            part.write(('<?xml version="1.0" encoding="UTF-8"?>\n<office:document-content %s>'
                        '<office:scripts/><office:font-face-decls/><office:automatic-styles>%s'
                        '</office:automatic-styles><office:body><office:spreadsheet>'
                        '<table:calculation-settings table:automatic-find-labels="false"/>'
                        '<table:table table:name="Sheet1" table:style-name="ta1">'
                        % (ODS_NS, ODS_AUTOMATIC_STYLES)).encode())
            part.write(("".join('<table:table-column table:style-name="co%d" '
                                'table:default-cell-style-name="Default"/>' % (c + 1)
                                for c in range(COLUMNS)) +
                        '<table:table-column table:style-name="co7" table:number-columns-repeated='
                        '"%d" table:default-cell-style-name="Default"/>'
                        % (ODS_SHEET_COLUMNS - COLUMNS)).encode())
            chunk = []
            for index in range(1, rows + 1):
                kind = row_kind(index)
                values = row_values(index)
                styles = ODS_COLUMN_STYLE[kind]
                used = max(c + 1 for c, v in enumerate(values) if v is not None)
                cells = []
                for column in range(used):
                    if values[column] is None:
                        cells.append("<table:table-cell/>")
                    else:
                        cells.append(ods_cell(values[column], styles[column]))
                # LibreOffice ends every row with one run of empty cells up to the sheet's edge.
                cells.append('<table:table-cell table:number-columns-repeated="%d"/>'
                             % (ODS_SHEET_COLUMNS - used))
                row_style = "ro2" if kind == "main" else "ro1"
                chunk.append('<table:table-row table:style-name="%s">%s</table:table-row>'
                             % (row_style, "".join(cells)))
                if len(chunk) >= 10000:
                    part.write("".join(chunk).encode())
                    chunk = []
            empty_row = ('<table:table-row table:style-name="ro1"%s><table:table-cell '
                         'table:number-columns-repeated="%d"/></table:table-row>')
            chunk.append(empty_row % (' table:number-rows-repeated="%d"' % (1048575 - rows),
                                      ODS_SHEET_COLUMNS))
            chunk.append(empty_row % ("", ODS_SHEET_COLUMNS))
            part.write(("".join(chunk) + "</table:table><table:named-expressions/>"
                        "</office:spreadsheet></office:body></office:document-content>").encode())
        archive.writestr("META-INF/manifest.xml", ODS_MANIFEST)
    report(path, started)


def write_xls_xlwt(path, rows):
    import xlwt  # python3-xlwt; imported here so that the other formats do without it

    started = time.time()
    book = xlwt.Workbook(encoding="utf-8")
    sheet = book.add_sheet("Sheet1")
    main = xlwt.easyxf("font: bold on, height 280")
    sub = xlwt.easyxf("font: bold on, height 220")
    plain = xlwt.easyxf("font: height 220")
    price = xlwt.easyxf("font: height 220", num_format_str="0.00")
    for column, width in enumerate(WIDTHS):
        sheet.col(column).width = int(width * 256)
    for index in range(1, rows + 1):
        kind = row_kind(index)
        for column, value in enumerate(row_values(index)):
            if value is None:
                continue
            if kind == "main":
                style = main
            elif kind in ("sub", "heading"):
                style = sub
            else:
                style = price if column == 3 else plain
            sheet.write(index - 1, column, value, style)
        if index % 20000 == 0:
            sheet.flush_row_data()
    book.save(path)
    report(path, started)


def convert_with_soffice(source, target_format, outdir):
    """Converts `source` with LibreOffice headless into outdir; returns the new file's path."""
    soffice = shutil.which("soffice")
    if not soffice:
        sys.exit("soffice is not installed (libreoffice-calc)")
    profile = tempfile.mkdtemp(prefix="lo-bench-")
    try:
        subprocess.run([soffice, "-env:UserInstallation=file://" + profile, "--headless",
                        "--convert-to", target_format, "--outdir", outdir, source],
                       check=True, stdout=subprocess.DEVNULL)
    finally:
        shutil.rmtree(profile, ignore_errors=True)
    return os.path.join(outdir, os.path.splitext(os.path.basename(source))[0] + "."
                        + target_format)


def report(path, started):
    size = os.path.getsize(path)
    print("%-40s %8.1f MB  %6.1f s" % (path, size / 1e6, time.time() - started), flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("outdir")
    parser.add_argument("--rows", type=int, action="append",
                        help="sheet rows of an xlsx/ods pair (default: 100000 and 1000000)")
    parser.add_argument("--formats", default="xlsx,ods,xls",
                        help="comma-separated subset of xlsx,ods,xls,xlsx-inline "
                        "(default: xlsx,ods,xls)")
    parser.add_argument("--soffice", action="store_true",
                        help="make .ods and .xls by LibreOffice conversions of the .xlsx")
    args = parser.parse_args()
    formats = set(args.formats.split(","))
    os.makedirs(args.outdir, exist_ok=True)
    for rows in args.rows or [100000, 1000000]:
        base = os.path.join(args.outdir, "price-%d" % rows)
        if "xlsx" in formats or (args.soffice and "ods" in formats):
            write_xlsx(base + ".xlsx", rows)
        if "xlsx-inline" in formats:
            write_xlsx(os.path.join(args.outdir, "price-inline-%d.xlsx" % rows), rows, inline=True)
        if "ods" in formats:
            if args.soffice:
                started = time.time()
                report(convert_with_soffice(base + ".xlsx", "ods", args.outdir), started)
            else:
                write_ods(base + ".ods", rows)
    if "xls" in formats:
        base = os.path.join(args.outdir, "price-%d" % XLS_ROWS)
        if args.soffice:
            write_xlsx(base + ".xlsx", XLS_ROWS)
            started = time.time()
            report(convert_with_soffice(base + ".xlsx", "xls", args.outdir), started)
        else:
            write_xls_xlwt(base + ".xls", XLS_ROWS)


if __name__ == "__main__":
    main()
