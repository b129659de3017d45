// Names of .ods elements and attributes compared as the readers see them most: exactly.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

#include "workbook/XmlHandler.h"

namespace quillmere {

// Whether `name` is exactly `literal`. The literal's length is known where this is used, so the
// compare is the length and a few whole words in line, not a call: a cell's tags and attributes
// are told apart this way many times in every row.
template <std::size_t N>
[[gnu::always_inline]] inline bool NameIs(std::string_view name, const char (&literal)[N])
{
    return name.size() == N - 1 && std::memcmp(name.data(), literal, N - 1) == 0;
}

// The value of the attribute named exactly `literal`, or nullptr when the tag has none.
template <std::size_t N>
inline const std::string_view* FindNamed(const XmlAttributes& attributes, const char (&literal)[N])
{
    for (const XmlAttributes::Attribute& attribute : attributes) {
        if (NameIs(attribute.name, literal))
            return &attribute.value;
    }
    return nullptr;
}

} // namespace quillmere
