#!/usr/bin/env python3
"""An .xlsx saved with the password desktop suites open without asking, for benchmarks of the
encrypted reader: the given package, agile encryption (AES-256-CBC, SHA-512, 100,000 spins), in
an OLE2 container of 4096-byte sectors.

    bench/make_encrypted_xlsx.py PACKAGE.xlsx OUT.xlsx

Needs python3-cryptography."""
import base64
import hashlib
import struct
import sys

from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

PASSWORD = "VelvetSweatshop"
SECTOR = 4096
END, FREE, FAT_SECTOR, NO_STREAM = 0xFFFFFFFE, 0xFFFFFFFF, 0xFFFFFFFD, 0xFFFFFFFF


def aes_cbc(key, iv, data):
    data += b"\x00" * (-len(data) % 16)
    encryptor = Cipher(algorithms.AES(key), modes.CBC(iv)).encryptor()
    return encryptor.update(data) + encryptor.finalize()


def agile(package, spin=100000):
    key_salt, password_salt = bytes(range(0x10, 0x20)), bytes(range(0x30, 0x40))
    package_key = bytes(range(0x40, 0x60))
    h = hashlib.sha512(password_salt + PASSWORD.encode("utf-16-le")).digest()
    for i in range(spin):
        h = hashlib.sha512(struct.pack("<I", i) + h).digest()

    def derived(block):
        return hashlib.sha512(h + bytes.fromhex(block)).digest()[:32]

    verifier = bytes(range(0xD0, 0xE0))
    b64 = lambda b: base64.b64encode(b).decode()
    enc_input = aes_cbc(derived("fea7d2763b4b9e79"), password_salt, verifier)
    enc_value = aes_cbc(derived("d7aa0f6d3061344e"), password_salt, hashlib.sha512(verifier).digest())
    enc_key = aes_cbc(derived("146e0be7abacd0d6"), password_salt, package_key)
    parts = [struct.pack("<Q", len(package))]
    for i in range(0, len(package), 4096):
        iv = hashlib.sha512(key_salt + struct.pack("<I", i // 4096)).digest()[:16]
        parts.append(aes_cbc(package_key, iv, package[i:i + 4096]))
    cipher = ('saltSize="16" blockSize="16" keyBits="256" hashSize="64" cipherAlgorithm="AES" '
              'cipherChaining="ChainingModeCBC" hashAlgorithm="SHA512"')
    xml = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n'
           '<encryption xmlns="http://schemas.microsoft.com/office/2006/encryption" '
           'xmlns:p="http://schemas.microsoft.com/office/2006/keyEncryptor/password">'
           f'<keyData {cipher} saltValue="{b64(key_salt)}"/>'
           '<keyEncryptors><keyEncryptor uri="http://schemas.microsoft.com/office/2006/keyEncryptor/password">'
           f'<p:encryptedKey spinCount="{spin}" {cipher} saltValue="{b64(password_salt)}" '
           f'encryptedVerifierHashInput="{b64(enc_input)}" encryptedVerifierHashValue="{b64(enc_value)}" '
           f'encryptedKeyValue="{b64(enc_key)}"/></keyEncryptor></keyEncryptors></encryption>')
    # Blanks after the root element make the stream 4096 bytes, past the mini stream.
    info = struct.pack("<HHI", 4, 4, 0x40) + xml.encode().ljust(4088, b" ")
    return info, b"".join(parts)


def ole2(streams):
    """An OLE2 file (version 4) of (name, bytes) streams of 4096 bytes or more, no mini stream."""
    counts = [-(-len(data) // SECTOR) for _, data in streams]
    fat_sectors = 1
    while fat_sectors * (SECTOR // 4) < fat_sectors + 1 + sum(counts):
        fat_sectors += 1
    assert fat_sectors <= 109
    fat = [FAT_SECTOR] * fat_sectors + [END]  # then the directory
    starts = []
    for count in counts:
        starts.append(len(fat))
        fat += [len(fat) + i + 1 for i in range(count - 1)] + [END]
    fat += [FREE] * (fat_sectors * SECTOR // 4 - len(fat))

    def entry(name, kind, right, child, start, size):
        encoded = (name + "\x00").encode("utf-16-le") if name else b""
        return (encoded.ljust(64, b"\x00") + struct.pack("<HBB", len(encoded), kind, 1)
                + struct.pack("<III", NO_STREAM, right, child) + b"\x00" * 36
                + struct.pack("<IQ", start, size))

    directory = entry("Root Entry", 5, NO_STREAM, 1, END, 0)
    for i, (name, data) in enumerate(streams):
        right = i + 2 if i + 1 < len(streams) else NO_STREAM
        directory += entry(name, 2, right, NO_STREAM, starts[i], len(data))
    while len(directory) < SECTOR:
        directory += entry("", 0, NO_STREAM, NO_STREAM, 0, 0)
    difat = list(range(fat_sectors)) + [FREE] * (109 - fat_sectors)
    header = (bytes.fromhex("D0CF11E0A1B11AE1") + b"\x00" * 16
              + struct.pack("<HHHHH", 0x3E, 4, 0xFFFE, 12, 6) + b"\x00" * 6
              + struct.pack("<IIIIIIIII", 1, fat_sectors, fat_sectors, 0, 4096, END, 0, END, 0)
              + struct.pack("<109I", *difat))
    bodies = [data + b"\x00" * (-len(data) % SECTOR) for _, data in streams]
    return (header.ljust(SECTOR, b"\x00") + struct.pack(f"<{len(fat)}I", *fat) + directory
            + b"".join(bodies))


def main():
    package = open(sys.argv[1], "rb").read()
    info, data = agile(package)
    with open(sys.argv[2], "wb") as out:
        out.write(ole2([("EncryptionInfo", info), ("EncryptedPackage", data)]))


if __name__ == "__main__":
    main()
