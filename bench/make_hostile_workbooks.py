#!/usr/bin/python3
"""Writes workbooks shaped to make a reader hold too much, for measuring its peak memory.

Each stays within the zip limits the readers enforce (4 GiB a part, at most 400 times its
compressed size). Measure one with `reader-bench --load FILE` (rss_peak) or `/usr/bin/time -v`.

    make_hostile_workbooks.py OUTDIR [--only NAME ...]
"""

import argparse
import os
import random
import zipfile

GIB = 1 << 30
CHUNK = 1 << 20

ODS_HEAD = ('<?xml version="1.0" encoding="UTF-8"?><office:document-content '
            'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
            'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
            'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0">'
            '<office:body><office:spreadsheet><table:table table:name="Sheet1">')
ODS_TAIL = '</table:table></office:spreadsheet></office:body></office:document-content>'


def noisy_letters(total):
    """`total` letters, mostly 'a' with a random one now and then, so that deflate packs them
    about a hundred to one: tight enough to be small, loose enough to pass the ratio check."""
    rng = random.Random(1)
    left = total
    while left:
        size = min(CHUNK, left)
        block = bytearray(b'a' * size)
        for at in range(0, size, 300):
            block[at] = rng.choice(b'bcdefghijklmnopqrstuvwxyz')
        yield bytes(block)
        left -= size


def write_zip(path, parts):
    """parts: (name, iterable of bytes, deflated?) in order."""
    with zipfile.ZipFile(path, 'w') as archive:
        for name, pieces, deflated in parts:
            info = zipfile.ZipInfo(name, date_time=(2024, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED if deflated else zipfile.ZIP_STORED
            with archive.open(info, 'w', force_zip64=True) as out:
                for piece in pieces:
                    out.write(piece if isinstance(piece, bytes) else piece.encode())


def ods(path, table):
    write_zip(path, [('mimetype', ['application/vnd.oasis.opendocument.spreadsheet'], False),
                     ('content.xml', [ODS_HEAD, *table, ODS_TAIL], True)])


def ods_long_cell(path):
    """One cell of 2^30 characters in row 2, under a normal heading."""
    ods(path, ['<table:table-row><table:table-cell><text:p>Name</text:p></table:table-cell>'
               '</table:table-row><table:table-row><table:table-cell><text:p>',
               *noisy_letters(GIB), '</text:p></table:table-cell></table:table-row>'])


def ods_spaces(path):
    """One cell of 65 million spaces, written as <text:s text:c="1000000000"/>."""
    ods(path, ['<table:table-row><table:table-cell><text:p>',
               '<text:s text:c="1000000000"/>' * 1000,
               '</text:p></table:table-cell></table:table-row>'])


def ods_repeats(path):
    """A value repeated across the whole width, and that row repeated a thousand times."""
    ods(path, ['<table:table-row table:number-rows-repeated="999">'
               '<table:table-cell table:number-columns-repeated="16384" office:value-type="float"'
               ' office:value="1"><text:p>1</text:p></table:table-cell></table:table-row>'])


def xlsx(path, sheet_data, strings, strings_deflated=True):
    types = ('<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/'
             'content-types"><Default Extension="xml" ContentType="application/xml"/>'
             '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-'
             'officedocument.spreadsheetml.sheet.main+xml"/></Types>')
    rels = ('<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/'
            '2006/relationships"><Relationship Id="r1" Type="http://schemas.openxmlformats.org/'
            'officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>'
            '</Relationships>')
    book = ('<?xml version="1.0"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/'
            '2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">'
            '<sheets><sheet name="Sheet1" sheetId="1" r:id="r1"/></sheets></workbook>')
    book_rels = ('<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/'
                 'package/2006/relationships"><Relationship Id="r1" Type="http://schemas.'
                 'openxmlformats.org/officeDocument/2006/relationships/worksheet" '
                 'Target="worksheets/sheet1.xml"/><Relationship Id="r2" Type="http://schemas.'
                 'openxmlformats.org/officeDocument/2006/relationships/sharedStrings" '
                 'Target="sharedStrings.xml"/></Relationships>')
    sheet = ['<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/'
             'spreadsheetml/2006/main"><sheetData>', *sheet_data, '</sheetData></worksheet>']
    sst = ['<?xml version="1.0"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/'
           '2006/main">', *strings, '</sst>']
    write_zip(path, [('[Content_Types].xml', [types], True), ('_rels/.rels', [rels], True),
                     ('xl/workbook.xml', [book], True),
                     ('xl/_rels/workbook.xml.rels', [book_rels], True),
                     ('xl/worksheets/sheet1.xml', sheet, True),
                     ('xl/sharedStrings.xml', sst, strings_deflated)])


def repeated(text, times, per_piece=100000):
    piece = text * per_piece
    for _ in range(times // per_piece):
        yield piece
    yield text * (times % per_piece)


def xlsx_empty_strings(path):
    """50 million empty shared strings, one of them used. Stored: deflated, their sameness would
    pass the ratio check."""
    xlsx(path, ['<row r="1"><c r="A1" t="s"><v>0</v></c></row>'],
         repeated('<si/>', 50_000_000), strings_deflated=False)


def xlsx_rich_strings(path):
    """50 million rich shared strings of one letter, one of them used. Stored, as above."""
    xlsx(path, ['<row r="1"><c r="A1" t="s"><v>0</v></c></row>'],
         repeated('<si><r><t>a</t></r></si>', 50_000_000), strings_deflated=False)


def xlsx_long_inline(path):
    """An inline string of 2^30 characters."""
    xlsx(path, ['<row r="1"><c r="A1" t="inlineStr"><is><t>', *noisy_letters(GIB),
                '</t></is></c></row>'], [])


def xlsx_long_shared(path):
    """A shared string of 2^30 characters, used by one cell."""
    xlsx(path, ['<row r="1"><c r="A1" t="s"><v>0</v></c></row>'],
         ['<si><t>', *noisy_letters(GIB), '</t></si>'])


SHAPES = {
    'ods-long-cell.ods': ods_long_cell,
    'ods-spaces.ods': ods_spaces,
    'ods-repeats.ods': ods_repeats,
    'xlsx-empty-strings.xlsx': xlsx_empty_strings,
    'xlsx-rich-strings.xlsx': xlsx_rich_strings,
    'xlsx-long-inline.xlsx': xlsx_long_inline,
    'xlsx-long-shared.xlsx': xlsx_long_shared,
}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('outdir')
    parser.add_argument('--only', nargs='*', choices=sorted(SHAPES))
    args = parser.parse_args()
    os.makedirs(args.outdir, exist_ok=True)
    for name in args.only or SHAPES:
        path = os.path.join(args.outdir, name)
        SHAPES[name](path)
        print(f'{path}: {os.path.getsize(path) / 1e6:.1f} MB')


if __name__ == '__main__':
    main()
