#pragma once

// Builds a zip of stored (uncompressed) entries in memory, so that a fuzz input can be the XML of
// a workbook's parts and still reach the readers through a real container: mutated compressed
// data would mostly fail its checksum and never get past the zip layer.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <zlib.h>

namespace quillmere::fuzz {

inline void PutU16(std::string& out, unsigned value)
{
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>(value >> 8 & 0xFF);
}

inline void PutU32(std::string& out, std::uint32_t value)
{
    PutU16(out, value & 0xFFFF);
    PutU16(out, value >> 16);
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
        PutU16(common, 20); // version needed
        PutU16(common, 0);  // flags
        PutU16(common, entry.method);
        PutU32(common, 0); // time and date
        PutU32(common, entry.crc);
        PutU32(common, static_cast<std::uint32_t>(entry.data.size()));
        PutU32(common, entry.size);
        PutU16(common, static_cast<unsigned>(entry.name.size()));
        PutU16(common, 0); // extra field
        out += "PK\x03\x04";
        out += common;
        out += entry.name;
        out += entry.data;
        directory += "PK\x01\x02";
        PutU16(directory, 20); // version made by
        directory += common;
        PutU16(directory, 0); // comment
        PutU16(directory, 0); // disk
        PutU16(directory, 0); // internal attributes
        PutU32(directory, 0); // external attributes
        PutU32(directory, offset);
        directory += entry.name;
    }
    const auto directoryOffset = static_cast<std::uint32_t>(out.size());
    out += directory;
    out += "PK\x05\x06";
    PutU16(out, 0);
    PutU16(out, 0);
    PutU16(out, static_cast<unsigned>(entries.size()));
    PutU16(out, static_cast<unsigned>(entries.size()));
    PutU32(out, static_cast<std::uint32_t>(directory.size()));
    PutU32(out, directoryOffset);
    PutU16(out, 0);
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

// The pieces of `input` between NUL bytes (which XML cannot hold), at most `count` of them.
inline std::vector<std::string> SplitAtNul(std::string_view input, std::size_t count)
{
    std::vector<std::string> pieces;
    while (pieces.size() + 1 < count) {
        const std::size_t nul = input.find('\0');
        if (nul == std::string_view::npos)
            break;
        pieces.emplace_back(input.substr(0, nul));
        input.remove_prefix(nul + 1);
    }
    pieces.emplace_back(input);
    pieces.resize(count);
    return pieces;
}

} // namespace quillmere::fuzz
