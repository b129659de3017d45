#!/usr/bin/python3
"""Writes the .xls test files under tests/data/xls.

Needs python3-xlwt and LibreOffice (libreoffice-calc). Run from anywhere:
    /usr/bin/python3 tests/fixtures-gen/make_xls_fixtures.py
The damaged files are made from good ones by patching bytes in place, so the container stays
valid and only the BIFF records are wrong.
"""
import datetime
import os
import shutil
import struct
import subprocess
import tempfile

import xlwt

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "data", "xls")


def style(bold=False, height_pt=10, num_format=None):
    s = xlwt.XFStyle()
    s.font = xlwt.Font()
    s.font.name = "Arial"
    s.font.bold = bold
    s.font.height = int(height_pt * 20)
    if num_format:
        s.num_format_str = num_format
    return s


def make_values(path, dates_1904=False):
    book = xlwt.Workbook(encoding="utf-8")
    book.dates_1904 = dates_1904
    sheet = book.add_sheet("Прайс", cell_overwrite_ok=True)
    date = style(num_format="DD.MM.YYYY")
    date_time = style(num_format="DD.MM.YYYY HH:MM:SS")
    rows = [
        "Стол письменный",
        "Цена ₽ и €",
        1234.5,
        1500,
        1 / 3,
        1.5e20,
        0.00001,
        -42,
        (datetime.date(2024, 3, 1), date),
        (datetime.datetime(2024, 3, 1, 10, 20, 30), date_time),
        True,
        False,
        "  пробелы  ",
    ]
    for i, value in enumerate(rows):
        if isinstance(value, tuple):
            sheet.write(i, 0, value[0], value[1])
        else:
            sheet.write(i, 0, value)
    sheet.write(0, 1, 12345678)  # RK integer
    sheet.write(0, 2, 19.99)     # RK times 100
    # A merged area whose other cells still hold values: only the top-left one shows.
    sheet.merge(20, 21, 0, 1)
    sheet.write(20, 0, "Объединено")
    sheet.write(20, 1, "скрыто")
    sheet.write(21, 0, "скрыто")
    sheet.write(65535, 255, "край")
    other = book.add_sheet("Second")
    other.write(0, 0, "second sheet")
    book.save(path)


def make_fonts(path):
    book = xlwt.Workbook(encoding="utf-8")
    sheet = book.add_sheet("Fonts")
    sheet.write(0, 0, "Раздел", style(bold=True, height_pt=14))
    sheet.write(1, 0, "Подраздел", style(bold=True, height_pt=12))
    sheet.write(2, 0, "Товар", style(height_pt=10))
    sheet.write(3, 0, None, style(bold=True, height_pt=16))  # a formatted blank cell
    sheet.row(5).set_style(style(bold=True, height_pt=9))    # a formatted empty row
    sheet.col(3).set_style(style(height_pt=18))               # a formatted empty column
    bold = xlwt.Font()
    bold.bold = True
    bold.height = 14 * 20
    plain = xlwt.Font()
    plain.height = 8 * 20
    bold_small = xlwt.Font()
    bold_small.bold = True
    bold_small.height = 8 * 20
    # Runs: mixed bold and plain, so not bold; all runs bold, size of the first run.
    sheet.write_rich_text(6, 0, [("Жирный ", bold), ("и нет", plain)], style(height_pt=10))
    sheet.write_rich_text(7, 0, [("Весь ", bold), ("жирный", bold_small)], style(height_pt=10))
    # Widths in 1/256 of a character with padding; a hidden column has width 0.
    sheet.col(0).width = int(30.7109375 * 256)
    sheet.col(1).width = int(12.71 * 256)
    sheet.col(2).width = int(40 * 256)
    sheet.col(2).hidden = True
    book.save(path)


def soffice_convert(source, target_format, out_dir):
    profile = tempfile.mkdtemp(prefix="lo-xls-")
    try:
        subprocess.run(
            ["soffice", "-env:UserInstallation=file://" + profile, "--headless",
             "--convert-to", target_format, "--outdir", out_dir, source],
            check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    finally:
        shutil.rmtree(profile, ignore_errors=True)


FODS = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 xmlns:number="urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0"
 xmlns:of="urn:oasis:names:tc:opendocument:xmlns:of:1.2"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
 <office:automatic-styles>
  <style:style style:name="co1" style:family="table-column">
   <style:table-column-properties style:column-width="2in"/>
  </style:style>
  <style:style style:name="co2" style:family="table-column">
   <style:table-column-properties style:column-width="1in"/>
  </style:style>
  <number:date-style style:name="N1">
   <number:day number:style="long"/><number:text>.</number:text>
   <number:month number:style="long"/><number:text>.</number:text>
   <number:year number:style="long"/>
  </number:date-style>
  <style:style style:name="ce1" style:family="table-cell">
   <style:text-properties fo:font-weight="bold" fo:font-size="14pt"/>
  </style:style>
  <style:style style:name="ce2" style:family="table-cell" style:data-style-name="N1"/>
  <style:style style:name="T1" style:family="text">
   <style:text-properties fo:font-weight="bold"/>
  </style:style>
 </office:automatic-styles>
 <office:body><office:spreadsheet>
  <table:table table:name="Формулы">
   <table:table-column table:style-name="co1"/>
   <table:table-column table:style-name="co2"/>
   <table:table-column table:style-name="co2" table:visibility="collapse"/>
   <table:table-row><table:table-cell table:style-name="ce1" office:value-type="string"><text:p>Заголовок</text:p></table:table-cell></table:table-row>
   <table:table-row><table:table-cell table:formula="of:=2*3" office:value-type="float" office:value="6"/></table:table-row>
   <table:table-row><table:table-cell table:formula="of:=1/0"/></table:table-row>
   <table:table-row><table:table-cell table:formula="of:=NA()"/></table:table-row>
   <table:table-row><table:table-cell table:formula="of:=&quot;ab&quot;&amp;&quot;вг&quot;" /></table:table-row>
   <table:table-row><table:table-cell table:formula="of:=1&gt;0" office:value-type="boolean" office:boolean-value="true"/></table:table-row>
   <table:table-row><table:table-cell table:style-name="ce2" table:formula="of:=DATE(2024;3;1)" office:value-type="date" office:date-value="2024-03-01"/></table:table-row>
   <table:table-row><table:table-cell office:value-type="string"><text:p><text:span text:style-name="T1">Жирный</text:span> текст</text:p></table:table-cell></table:table-row>
   <table:table-row><table:table-cell office:value-type="float" office:value="0.1"/></table:table-row>
  </table:table>
 </office:spreadsheet></office:body>
</office:document>
"""


def make_libreoffice(path):
    work = tempfile.mkdtemp(prefix="xls-fixtures-")
    try:
        source = os.path.join(work, "libreoffice.fods")
        with open(source, "w", encoding="utf-8") as f:
            f.write(FODS)
        soffice_convert(source, "xls", work)
        shutil.copy(os.path.join(work, "libreoffice.xls"), path)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def records(data, start):
    """Yields (offset, id, length) of the BIFF records found from `start` on."""
    pos = start
    while pos + 4 <= len(data):
        rid, length = struct.unpack_from("<HH", data, pos)
        yield pos, rid, length
        pos += 4 + length


def globals_start(data):
    start = data.find(b"\x09\x08\x10\x00\x00\x06\x05\x00")
    assert start >= 0, "no BIFF8 globals BOF"
    return start


def find_record(data, rid, nth=0):
    """Offset of the nth record with id `rid`, walking from the Workbook stream's first BOF."""
    seen = 0
    for pos, found, _ in records(data, globals_start(data)):
        if found == rid:
            if seen == nth:
                return pos
            seen += 1
    raise AssertionError("record %04x not found" % rid)


def patched(source, target, patch):
    data = bytearray(open(source, "rb").read())
    patch(data)
    open(target, "wb").write(bytes(data))


def main():
    os.makedirs(OUT, exist_ok=True)
    values = os.path.join(OUT, "values.xls")
    make_values(values)
    make_values(os.path.join(OUT, "dates1904.xls"), dates_1904=True)
    make_fonts(os.path.join(OUT, "fonts.xls"))
    make_libreoffice(os.path.join(OUT, "libreoffice.xls"))

    def encrypt(data):
        # WRITEACCESS becomes FILEPASS of the same length: what counts is the record's presence.
        pos = find_record(data, 0x005C)
        struct.pack_into("<H", data, pos, 0x002F)

    def chart(data):
        # The second BOUNDSHEET says chart sheet, and so does its substream's BOF.
        pos = find_record(data, 0x0085, 1)
        data[pos + 4 + 5] = 2
        # These small streams lie in the file in one piece, so a stream offset maps directly.
        bof = globals_start(data) + struct.unpack_from("<I", data, pos + 4)[0]
        assert data[bof:bof + 8] == b"\x09\x08\x10\x00\x00\x06\x10\x00"
        struct.pack_into("<H", data, bof + 6, 0x0020)

    def bad_sst_index(data):
        pos = find_record(data, 0x00FD)
        struct.pack_into("<I", data, pos + 4 + 6, 0x00FFFFFF)

    def bad_length(data):
        # A NUMBER record that claims to run far past the end of the stream.
        pos = find_record(data, 0x0203)
        struct.pack_into("<H", data, pos + 2, 0xFFF0)

    def bad_xf(data):
        pos = find_record(data, 0x00FD)
        struct.pack_into("<H", data, pos + 4 + 4, 0x7FFF)

    patched(values, os.path.join(OUT, "encrypted.xls"), encrypt)
    patched(values, os.path.join(OUT, "chart-sheet.xls"), chart)
    patched(values, os.path.join(OUT, "corrupt-sst-index.xls"), bad_sst_index)
    patched(values, os.path.join(OUT, "corrupt-record-length.xls"), bad_length)
    patched(values, os.path.join(OUT, "corrupt-xf-index.xls"), bad_xf)
    # The same book as .xlsx and .ods under an .xls name: the content decides the reader.
    work = tempfile.mkdtemp(prefix="xls-fixtures-")
    try:
        for fmt in ("xlsx", "ods"):
            soffice_convert(values, fmt, work)
            shutil.copy(os.path.join(work, "values." + fmt), os.path.join(OUT, fmt + "-named.xls"))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    data = open(values, "rb").read()
    open(os.path.join(OUT, "truncated.xls"), "wb").write(data[: len(data) // 3])
    with open(os.path.join(OUT, "text-named.xls"), "w", encoding="utf-8") as f:
        f.write("Это текст, а не книга.\n")


if __name__ == "__main__":
    main()
