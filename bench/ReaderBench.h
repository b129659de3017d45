// What the parts of reader-bench share: the formats it knows, and the modes that the driver runs
// in child processes of their own, each printing one line of key=value figures.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quillmere {

using Clock = std::chrono::steady_clock;

inline double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

enum class Format { Xlsx, Ods, Xls };

// By the file name's extension; nothing for a file of another kind.
std::optional<Format> FormatOf(const std::filesystem::path& file);
// The parts a reader of the format has to inflate and parse; none for BIFF.
std::vector<std::string> XmlParts(Format format);
// The summed uncompressed size of the parts, in MB; 0 when the archive cannot be read.
double UncompressedMb(const std::filesystem::path& file, const std::vector<std::string>& parts);

// One conversion with the settings of a new project, reading "Sheet1" and writing into `out`.
int ConvertOne(const std::filesystem::path& file, const std::filesystem::path& out);
// The reader alone: open, select "Sheet1" and parse it through the first cell query.
int LoadOne(const std::filesystem::path& file);
// What a reader built on libzip pays at least: the parts inflated through zip_fread alone; then
// inflated and walked by a bare tag walk; then inflated and parsed by expat with handlers that do
// nothing.
int FloorOne(const std::filesystem::path& file);

} // namespace quillmere
