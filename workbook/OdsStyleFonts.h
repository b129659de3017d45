// The fonts of an .ods table's cell styles, each worked out and added to the store once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "workbook/OdsStyles.h"
#include "workbook/SheetStore.h"

namespace quillmere {

// A cell style's font and its id in the store.
struct OdsStyleFont {
    CellFont font;
    SheetStore::FontId id = 0;
};

// Most cells of a sheet share a few styles, whose chains of parents are walked only the first
// time each is asked for. The store and the styles must outlive it.
class OdsStyleFonts final {
public:
    OdsStyleFonts(SheetStore& store, const OdsStyles& styles)
        : m_store(store)
        , m_styles(styles)
    { }

    // The font of a cell style ("" for the default one) and its id in the store.
    OdsStyleFont Of(std::string_view style) { return Find(style, nullptr); }
    // The same for a cell of that column (from 1): cells of a column mostly share a style, so the
    // one its last cell had is tried first.
    OdsStyleFont OfCell(std::string_view style, int column)
    {
        std::uint8_t* const hint = column < static_cast<int>(m_styleHints.size())
            ? &m_styleHints[static_cast<std::size_t>(column)]
            : nullptr;
        if (hint && *hint != 0 && SameShortName(m_firstStyles[*hint - 1u].name, style))
            return m_firstStyles[*hint - 1u].font;
        return Find(style, hint);
    }

private:
    struct NamedStyleFont {
        std::string name;
        OdsStyleFont font;
    };
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const
        {
            return std::hash<std::string_view> {}(name);
        }
    };

    // Style names are mostly a few letters and a number ("ce3"), compared here byte by byte in
    // line; a call of memcmp would cost more than the compare.
    static bool SameShortName(std::string_view a, std::string_view b)
    {
        if (a.size() != b.size())
            return false;
        if (a.size() > 8)
            return std::memcmp(a.data(), b.data(), a.size()) == 0;
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (a[i] != b[i])
                return false;
        }
        return true;
    }

    // One of the first styles found is noted in `hint` (as its place plus one), when given.
    OdsStyleFont Find(std::string_view style, std::uint8_t* hint)
    {
        // The first few styles met are looked at before any hash: a price list's cells share
        // two or three, named in thousands of cells each.
        for (std::size_t i = 0; i < m_firstStyleCount; ++i) {
            if (SameShortName(m_firstStyles[i].name, style)) {
                if (hint)
                    *hint = static_cast<std::uint8_t>(i + 1);
                return m_firstStyles[i].font;
            }
        }
        return FindOther(style, hint);
    }
    // A style past the first few: from the hash, or worked out now.
    OdsStyleFont FindOther(std::string_view style, std::uint8_t* hint);

    SheetStore& m_store;
    const OdsStyles& m_styles;
    std::array<NamedStyleFont, 8> m_firstStyles;
    std::size_t m_firstStyleCount = 0;
    std::array<std::uint8_t, 64> m_styleHints {}; // by column, 0 for none
    std::unordered_map<std::string, OdsStyleFont, NameHash, std::equal_to<>> m_styleFonts;
};

} // namespace quillmere
