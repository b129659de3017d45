#!/usr/bin/python3
"""Writes one price list in every format the programs read, for the cross-format test.

openpyxl writes price.xlsx (inline strings, absolute part paths, a formula without a cached
value left out on purpose: every cell holds a plain value); LibreOffice converts it to
price-libreoffice.xlsx (shared strings), price.xlsm, price.ods and price.xls. The informative
columns share one width, so that their shares of the table agree although .ods stores widths in
inches and the others in characters.

    make_crossformat_fixtures.py [REPO]     # writes REPO/tests/data/crossformat
"""

import datetime
import os
import shutil
import sys
import tempfile

import openpyxl
from openpyxl.styles import Font

from common import soffice

REPO = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                       os.path.join(os.path.dirname(__file__), "..", ".."))
OUT = os.path.join(REPO, "tests", "data", "crossformat")

MAIN = Font(name="Arial", size=14, bold=True)
SUB = Font(name="Arial", size=12, bold=True)
PLAIN = Font(name="Arial", size=10, bold=False)
HEAD = Font(name="Arial", size=10, bold=True)

ROWS = [
    # kind, texts of columns A..D
    ("head", ["Наименование", "Цена, руб.", "Поступление", "Склад"]),
    ("main", ["Электроинструмент"]),
    ("sub", ["Дрели"]),
    ("data", ["Дрель ударная", 1500, datetime.date(2024, 3, 1), "Москва"]),
    ("data", ["Дрель-шуруповёрт  ", 2499.9, datetime.datetime(2024, 3, 2, 10, 30), "Тверь"]),
    ("sub", ["Перфораторы"]),
    ("data", ["Перфоратор «Тайга»", 7300, datetime.date(2023, 12, 31), ""]),
    ("data", ["Перфоратор & насадки <SDS>", 0.5, None, "₽ под заказ"]),
    ("main", ["Ручной инструмент"]),
    ("data", ["Молоток", -12.75, datetime.date(1999, 1, 1), "Казань"]),
    ("data", ["Набор ключей 8–19 мм", 1e15, None, "Омск"]),
    ("data", ["Отвёртка", 0.1, None, "  "]),
]


def make_source(path):
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Прайс"
    for r, (kind, values) in enumerate(ROWS, 1):
        for c, value in enumerate(values, 1):
            cell = ws.cell(row=r, column=c, value=value)
            cell.font = {"head": HEAD, "main": MAIN, "sub": SUB, "data": PLAIN}[kind]
            if isinstance(value, datetime.datetime):
                cell.number_format = "DD.MM.YYYY HH:MM"
            elif isinstance(value, datetime.date):
                cell.number_format = "DD.MM.YYYY"
        if kind == "main":
            ws.merge_cells(start_row=r, start_column=1, end_row=r, end_column=4)
    for letter in "ABC":
        ws.column_dimensions[letter].width = 20.7109375
    ws.column_dimensions["D"].hidden = True
    wb.create_sheet("Пусто")
    wb.save(path)


def main():
    os.makedirs(OUT, exist_ok=True)
    source = os.path.join(OUT, "price.xlsx")
    make_source(source)
    work = tempfile.mkdtemp(prefix="crossfix-")
    try:
        for fmt, name in (("ods", "price.ods"), ("xls", "price.xls"),
                          ("xlsm:Calc MS Excel 2007 VBA XML", "price.xlsm")):
            soffice(source, fmt, work)
            shutil.copy(os.path.join(work, name), os.path.join(OUT, name))
        # LibreOffice's own .xlsx, with shared strings, made from its .ods.
        os.rename(os.path.join(work, "price.ods"), os.path.join(work, "lo.ods"))
        soffice(os.path.join(work, "lo.ods"), "xlsx", work)
        shutil.copy(os.path.join(work, "lo.xlsx"), os.path.join(OUT, "price-libreoffice.xlsx"))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
