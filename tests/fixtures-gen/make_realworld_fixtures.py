#!/usr/bin/python3
"""Writes the test files under tests/data/realworld: workbooks as found in the wild (saved with
the default password, Excel 95 without a code page, escapes, strict times, small damage).

Needs python3-xlwt and python3-cryptography; python3-msoffcrypto-tool checks that each encrypted
file decrypts to what was encrypted. Run from anywhere:
    /usr/bin/python3 tests/fixtures-gen/make_realworld_fixtures.py
Salts are fixed, so the bytes stay the same between runs.
"""
import base64
import hashlib
import io
import os
import struct
import sys
import tempfile
import zipfile

import xlwt
import xlwt.CompoundDoc
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "data", "realworld")
sys.path.insert(0, HERE)
import make_zip_fixtures as zf  # noqa: E402

DEFAULT_PASSWORD = "VelvetSweatshop"
SALT = bytes(range(0x10, 0x20))


# ---------------------------------------------------------------- OLE2 container

def write_ole(path, streams, bad_link=False, declared=None):
    """An OLE2 file of the given (name, bytes) streams, each at least 4096 bytes so that none goes
    to the mini stream; 512-byte sectors and one FAT sector. `bad_link` makes an entry of the FAT
    that no stream uses point past the end of the file. `declared`, by stream, is the (first
    sector, size) its directory entry states instead of the true ones, or None for those."""
    end, free, fat_sect, no_stream = 0xFFFFFFFE, 0xFFFFFFFF, 0xFFFFFFFD, 0xFFFFFFFF
    fat = [fat_sect, end]  # sector 0: the FAT, sector 1: the directory
    starts, bodies = [], []
    for _, data in streams:
        assert len(data) >= 4096
        body = data + b"\x00" * (-len(data) % 512)
        count = len(body) // 512
        starts.append(len(fat))
        fat += [len(fat) + i + 1 for i in range(count - 1)] + [end]
        bodies.append(body)
    assert len(fat) < 128
    fat += [free] * (128 - len(fat))
    if bad_link:
        fat[127] = 1000

    def entry(name, kind, right, child, start, size):
        encoded = (name + "\x00").encode("utf-16-le") if name else b""
        return (encoded.ljust(64, b"\x00") + struct.pack("<HBB", len(encoded), kind, 1)
                + struct.pack("<III", no_stream, right, child) + b"\x00" * 36
                + struct.pack("<IQ", start, size))

    directory = entry("Root Entry", 5, no_stream, 1, end, 0)
    for i, (name, data) in enumerate(streams):
        right = i + 2 if i + 1 < len(streams) else no_stream
        start, size = (declared or {}).get(name) or (starts[i], len(data))
        directory += entry(name, 2, right, no_stream, start, size)
    directory += b"\x00" * (-len(directory) % 512)
    assert len(directory) == 512
    header = (bytes.fromhex("D0CF11E0A1B11AE1") + b"\x00" * 16
              + struct.pack("<HHHHH", 0x3E, 3, 0xFFFE, 9, 6) + b"\x00" * 6
              + struct.pack("<IIIIIIIII", 0, 1, 1, 0, 4096, end, 0, end, 0)
              + struct.pack("<I", 0) + struct.pack("<I", free) * 108)
    with open(path, "wb") as f:
        f.write(header + struct.pack("<128I", *fat) + directory + b"".join(bodies))


# ---------------------------------------------------------------- .xls with RC4

def price_book():
    book = xlwt.Workbook(encoding="utf-8")
    sheet = book.add_sheet("Прайс")
    title = xlwt.easyxf("font: bold on, height 280")
    sheet.write(0, 0, "Мебель", title)
    sheet.write(1, 0, "Стол письменный")
    sheet.write(1, 1, 1234.5)
    sheet.write(2, 0, "Стул")
    sheet.write(2, 1, 350)
    return book


def records(stream):
    pos = 0
    while pos + 4 <= len(stream):
        rid, size = struct.unpack_from("<HH", stream, pos)
        yield pos, rid, size
        pos += 4 + size


def with_filepass(stream, body):
    """The stream with a FILEPASS record right after the first BOF, sheet offsets moved on."""
    record = struct.pack("<HH", 0x002F, len(body)) + body
    bof_end = 4 + struct.unpack_from("<H", stream, 2)[0]
    out = bytearray(stream[:bof_end] + record + stream[bof_end:])
    for pos, rid, _ in list(records(bytes(out))):
        if rid == 0x0085:
            offset = struct.unpack_from("<I", out, pos + 4)[0]
            struct.pack_into("<I", out, pos + 4, offset + len(record))
    return out


def rc4(key, data):
    return Cipher(algorithms.ARC4(key), mode=None).encryptor().update(data)


def utf16(password):
    return password.encode("utf-16-le")


def rc4_block_key(password, salt):
    truncated = hashlib.md5(utf16(password)).digest()[:5]
    base = hashlib.md5((truncated + salt) * 16).digest()[:5]
    return lambda block: hashlib.md5(base + struct.pack("<I", block)).digest()


def cryptoapi_block_key(password, salt, key_bits):
    base = hashlib.sha1(salt + utf16(password)).digest()

    def key(block):
        h = hashlib.sha1(base + struct.pack("<I", block)).digest()
        return h[:5] + b"\x00" * 11 if key_bits == 40 else h[: key_bits // 8]
    return key


def filepass_rc4(password):
    key = rc4_block_key(password, SALT)
    verifier = bytes(range(0xA0, 0xB0))
    encrypted = rc4(key(0), verifier + hashlib.md5(verifier).digest())
    return struct.pack("<HHH", 1, 1, 1) + SALT + encrypted, key


def filepass_cryptoapi(password, key_bits=128):
    key = cryptoapi_block_key(password, SALT, key_bits)
    verifier = bytes(range(0xB0, 0xC0))
    encrypted = rc4(key(0), verifier + hashlib.sha1(verifier).digest())
    csp = "Microsoft Enhanced Cryptographic Provider v1.0\x00".encode("utf-16-le")
    header = struct.pack("<IIIIIIII", 0x04, 0, 0x6801, 0x8004, key_bits, 1, 0, 0) + csp
    body = (struct.pack("<HHH", 1, 4, 2) + struct.pack("<II", 0x04, len(header)) + header
            + struct.pack("<I", 16) + SALT + encrypted[:16] + struct.pack("<I", 20) + encrypted[16:])
    return body, key


PLAIN_RECORDS = {0x0809, 0x002F, 0x0194, 0x0195, 0x00E1, 0x0196, 0x0138}


def encrypt_biff(stream, key):
    """Encrypts every record body after FILEPASS with the key stream of its stream offset."""
    out = bytearray(stream)
    keystream = bytearray()
    for block in range((len(out) + 1023) // 1024):
        keystream += rc4(key(block), b"\x00" * 1024)
    seen_filepass = False
    for pos, rid, size in records(bytes(out)):
        if not seen_filepass:
            seen_filepass = rid == 0x002F
            continue
        if rid in PLAIN_RECORDS:
            continue
        start = pos + 4 + (4 if rid == 0x0085 else 0)
        for i in range(start, pos + 4 + size):
            out[i] ^= keystream[i]
    return bytes(out)


def write_encrypted_xls(path, filepass):
    plain = price_book().get_biff_data()
    body, key = filepass
    clear = with_filepass(plain, body)
    # A filler record after the last EOF up to whole sectors, so that the zeros the container
    # adds read as empty records.
    fill = max(4096, len(clear) + 4 + 511) // 512 * 512 - len(clear) - 4
    clear += struct.pack("<HH", 0, fill) + b"\x00" * fill
    stream = encrypt_biff(bytes(clear), key)
    with open(path, "wb") as f:
        xlwt.CompoundDoc.XlsDoc().save(f, stream)
    return bytes(clear)


def check_xls(path, password, clear):
    import msoffcrypto
    with open(path, "rb") as f:
        office = msoffcrypto.OfficeFile(f)
        office.load_key(password=password)
        out = io.BytesIO()
        office.decrypt(out)
    import olefile
    got = olefile.OleFileIO(io.BytesIO(out.getvalue())).openstream("Workbook").read()
    # msoffcrypto blanks FILEPASS out; everything else must match.
    filepass_len = 4 + struct.unpack_from("<H", clear, 4 + struct.unpack_from("<H", clear, 2)[0] + 2)[0]
    bof_end = 4 + struct.unpack_from("<H", clear, 2)[0]
    assert got[:bof_end] == clear[:bof_end]
    assert got[bof_end + filepass_len:len(clear)] == clear[bof_end + filepass_len:], path


# ---------------------------------------------------------------- .xlsx in an encrypted package

def price_xlsx():
    with tempfile.TemporaryDirectory() as work:
        path = os.path.join(work, "p.xlsx")
        zf.make_xlsx(path, [("Прайс", "worksheet", zf.worksheet(
            '<row r="1"><c r="A1" s="1" t="s"><v>0</v></c></row>'
            '<row r="2"><c r="A2" t="s"><v>1</v></c><c r="B2"><v>1234.5</v></c></row>'
            '<row r="3"><c r="A3" t="s"><v>2</v></c><c r="B3"><v>350</v></c></row>'))],
            shared=["<t>Мебель</t>", "<t>Стол письменный</t>", "<t>Стул</t>"], styles=zf.STYLES)
        # A comment makes the package longer than one 4096-byte segment.
        with zipfile.ZipFile(path, "a") as z:
            z.comment = b" " * 4200
        return open(path, "rb").read()


def aes(key, data, mode):
    return Cipher(algorithms.AES(key), mode).encryptor().update(data)


def pad16(data):
    return data + b"\x00" * (-len(data) % 16)


def standard_key(password, salt, key_bits=128):
    h = hashlib.sha1(salt + utf16(password)).digest()
    for i in range(50000):
        h = hashlib.sha1(struct.pack("<I", i) + h).digest()
    final = hashlib.sha1(h + struct.pack("<I", 0)).digest()
    inner = bytes(a ^ b for a, b in zip(final.ljust(64, b"\x00"), b"\x36" * 64))
    outer = bytes(a ^ b for a, b in zip(final.ljust(64, b"\x00"), b"\x5c" * 64))
    return (hashlib.sha1(inner).digest() + hashlib.sha1(outer).digest())[: key_bits // 8]


def standard_encryption(password, package):
    key = standard_key(password, SALT)
    verifier = bytes(range(0xC0, 0xD0))
    encrypted_verifier = aes(key, verifier, modes.ECB())
    encrypted_hash = aes(key, pad16(hashlib.sha1(verifier).digest()), modes.ECB())
    # A long provider name (zeros after its end) makes the stream 4096 bytes.
    csp = "Microsoft Enhanced RSA and AES Cryptographic Provider\x00".encode("utf-16-le")
    csp = csp.ljust(4096 - 12 - 32 - 72, b"\x00")
    header = struct.pack("<IIIIIIII", 0x24, 0, 0x660E, 0x8004, 128, 0x18, 0, 0) + csp
    info = (struct.pack("<HHI", 4, 2, 0x24) + struct.pack("<I", len(header)) + header
            + struct.pack("<I", 16) + SALT + encrypted_verifier + struct.pack("<I", 20) + encrypted_hash)
    data = struct.pack("<Q", len(package)) + aes(key, pad16(package), modes.ECB())
    return info, data


AGILE_BLOCKS = {
    "input": bytes.fromhex("fea7d2763b4b9e79"),
    "value": bytes.fromhex("d7aa0f6d3061344e"),
    "key": bytes.fromhex("146e0be7abacd0d6"),
}


def agile_encryption(password, package, spin=100000):
    key_salt, password_salt = SALT, bytes(range(0x30, 0x40))
    package_key = bytes(range(0x40, 0x60))
    h = hashlib.sha512(password_salt + utf16(password)).digest()
    for i in range(spin):
        h = hashlib.sha512(struct.pack("<I", i) + h).digest()

    def derived(block):
        return hashlib.sha512(h + AGILE_BLOCKS[block]).digest()[:32]

    verifier = bytes(range(0xD0, 0xE0))
    b64 = lambda b: base64.b64encode(b).decode()
    enc_input = aes(derived("input"), verifier, modes.CBC(password_salt))
    enc_value = aes(derived("value"), hashlib.sha512(verifier).digest(), modes.CBC(password_salt))
    enc_key = aes(derived("key"), package_key, modes.CBC(password_salt))
    data = struct.pack("<Q", len(package))
    for i in range(0, len(package), 4096):
        iv = hashlib.sha512(key_salt + struct.pack("<I", i // 4096)).digest()[:16]
        data += aes(package_key, pad16(package[i:i + 4096]), modes.CBC(iv))
    cipher = ('saltSize="16" blockSize="16" keyBits="256" hashSize="64" cipherAlgorithm="AES" '
              'cipherChaining="ChainingModeCBC" hashAlgorithm="SHA512"')
    xml = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n'
           '<encryption xmlns="http://schemas.microsoft.com/office/2006/encryption" '
           'xmlns:p="http://schemas.microsoft.com/office/2006/keyEncryptor/password">'
           f'<keyData {cipher} saltValue="{b64(key_salt)}"/>'
           '<dataIntegrity encryptedHmacKey="" encryptedHmacValue=""/>'
           '<keyEncryptors><keyEncryptor uri="http://schemas.microsoft.com/office/2006/keyEncryptor/password">'
           f'<p:encryptedKey spinCount="{spin}" {cipher} saltValue="{b64(password_salt)}" '
           f'encryptedVerifierHashInput="{b64(enc_input)}" encryptedVerifierHashValue="{b64(enc_value)}" '
           f'encryptedKeyValue="{b64(enc_key)}"/></keyEncryptor></keyEncryptors></encryption>')
    # Blanks after the root element make the stream 4096 bytes.
    info = struct.pack("<HHI", 4, 4, 0x40) + xml.encode().ljust(4088, b" ")
    return info, data


def write_encrypted_xlsx(path, encryption, password, check=True, claimed=None):
    """`claimed` overrides the package size the stream states."""
    package = price_xlsx()
    info, data = encryption(password, package)
    if claimed is not None:
        data = struct.pack("<Q", claimed) + data[8:]
    write_ole(path, [("EncryptionInfo", info), ("EncryptedPackage", data)])
    if check:
        import msoffcrypto
        with open(path, "rb") as f:
            office = msoffcrypto.OfficeFile(f)
            office.load_key(password=password)
            out = io.BytesIO()
            office.decrypt(out)
        assert out.getvalue() == package, path


def make_encrypted():
    for name, filepass in [("default-rc4.xls", filepass_rc4(DEFAULT_PASSWORD)),
                           ("default-cryptoapi.xls", filepass_cryptoapi(DEFAULT_PASSWORD)),
                           ("default-cryptoapi40.xls", filepass_cryptoapi(DEFAULT_PASSWORD, 40)),
                           ("password-rc4.xls", filepass_rc4("секрет")),
                           ("password-cryptoapi.xls", filepass_cryptoapi("секрет"))]:
        path = os.path.join(OUT, name)
        clear = write_encrypted_xls(path, filepass)
        check_xls(path, DEFAULT_PASSWORD if name.startswith("default") else "секрет", clear)
    write_encrypted_xlsx(os.path.join(OUT, "default-standard.xlsx"), standard_encryption, DEFAULT_PASSWORD)
    write_encrypted_xlsx(os.path.join(OUT, "default-agile.xlsx"), agile_encryption, DEFAULT_PASSWORD)
    write_encrypted_xlsx(os.path.join(OUT, "password-standard.xlsx"), standard_encryption, "секрет")
    write_encrypted_xlsx(os.path.join(OUT, "password-agile.xlsx"), agile_encryption, "секрет")
    # Hostile ones: a package that claims more than it holds, a spin count past the reader's cap.
    write_encrypted_xlsx(os.path.join(OUT, "default-standard-short.xlsx"), standard_encryption,
                         DEFAULT_PASSWORD, check=False, claimed=1 << 40)
    write_encrypted_xlsx(os.path.join(OUT, "default-agile-spin.xlsx"),
                         lambda p, k: agile_encryption(p, k, spin=1_000_001), DEFAULT_PASSWORD,
                         check=False)


# ---------------------------------------------------------------- BIFF5 code pages

def rec(rid, body):
    return struct.pack("<HH", rid, len(body)) + body


def biff5_font(charset, bold=False):
    name = b"Arial"
    return rec(0x0031, struct.pack("<HHHHHBBBB", 200, 0, 0x7FFF, 700 if bold else 400, 0, 0, 0,
                                   charset, 0) + bytes([len(name)]) + name)


def write_biff5(path, sheet_name, cells, charsets, code_page=None):
    """An Excel 95 book of one sheet: fonts with the given character sets, the sheet's name and
    text cells in 8-bit bytes, a CODEPAGE record only when given."""
    head = rec(0x0809, struct.pack("<HHHH", 0x0500, 0x0005, 0x096C, 0x07C9))
    if code_page is not None:
        head += rec(0x0042, struct.pack("<H", code_page))
    head += b"".join(biff5_font(c) for c in charsets)
    head += rec(0x00E0, struct.pack("<HH", 0, 0) + b"\x00" * 12)
    sheet = rec(0x0809, struct.pack("<HHHH", 0x0500, 0x0010, 0x096C, 0x07C9))
    for row, value in enumerate(cells):
        if isinstance(value, bytes):
            sheet += rec(0x0204, struct.pack("<HHHH", row, 0, 0, len(value)) + value)
        else:
            sheet += rec(0x0203, struct.pack("<HHHd", row, 0, 0, value))
    sheet += rec(0x000A, b"")
    bound_len = 4 + 4 + 2 + 1 + len(sheet_name)
    offset = len(head) + bound_len + 4
    head += rec(0x0085, struct.pack("<IBB", offset, 0, 0) + bytes([len(sheet_name)]) + sheet_name)
    stream = head + rec(0x000A, b"") + sheet
    fill = max(4096, len(stream) + 4) - len(stream) - 4
    write_ole(path, [("Book", stream + struct.pack("<HH", 0, fill) + b"\x00" * fill)])


def make_biff5():
    write_biff5(os.path.join(OUT, "biff5-cyrillic-fonts.xls"), "Прайс".encode("cp1251"),
                ["Стол письменный".encode("cp1251"), 12.5], [204, 204, 204, 204, 0])
    # Two Central European fonts outvote one Cyrillic; Western ones do not count.
    write_biff5(os.path.join(OUT, "biff5-mixed-fonts.xls"), b"Cennik",
                ["Łódź".encode("cp1250"), 12.5], [0, 0, 0, 238, 204, 238])
    write_biff5(os.path.join(OUT, "biff5-greek-fonts.xls"), b"Sheet1",
                ["Τιμή".encode("cp1253"), 12.5], [161])
    # A declared code page wins over the fonts.
    write_biff5(os.path.join(OUT, "biff5-mac-roman.xls"), "Preis €".encode("mac_roman"),
                ["Ärkusz café".encode("mac_roman"), 12.5], [204], code_page=10000)
    write_biff5(os.path.join(OUT, "biff5-mac-cyrillic.xls"), "Прайс".encode("mac_cyrillic"),
                ["Стол письменный".encode("mac_cyrillic"), 12.5], [0], code_page=10007)
    write_biff5(os.path.join(OUT, "biff5-mac-ce.xls"), b"Cennik",
                ["Łódź".encode("mac_latin2"), 12.5], [0], code_page=10029)


# ---------------------------------------------------------------- small damage

def replace_body(stream, pos, body):
    """The stream with the record at `pos` given a new body, sheet offsets after it moved."""
    old = struct.unpack_from("<H", stream, pos + 2)[0]
    out = bytearray(stream[:pos] + struct.pack("<HH", struct.unpack_from("<H", stream, pos)[0], len(body))
                    + body + stream[pos + 4 + old:])
    for at, rid, _ in list(records(bytes(out))):
        if rid == 0x0085:
            offset = struct.unpack_from("<I", out, at + 4)[0]
            if offset > pos:
                struct.pack_into("<I", out, at + 4, offset + len(body) - old)
    return bytes(out)


def make_damaged_xls():
    book = xlwt.Workbook(encoding="utf-8")
    sheet = book.add_sheet("Лист1")
    bold = xlwt.Font()
    bold.bold = True
    sheet.write_rich_text(0, 0, [("Стол ", bold), "письменный"])
    sheet.write(1, 0, "Стул")
    sheet.write(2, 0, 12.5)
    sheet.write(3, 0, "Диван угловой")  # the last shared string: cut inside a character below
    stream = book.get_biff_data()
    sst = next(pos for pos, rid, _ in records(stream) if rid == 0x00FC)
    size = struct.unpack_from("<H", stream, sst + 2)[0]
    body = bytearray(stream[sst + 4:sst + 4 + size])
    # The first string is the rich one: its runs follow its characters. Its first run names a
    # font the book lacks.
    count, flags, runs = struct.unpack_from("<HBH", body, 8)
    assert flags & 0x08 and runs >= 1
    width = 2 if flags & 1 else 1
    run_at = 8 + 5 + count * width
    struct.pack_into("<H", body, run_at + 2, 99)
    stream = replace_body(stream, sst, bytes(body[:-3]))
    # The number cell names a cell format past the table.
    number = next(pos for pos, rid, _ in records(stream) if rid == 0x027E)
    data = bytearray(stream)
    struct.pack_into("<H", data, number + 8, 500)
    write_ole(os.path.join(OUT, "damage.xls"), [("Workbook", bytes(data).ljust(4096, b"\x00"))])


def make_damaged_container():
    book = xlwt.Workbook(encoding="utf-8")
    book.add_sheet("Лист1").write(0, 0, "Мебель")
    write_ole(os.path.join(OUT, "damage-container.xls"),
              [("Workbook", book.get_biff_data().ljust(4096, b"\x00"))], bad_link=True)


def make_oversized_streams():
    """Directory entries that state a stream size past the end of the file, ahead of the Workbook
    entry in the directory's tree: one whose sectors are all there, one whose chain starts past
    the file, and a Workbook entry of that kind."""
    book = xlwt.Workbook(encoding="utf-8")
    book.add_sheet("Лист1").write(0, 0, "Мебель")
    workbook = ("Workbook", book.get_biff_data().ljust(4096, b"\x00"))
    other = ("Other", b"\x01" * 4096)
    huge = 0x7FFFFFF0
    write_ole(os.path.join(OUT, "damage-stream-size.xls"), [other, workbook],
              declared={"Other": (2, huge), "Workbook": (10, huge)})
    write_ole(os.path.join(OUT, "damage-lost-stream.xls"), [other, workbook],
              declared={"Other": (1000, huge)})
    write_ole(os.path.join(OUT, "damage-lost-workbook.xls"), [workbook],
              declared={"Workbook": (1000, huge)})


def make_damaged_xlsx():
    rows = ('<row r="1"><c r="A1" s="" t="inlineStr"><is><t>пусто</t></is></c></row>'
            '<row r="2" s="42" customFormat="1"><c r="A2" s="1" t="inlineStr"><is><t>жирный</t></is></c></row>'
            '<row r="3"><c r="A3" s="99"><v>12.5</v></c></row>')
    zf.make_xlsx(os.path.join(OUT, "damage.xlsx"), [("Лист1", "worksheet", zf.worksheet(rows))],
                 styles=zf.STYLES)


# ---------------------------------------------------------------- escapes and strict times

def strict(path):
    """Rewrites a transitional package as strict OOXML: other namespaces and relationship types."""
    with zipfile.ZipFile(path) as z:
        parts = [(i.filename, z.read(i.filename).decode()) for i in z.infolist()]
    swap = [("http://schemas.openxmlformats.org/spreadsheetml/2006/main",
             "http://purl.oclc.org/ooxml/spreadsheetml/main"),
            ("http://schemas.openxmlformats.org/officeDocument/2006/relationships",
             "http://purl.oclc.org/ooxml/officeDocument/relationships")]
    for old, new in swap:
        parts = [(name, text.replace(old, new)) for name, text in parts]
    zf.write_zip(path, parts)


def make_escapes():
    # One cell a row: shared strings (plain and rich), inline strings and formula results.
    rows = "".join(
        f'<row r="{i}"><c r="A{i}"{body}</c></row>' for i, body in enumerate([
            ' t="s"><v>0</v>',
            ' t="s"><v>1</v>',
            ' t="s"><v>2</v>',
            ' t="inlineStr"><is><t>a_xD801__xDC05_b</t></is>',
            ' t="str"><f>A1</f><v>abc_x000D_</v>',
            ' t="str"><f>A1</f><v>_xD801_z_xDC05_</v>',
            ' t="str"><f>A1</f><v>_x12G4_ _x00e9_</v>',
        ], 1))
    zf.make_xlsx(os.path.join(OUT, "escapes.xlsx"), [("Лист1", "worksheet", zf.worksheet(rows))],
                 shared=["<t>abc_x000D_</t>", "<t>_x005F_x000D_</t>",
                         "<r><t>x_x0009_</t></r><r><rPr><b/></rPr><t>y_xD83D__xDE00_</t></r>"],
                 styles=zf.STYLES)


def make_strict_times():
    values = ["10:59:59.9999999999984025", "PT24H0M0.000S", "PT36H", "P1DT6H30M", "-PT6H",
              "2024-03-01T10:20:30", "P1Y", "25:00:00", "утро"]
    rows = "".join(f'<row r="{i}"><c r="A{i}" t="d"><v>{v}</v></c></row>'
                   for i, v in enumerate(values, 1))
    path = os.path.join(OUT, "strict-times.xlsx")
    zf.make_xlsx(path, [("Лист1", "worksheet", zf.worksheet(rows))], styles=zf.STYLES)
    strict(path)
    cells = "".join(f'<table:table-row><table:table-cell office:value-type="time" '
                    f'office:time-value="{v}"><text:p>{v}</text:p></table:table-cell></table:table-row>'
                    for v in ["PT24H0M0.000S", "PT36H", "P1DT6H30M", "-PT6H", "P1Y"])
    zf.make_ods(os.path.join(OUT, "times.ods"), zf.ods_table(cells))


def main():
    os.makedirs(OUT, exist_ok=True)
    make_encrypted()
    make_escapes()
    make_strict_times()
    make_biff5()
    make_damaged_xls()
    make_damaged_container()
    make_oversized_streams()
    make_damaged_xlsx()


if __name__ == "__main__":
    main()
