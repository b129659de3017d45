#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "workbook/CappedText.h"
#include "workbook/CellValues.h"
#include "workbook/MappedArray.h"
#include "workbook/SheetStore.h"
#include "workbook/ZipArchive.h"

namespace quillmere {

// The strings of an .xlsx: the text of string items, their rich-text font, and the shared
// strings part read on a thread of its own while the sheet is parsed.

// What a rich string says of its own font; the runs without properties take the cell's font.
struct RichFont {
    bool anyText = false;
    bool anyPlainRun = false;   // text in a run without properties
    bool anyRegularRun = false; // text in a run whose properties are not bold
    bool firstPlain = true;
    std::optional<double> firstSize; // of the first run with text, when it sets one

    // The cell's font as the runs change it.
    CellFont Apply(CellFont cell) const;
};

// Text of a string item (<si>, <is>): its <t> and its runs' <t>, phonetic guides left out. The
// text is converted and cut to the store's cap as it arrives (see CappedText).
class StringCollector {
public:
    void Reset()
    {
        m_text.Clear();
        m_waiting.clear();
        m_given = 0;
        rich = false;
        font = {};
        m_phonetic = 0;
        m_inText = m_inRun = m_inRunProperties = false;
    }

    // An element inside the item, by local name.
    void Start(std::string_view local, const char** attributes);

    void End(std::string_view local);

    bool WantText() const { return m_inText && m_phonetic == 0; }

    // Text of the parser, only while WantText; the _xHHHH_ escapes are undone.
    void Append(std::string_view utf8);
    // Ends the item: decodes what still waited for the bytes after it.
    void Finish();

    // Windows-1251, at most SheetStore::kMaxCellText bytes; complete after Finish.
    std::string_view Text() const { return m_text.Text(); }
    bool Cut() const { return m_text.Cut(); }

    bool rich = false;
    RichFont font;

private:
    struct Run {
        bool plain = true;
        bool bold = false; // a run's properties state all of them: no <b> is not bold
        std::optional<double> size;
    };

    void AddRun(const Run& run, bool hasText);

    CappedText m_text;
    std::string m_waiting;     // UTF-8 of an escape not yet whole
    std::uint64_t m_given = 0; // bytes of text the item gave, kept or not: where its runs start
    int m_phonetic = 0;
    bool m_inText = false;
    bool m_inRun = false;
    bool m_inRunProperties = false;
    std::uint64_t m_textStart = 0;
    std::uint64_t m_runStart = 0;
    Run m_run;
};

// The shared strings, converted once and each cut to the store's cap (one byte past it, so the
// store notes the cut in every cell that shows one); their text goes into the
// store whole, so that cells refer to it. Besides its text a string costs four bytes, a rich one
// eight more: a book of fifty million empty strings stays at 200 MB. While a StringsReader
// fills them, they are read only under `mutex`: each item is added under it and `grown` tells of
// it, and of `complete`, the end.
struct SharedStrings {
    MappedArray<char> text; // Windows-1251
    // Where each string's text ends: string i is text[ends[i - 1], ends[i]), from 0 for the first.
    MappedArray<std::uint32_t> ends;
    // The rich strings by string index, ascending, each with its font in `richFonts`: eight bytes
    // a rich string, since many share one font.
    struct RichString {
        std::uint32_t index;
        std::uint32_t font;
    };
    MappedArray<RichString> rich;
    std::vector<RichFont> richFonts;
    std::mutex mutex;
    std::condition_variable grown;
    bool complete = false;

    std::size_t Size() const { return ends.size(); }
    // `index` < Size(); an offset into `text`.
    SheetStore::TextRef At(std::size_t index) const
    {
        const std::uint32_t begin = index > 0 ? ends[index - 1] : 0;
        return { begin, ends[index] - begin };
    }
    const RichFont* RichFontOf(std::uint32_t index) const
    {
        const auto found = std::lower_bound(rich.begin(), rich.end(), index,
            [](const RichString& entry, std::uint32_t key) { return entry.index < key; });
        return found != rich.end() && found->index == index ? &richFonts[found->font] : nullptr;
    }
};

// Runs a SharedStringsHandler on a thread of its own. Finish waits for it and throws what it
// threw; leaving the scope any other way stops it and waits, so it never outlives its strings.
class StringsReader {
public:
    StringsReader() = default;
    StringsReader(const StringsReader&) = delete;
    StringsReader& operator=(const StringsReader&) = delete;
    ~StringsReader()
    {
        m_cancel = true;
        if (m_thread.joinable())
            m_thread.join();
    }

    // Reads the part into `strings`, which must outlive the reader.
    void Start(ZipArchive archive, const std::string& part, SharedStrings& strings);
    // Waits for the thread and throws what it threw.
    void Finish();

private:
    std::thread m_thread;
    std::atomic<bool> m_cancel = false;
    std::exception_ptr m_failure;
};

} // namespace quillmere
