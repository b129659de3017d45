#pragma once

// Builds a zip in memory: tests pack hand-written parts into a real container with it, and fuzz
// inputs reach the readers through one, since mutated compressed data would mostly fail its
// checksum and never get past the zip layer. Header-only and free of GoogleTest, so tests and
// fuzz targets share it.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <zlib.h>

namespace quillmere {

inline void PutZipU16(std::string& out, unsigned value)
{
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>(value >> 8 & 0xFF);
}

inline void PutZipU32(std::string& out, std::uint32_t value)
{
    PutZipU16(out, value & 0xFFFF);
    PutZipU16(out, value >> 16);
}

// One entry as it goes into the archive: `data` is already compressed by `method` (0 stored, 8
// deflate), and `crc` and `size` are what the directory declares of the inflated bytes.
struct RawZipEntry {
    std::string name;
    std::string data;
    unsigned method = 0;
    std::uint32_t crc = 0;
    std::uint32_t size = 0;
};

inline std::string RawZip(const std::vector<RawZipEntry>& entries)
{
    std::string out;
    std::string directory;
    for (const RawZipEntry& entry : entries) {
        const auto offset = static_cast<std::uint32_t>(out.size());
        std::string common;
        PutZipU16(common, 20); // version needed
        PutZipU16(common, 0);  // flags
        PutZipU16(common, entry.method);
        PutZipU32(common, 0); // time and date
        PutZipU32(common, entry.crc);
        PutZipU32(common, static_cast<std::uint32_t>(entry.data.size()));
        PutZipU32(common, entry.size);
        PutZipU16(common, static_cast<unsigned>(entry.name.size()));
        PutZipU16(common, 0); // extra field
        out += "PK\x03\x04";
        out += common;
        out += entry.name;
        out += entry.data;
        directory += "PK\x01\x02";
        PutZipU16(directory, 20); // version made by
        directory += common;
        PutZipU16(directory, 0); // comment
        PutZipU16(directory, 0); // disk
        PutZipU16(directory, 0); // internal attributes
        PutZipU32(directory, 0); // external attributes
        PutZipU32(directory, offset);
        directory += entry.name;
    }
    const auto directoryOffset = static_cast<std::uint32_t>(out.size());
    out += directory;
    out += "PK\x05\x06";
    PutZipU16(out, 0);
    PutZipU16(out, 0);
    PutZipU16(out, static_cast<unsigned>(entries.size()));
    PutZipU16(out, static_cast<unsigned>(entries.size()));
    PutZipU32(out, static_cast<std::uint32_t>(directory.size()));
    PutZipU32(out, directoryOffset);
    PutZipU16(out, 0);
    return out;
}

inline std::uint32_t Crc32(std::string_view data)
{
    return static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

inline std::string StoredZip(const std::vector<std::pair<std::string, std::string>>& entries)
{
    std::vector<RawZipEntry> raw;
    for (const auto& [name, data] : entries)
        raw.push_back({ name, data, 0, Crc32(data), static_cast<std::uint32_t>(data.size()) });
    return RawZip(raw);
}

} // namespace quillmere
