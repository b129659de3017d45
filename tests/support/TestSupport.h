#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>

#include "engine/Cp1251.h"
#include "engine/Tools.h"

namespace quillmere {

// Shows SheetNotFound (-13) in failure messages.
void PrintTo(ErrorCode code, std::ostream* os);

// Tests write Russian text as UTF-8; this gives its Windows-1251 bytes.
inline std::string W(std::string_view utf8) { return Utf8ToCp1251(utf8); }

// An empty folder of its own, removed with everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

std::string ReadFileBytes(const std::filesystem::path& file);

// A file or folder under tests/data, found through QUILLMERE_TEST_DATA, which the registration
// of every test executable sets; throws std::logic_error, failing the test, when it is unset.
std::filesystem::path TestData(std::string_view relative);

} // namespace quillmere
