#!/usr/bin/python3
"""Writes PriceList.xlsx, the sample price list of the examples folder.

The sheet "Прайс" carries its structure only in its formatting, as a price list for
the converter must: a heading row, then main sections whose titles are bold 14 pt,
subsections whose titles are bold 11 pt, and plain item rows; the first empty row
ends the list. The content is fixed (a seeded generator), so the file is the same
on every run apart from the time stamps that the xlsx writer stores.

Usage: /usr/bin/python3 examples/make_sample.py [OUTPUT.xlsx]
"""

import random
import sys
from pathlib import Path

from openpyxl import Workbook
from openpyxl.styles import Alignment, Font

CATALOGUE = {
    "Офисная мебель": {
        "Столы письменные": ("СТ", "шт.", 6500, 32000, [
            "Стол письменный «Лидер» {w}×700 мм, дуб сонома",
            "Стол компьютерный «Комфорт» {w}×600 мм, белый",
            "Стол угловой «Эргономик» {w}×1200 мм, венге",
            "Стол руководителя «Статус» {w}×900 мм, орех",
        ]),
        "Кресла и стулья": ("КР", "шт.", 2900, 27000, [
            "Кресло офисное «Бюрократ» сетка, цвет {c}",
            "Стул посетителя «Изо» ткань, цвет {c}",
            "Кресло руководителя «Консул» экокожа, цвет {c}",
        ]),
        "Шкафы и стеллажи": ("ШК", "шт.", 4800, 41000, [
            "Шкаф для документов «Архив» высота {h} мм",
            "Стеллаж открытый «Модуль» высота {h} мм",
            "Шкаф гардероб «Офис» высота {h} мм",
        ]),
        "Тумбы": ("ТБ", "шт.", 3200, 12500, [
            "Тумба подкатная «Мобил» {n} ящика",
            "Тумба приставная «Стандарт» {n} ящика",
        ]),
    },
    "Компьютерная техника": {
        "Ноутбуки": ("НБ", "шт.", 38990, 189990, [
            "Ноутбук 15,6\" Intel Core i{i}, {r} ГБ ОЗУ, SSD {s} ГБ",
            "Ноутбук 14\" AMD Ryzen {i}, {r} ГБ ОЗУ, SSD {s} ГБ",
        ]),
        "Мониторы": ("МН", "шт.", 9990, 64990, [
            "Монитор {d}\" IPS Full HD, HDMI",
            "Монитор {d}\" VA 2560×1440, DisplayPort",
        ]),
        "Принтеры и МФУ": ("ПР", "шт.", 11490, 89990, [
            "Принтер лазерный ч/б A4, {p} стр/мин",
            "МФУ лазерное цветное A4, {p} стр/мин, Wi-Fi",
        ]),
        "Комплектующие": ("КМ", "шт.", 490, 24990, [
            "Клавиатура проводная, USB, серия {k}",
            "Мышь беспроводная, серия {k}",
            "Накопитель SSD {s} ГБ, SATA",
        ]),
    },
    "Канцелярские товары": {
        "Бумага": ("БМ", "пачка", 289, 990, [
            "Бумага офисная A4, {g} г/м², 500 листов",
            "Бумага цветная A4, {g} г/м², 250 листов",
        ]),
        "Ручки и карандаши": ("РК", "уп.", 95, 1450, [
            "Ручка шариковая синяя, {q} шт. в упаковке",
            "Карандаш чернографитный HB, {q} шт. в упаковке",
            "Маркер текстовыделитель, {q} шт. в упаковке",
        ]),
        "Папки и файлы": ("ПФ", "уп.", 120, 2100, [
            "Папка-регистратор 75 мм, {q} шт.",
            "Файлы-вкладыши A4, 40 мкм, {q} шт.",
            "Папка-уголок прозрачная, {q} шт.",
        ]),
        "Мелочи для офиса": ("МО", "шт.", 35, 1890, [
            "Степлер №24/6 на {q} листов",
            "Скрепки 28 мм, {q} шт. в коробке",
            "Блок для записей 9×9 см, {q} листов",
        ]),
    },
}

COLOURS = ["чёрный", "серый", "синий", "бежевый", "зелёный", "бордовый"]


def item_names(patterns, rng, count):
    """`count` distinct item names from the patterns of one subsection."""
    names = []
    while len(names) < count:
        pattern = patterns[len(names) % len(patterns)]
        name = pattern.format(
            w=rng.choice([1000, 1200, 1400, 1600]), c=rng.choice(COLOURS),
            h=rng.choice([1800, 2000, 2200]), n=rng.choice([3, 4]),
            i=rng.choice([3, 5, 7]), r=rng.choice([8, 16, 32]), s=rng.choice([256, 512, 1024]),
            d=rng.choice([22, 24, 27, 32]), p=rng.choice([20, 28, 35, 40]),
            k=rng.choice(["Basic", "Office", "Pro", "Silent"]), g=rng.choice([80, 90, 120]),
            q=rng.choice([10, 12, 20, 50, 100]))
        if name in names:  # a repeated combination becomes a variant of its own
            name += f", исполнение {len(names) + 1}"
        names.append(name)
    return names


def main():
    target = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).with_name("PriceList.xlsx")
    rng = random.Random(20240501)
    book = Workbook()
    sheet = book.active
    sheet.title = "Прайс"

    plain = Font(name="Arial", size=10)
    main_title = Font(name="Arial", size=14, bold=True)
    subsection = Font(name="Arial", size=11, bold=True)
    heading = Font(name="Arial", size=10, italic=True)

    sheet.append(["Наименование", "Артикул", "Ед. изм.", "Цена, руб."])
    for cell in sheet[1]:
        cell.font = heading
        cell.alignment = Alignment(horizontal="center")

    for section, subsections in CATALOGUE.items():
        sheet.append([section])
        sheet.cell(sheet.max_row, 1).font = main_title
        for title, (prefix, unit, low, high, patterns) in subsections.items():
            sheet.append([title])
            sheet.cell(sheet.max_row, 1).font = subsection
            for number, name in enumerate(item_names(patterns, rng, rng.randint(10, 13)), 1):
                price = rng.randrange(low, high, 10) if high > 2000 else round(rng.uniform(low, high), 2)
                sheet.append([name, f"{prefix}-{number:03d}", unit, price])
                for cell in sheet[sheet.max_row]:
                    cell.font = plain
                sheet.cell(sheet.max_row, 4).number_format = "#,##0.00"

    for column, width in zip("ABCD", (62, 12, 9, 14)):
        sheet.column_dimensions[column].width = width
    book.save(target)
    print(f"{target}: {sheet.max_row} rows")


if __name__ == "__main__":
    main()
