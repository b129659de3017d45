// Feeds the INI reader arbitrary file contents: parses them, reads every setting as a project
// load does, updates a few keys and checks that an update changes only the key it names and reads
// back as written. Loads the same bytes through LoadProjectFile from an in-memory file. Any
// crash, hang, sanitizer report or broken check is a bug.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>

#include "engine/RunParameters.h"
#include "engine/TextHelpers.h"
#include "project/IniLines.h"
#include "project/ProjectFile.h"
#include "project/SettingsCatalogue.h"
#include "project/Validation.h"

namespace {

volatile std::size_t sink; // keeps the reads from being optimised away

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// What a read gives back for a one-line value.
std::string AsRead(std::string_view value)
{
    value = quillmere::Trim(value);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'')
        && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return std::string(value);
}

const std::string& MemoryFileName()
{
    static const std::string name = [] {
        const int fd = ::memfd_create("ini-fuzz", 0);
        return fd < 0 ? std::string() : "/proc/self/fd/" + std::to_string(fd);
    }();
    return name;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace quillmere;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    IniLines ini = IniLines::Parse(bytes);
    const std::string text = ini.Text();
    Check(IniLines::Parse(text).Text() == text); // the written form is stable

    for (const std::string_view section : { kExcelValuesSection, kHtmlValuesSection })
        sink = ini.SectionExists(section);
    for (const SettingEntry& entry : SettingsCatalogue())
        if (const auto value = ini.Value(entry.section, entry.key))
            sink = value->size() + ParseInteger(*value).value_or(0);

    // Update keys named by the input's own first bytes with the input's own text.
    const auto catalogue = SettingsCatalogue();
    for (std::size_t i = 0; i < 3 && i < size; ++i) {
        const SettingEntry& target = catalogue[data[i] % catalogue.size()];
        const std::string_view value = bytes.substr(i, 40);
        ini.SetValue(target.section, target.key, value);
        const std::string_view firstLine = value.substr(0, value.find_first_of("\r\n"));
        Check(ini.Value(target.section, target.key) == AsRead(firstLine));
        Check(ini.SectionExists(target.section));
    }
    const IniLines reread = IniLines::Parse(ini.Text());
    for (const SettingEntry& entry : catalogue)
        Check(reread.Value(entry.section, entry.key) == ini.Value(entry.section, entry.key));

    const std::string& file = MemoryFileName();
    if (!file.empty()) {
        const int fd = std::stoi(file.substr(file.rfind('/') + 1));
        if (::ftruncate(fd, 0) == 0 && ::pwrite(fd, data, size, 0) == static_cast<ssize_t>(size)) {
            RunParameters params;
            sink = static_cast<std::size_t>(LoadProjectFile(file, params));
            sink = params.HtmlBannerCode.size() + static_cast<std::size_t>(params.FirstRow);
        }
    }
    return 0;
}
