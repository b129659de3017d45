/*
 * Gives the tests readable error codes, a scratch folder tied to an object's lifetime, whole-file
 * reads and the lookup of test data. Setting up, reading and looking up throw on failure, so a
 * test stops there instead of comparing empty data; only the removal of the folder ignores errors.
 */
#include "tests/support/TestSupport.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace quillmere {

namespace {
const char* NameOf(ErrorCode code)
{
    // No default case, so a compiler that checks switches over enums can report a newly added
    // code.
    switch (code) {
    case ErrorCode::Success:
        return "Success";
    case ErrorCode::IniFileNotFound:
        return "IniFileNotFound";
    case ErrorCode::NotAnInteger:
        return "NotAnInteger";
    case ErrorCode::FieldsIncomplete:
        return "FieldsIncomplete";
    case ErrorCode::SheetNotFound:
        return "SheetNotFound";
    case ErrorCode::BadIniFormat:
        return "BadIniFormat";
    case ErrorCode::WorkbookUnavailable:
        return "WorkbookUnavailable";
    case ErrorCode::HtmlFileUnavailable:
        return "HtmlFileUnavailable";
    case ErrorCode::DelimiterTooLong:
        return "DelimiterTooLong";
    case ErrorCode::WorkbookNotFound:
        return "WorkbookNotFound";
    case ErrorCode::HtmlGenerationFailed:
        return "HtmlGenerationFailed";
    case ErrorCode::HeadingRowMissing:
        return "HeadingRowMissing";
    case ErrorCode::SitemapUrlInvalid:
        return "SitemapUrlInvalid";
    case ErrorCode::IndexFileNameInvalid:
        return "IndexFileNameInvalid";
    case ErrorCode::RunCancelled:
        return "RunCancelled";
    }
    // A value outside the list still prints with its number, as "ErrorCode (-99)" for -99.
    return "ErrorCode";
}
} // namespace

void PrintTo(ErrorCode code, std::ostream* os)
{
    *os << NameOf(code) << " (" << static_cast<std::int32_t>(code) << ")";
}

TempDir::TempDir()
{
    // mkdtemp overwrites the six X's in place, so the template must be a writable string that ends
    // in them.
    std::string pattern
        = (std::filesystem::temp_directory_path() / "quillmere-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a temporary folder");
    m_path = pattern;
}

TempDir::~TempDir()
{
    // The error_code overloads keep the destructor from throwing. Owner rights come back first,
    // since a folder that a test made read-only could not be emptied.
    std::error_code ignored;
    std::filesystem::permissions(
        m_path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(m_path, ignored);
}

std::string ReadFileBytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + file.string());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::filesystem::path TestData(std::string_view relative)
{
    const char* root = std::getenv("QUILLMERE_TEST_DATA");
    // An empty variable counts as unset; otherwise the path would be taken from the current
    // folder.
    if (!root || !*root)
        throw std::logic_error("QUILLMERE_TEST_DATA is not set: run the tests through ctest");
    return std::filesystem::path(root) / relative;
}

} // namespace quillmere
