#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "workbook/CappedText.h"
#include "workbook/CellValues.h"
#include "workbook/SheetStore.h"
#include "workbook/StableArray.h"
#include "workbook/XmlHandler.h"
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
    // Starts the next item; its text goes to `textBuffer` (see CappedText::ClearInto) when given.
    void Reset(char* textBuffer = nullptr)
    {
        if (textBuffer)
            m_text.ClearInto(textBuffer);
        else
            m_text.Clear();
        m_waiting.clear();
        m_given = 0;
        rich = false;
        font = {};
        m_phonetic = 0;
        m_inText = m_inRun = m_inRunProperties = false;
    }

    // An element inside the item, by local name.
    void Start(std::string_view local, const XmlAttributes& attributes);

    void End(std::string_view local);
    // Start and End of a <t>, the element nearly every item holds.
    void StartText()
    {
        m_inText = true;
        m_textStart = m_given;
    }
    void EndText()
    {
        m_inText = false;
        if (!m_inRun && m_phonetic == 0 && m_given > m_textStart)
            AddRun({}, true);
    }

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
// store notes the cut in every cell that shows one); their text goes into the store whole, so
// that cells refer to it. Besides its text a string costs two and a quarter bytes (four more in
// a group of 32 whose text reaches 64 KiB), a rich one at most eight more: a book of fifty
// million empty strings stays at 113 MB.
//
// One thread fills them while others read them, with no lock and no copy for a string already
// read. The filling thread writes a string whole (text, end, rich entry, font) at addresses that
// never move, and only then stores the new count with release order: a thread that loads the
// count with acquire order (Published) may read every string below it. A thread that needs a
// string past the count waits (WaitFor) under the mutex until the count passes it or no more
// come. The filling thread takes the mutex and notifies every kNotifyEvery strings and at the
// end (Complete, also after a failure or a stop), each time after storing the count: a waiter
// that saw the old count under the mutex is waiting by then and is woken, and one that takes
// the mutex later sees the new count. So no wake-up is lost, and a waiter waits at most one
// batch past its string.
class SharedStrings final {
public:
    SharedStrings();

    // Of the filling thread. Room for the next string's text: SheetStore::kMaxCellText bytes
    // and one more; it stays where it is.
    char* NextText();
    // Adds the next string: its text, written from NextText on, cut or not, and its font when
    // it is rich. Throws WorksheetError when the strings would pass 4 GiB.
    void Add(std::string_view text, bool cut, const RichFont* rich);
    // No more strings come: the part ended, failed or was stopped.
    void Complete();

    // Of any thread. How many strings may be read now.
    std::uint32_t Published() const { return m_published.load(std::memory_order_acquire); }
    // Waits until string `index` is published or no more strings come; gives Published().
    std::uint32_t WaitFor(std::uint32_t index);
    // `index` < Published(): where its text lies in AllText().
    SheetStore::TextRef At(std::uint32_t index) const
    {
        const std::uint32_t end = m_ends[index];
        const std::uint32_t begin = index % kGroupSize > 0 ? m_ends[index - 1] : 0;
        if (end == kWideEnd) [[unlikely]]
            return WideAt(index);
        const std::uint32_t start = m_groups[index / kGroupSize].start;
        return { start + begin, end - begin };
    }
    // `index` < Published(): its text, Windows-1251, valid while the strings live.
    std::string_view View(std::uint32_t index) const
    {
        const SheetStore::TextRef text = At(index);
        return { m_text.data() + text.offset, text.length };
    }
    // `index` < Published(): the font of a rich string, null for a plain one.
    const RichFont* RichFontOf(std::uint32_t index) const;
    // The text of the strings published, one after the other.
    std::string_view AllText() const;
    // Gives the memory of the text back; for when the filling thread is done.
    void ReleaseText() { m_text.Release(); }

private:
    static constexpr std::uint32_t kNotifyEvery = 4096;

    // The strings in groups of kGroupSize: where a group's text starts, and the end of each of
    // its strings from there in two bytes. A group whose text reaches kWideEnd bytes is wide:
    // from the string that reaches it on, the ends are kWideEnd and the real ones sit in a block
    // of its own in m_wideEnds, which holds every end of the group (those before too).
    struct Group {
        std::uint32_t start;
        std::uint32_t wide; // its block in m_wideEnds, written once as the group becomes wide
    };
    static constexpr std::uint32_t kGroupSize = 32;
    static constexpr std::uint32_t kWideEnd = 0xFFFF;

    // Rich strings by index, with their font in m_fonts: eight bytes a rich string, since many
    // share one font, and sixteen a run of consecutive strings of one font, however long. An
    // entry whose font has kRunStart and the entry after it give the first and the last string
    // of a run. Only the last entry changes once written (as a run grows); it is read and
    // written as an atomic, so readers of the strings before it never race with that.
    struct RichString {
        std::uint32_t index;
        std::uint32_t font;
    };
    static constexpr std::uint32_t kRunStart = std::uint32_t { 1 } << 31;

    SheetStore::TextRef WideAt(std::uint32_t index) const;
    void StartGroup(std::uint32_t begin);
    void AddWideEnd();
    void Notify();
    void AddRich(const RichFont& font);
    std::uint32_t FontIndex(const RichFont& font);

    StableArray<char> m_text; // Windows-1251
    StableArray<Group> m_groups;
    // Where each string's text ends from its group's start: string i is m_text[m_ends[i - 1],
    // m_ends[i]) from there, from 0 for a group's first; kWideEnd in a wide group past its width.
    StableArray<std::uint16_t> m_ends;
    StableArray<std::uint32_t> m_wideEnds; // kGroupSize ends a wide group, from the text's start
    StableArray<RichString> m_rich;        // ascending by index
    StableArray<RichFont> m_fonts;
    std::atomic<std::uint32_t> m_published = 0;
    std::atomic<std::uint32_t> m_richPublished = 0;
    std::mutex m_mutex;
    std::condition_variable m_grown;
    bool m_complete = false; // under m_mutex

    // The filling thread's own.
    std::uint32_t m_count = 0;
    std::uint32_t m_textEnd = 0;
    std::uint32_t m_groupStart = 0; // of the last group
    std::uint32_t m_wideCount = 0;  // groups
    std::uint32_t m_richCount = 0;
    std::uint32_t m_fontCount = 0;
    std::map<std::tuple<bool, bool, bool, bool, double>, std::uint32_t> m_fontIndex;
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
    // Waits for the thread and throws what it threw. `cancelled`, when given, is asked while it
    // waits (a strings part may take much longer than its sheet); once it says true the thread
    // is stopped and false is returned.
    bool Finish(const std::function<bool()>& cancelled = {});

private:
    std::thread m_thread;
    std::atomic<bool> m_cancel = false;
    std::exception_ptr m_failure;
    std::mutex m_doneMutex;
    std::condition_variable m_doneChanged;
    bool m_done = false; // under m_doneMutex
};

} // namespace quillmere
