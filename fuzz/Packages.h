#pragma once

// Workbooks made around fuzzed XML, so that an input can be the text of a few parts and still
// reach the readers through a real container.
#include <string>
#include <string_view>

#include "fuzz/FuzzInput.h"
#include "tests/support/SmallPackages.h"

namespace quillmere::fuzz {

// The first worksheet, the shared strings and the styles, separated by NUL bytes.
inline std::string XlsxPackage(std::string_view input)
{
    const auto parts = SplitAtNul(input, 3);
    return quillmere::XlsxPackage(parts[0], parts[1], parts[2]);
}

// content.xml and styles.xml, separated by a NUL byte.
inline std::string OdsPackage(std::string_view input)
{
    const auto parts = SplitAtNul(input, 2);
    return quillmere::OdsPackage(parts[0], parts[1]);
}

} // namespace quillmere::fuzz
