"""Builds a ZIP archive for tests.

Usage: make_zip.py <out.zip> <entry>...  where entry is <method>:<name>:<source file or text>.
Methods: stored, deflate, bzip2 (written by zipfile), zstd (method 93, written here by hand),
dir (name ends in "/"), symlink (the third field is the link's target).
"""
import binascii
import ctypes
import ctypes.util
import struct
import sys
import zipfile


def zstd_compress(data):
    lib = ctypes.CDLL(ctypes.util.find_library("zstd") or "libzstd.so.1")
    lib.ZSTD_compressBound.restype = ctypes.c_size_t
    lib.ZSTD_compress.restype = ctypes.c_size_t
    bound = lib.ZSTD_compressBound(ctypes.c_size_t(len(data)))
    out = ctypes.create_string_buffer(bound)
    n = lib.ZSTD_compress(out, ctypes.c_size_t(bound), data, ctypes.c_size_t(len(data)), 3)
    if lib.ZSTD_isError(ctypes.c_size_t(n)):
        raise RuntimeError("zstd failed")
    return out.raw[:n]


def read_source(text):
    try:
        with open(text, "rb") as f:
            return f.read()
    except OSError:
        return text.encode()


def write_zstd(out, entries):
    # Minimal ZIP writer: local headers, data, central directory, end record.
    blob, central = b"", b""
    for name, data in entries:
        packed = zstd_compress(data)
        crc = binascii.crc32(data) & 0xFFFFFFFF
        encoded = name.encode()
        offset = len(blob)
        blob += struct.pack("<IHHHHHIIIHH", 0x04034B50, 63, 0, 93, 0, 0x21, crc, len(packed), len(data),
                            len(encoded), 0) + encoded + packed
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 0x033F, 63, 0, 93, 0, 0x21, crc, len(packed),
                               len(data), len(encoded), 0, 0, 0, 0, (0o100755 << 16), offset) + encoded
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(entries), len(entries), len(central), len(blob), 0)
    with open(out, "wb") as f:
        f.write(blob + central + end)


def main():
    out, entries = sys.argv[1], sys.argv[2:]
    parsed = [(entry.split(":", 2) + ["", ""])[:3] for entry in entries]
    if parsed and all(method == "zstd" for method, _, _ in parsed):
        write_zstd(out, [(name, read_source(source)) for _, name, source in parsed])
        return
    methods = {"stored": zipfile.ZIP_STORED, "deflate": zipfile.ZIP_DEFLATED, "bzip2": zipfile.ZIP_BZIP2}
    with zipfile.ZipFile(out, "w") as archive:
        for method, name, source in parsed:
            info = zipfile.ZipInfo(name, date_time=(2024, 1, 1, 0, 0, 0))
            info.create_system = 3
            if method == "dir":
                info.external_attr = (0o40755 << 16) | 0x10
                archive.writestr(info, b"")
            elif method == "symlink":
                info.external_attr = 0o120777 << 16
                archive.writestr(info, source.encode())
            else:
                info.external_attr = 0o100755 << 16
                info.compress_type = methods[method]
                archive.writestr(info, read_source(source))


main()
