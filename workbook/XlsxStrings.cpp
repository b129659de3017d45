#include "workbook/XlsxStrings.h"

#include <cassert>
#include <chrono>
#include <limits>
#include <map>
#include <tuple>

#include "workbook/OoxmlEscapes.h"
#include "workbook/ReadFailure.h"
#include "workbook/RichTextFont.h"
#include "workbook/XlsxStyles.h"
#include "workbook/XmlParts.h"
#include "workbook/XmlValues.h"

namespace quillmere {

namespace {

constexpr std::size_t kMaxStringBytes = std::numeric_limits<std::uint32_t>::max() - 1;
constexpr std::size_t kMaxSharedFonts = 4096;
// Bounds of the arrays' address ranges, none of them reachable under the zip limit of 4 GiB a
// part: an item takes at least five bytes (<si/>), a rich one with text 24.
constexpr std::size_t kMaxStrings = std::size_t { 1 } << 30;
constexpr std::size_t kMaxRichStrings = std::size_t { 1 } << 28;
constexpr std::uint32_t kNarrow = std::numeric_limits<std::uint32_t>::max();

class SharedStringsHandler final : public XmlHandler {
public:
    SharedStringsHandler(SharedStrings& strings, const std::atomic<bool>& cancel)
        : m_strings(strings)
        , m_cancel(cancel)
    { }

    // The attributes are read where they are: only a rich run's properties have any to read.
    void StartTag(std::string_view name, const XmlAttributes& attributes) override
    {
        // <t> and <si> without a prefix are nearly every tag of the part: told by their bytes.
        if (name.size() == 1 && name[0] == 't') {
            if (m_inItem) {
                m_item.StartText();
                SetWantText(m_item.WantText());
            }
        } else if (name == "si") {
            StartItem();
        } else {
            OtherStart(LocalName(name), attributes);
        }
    }
    void EndElement(std::string_view name) override
    {
        if (name.size() == 1 && name[0] == 't') {
            if (m_inItem)
                m_item.EndText();
        } else if (name == "si") {
            if (m_inItem)
                EndItem();
        } else {
            OtherEnd(LocalName(name));
        }
        SetWantText(m_inItem && m_item.WantText());
    }
    void Text(std::string_view text) override { m_item.Append(text); }

private:
    void StartItem()
    {
        m_inItem = true;
        m_item.Reset(m_strings.NextText());
    }
    [[gnu::noinline]] void EndItem()
    {
        m_inItem = false;
        m_item.Finish();
        m_strings.Add(m_item.Text(), m_item.Cut(),
            m_item.rich && m_item.font.anyText ? &m_item.font : nullptr);
        if (m_cancel.load(std::memory_order_relaxed))
            RequestStop(); // the sheet failed: its strings are not needed
    }
    // The tags besides <t> and <si> without a prefix, by local name.
    [[gnu::noinline]] void OtherStart(std::string_view local, const XmlAttributes& attributes)
    {
        if (local == "si") {
            StartItem();
        } else if (m_inItem) {
            m_item.Start(local, attributes);
            SetWantText(m_item.WantText());
        }
    }
    [[gnu::noinline]] void OtherEnd(std::string_view local)
    {
        if (local == "si" && m_inItem)
            EndItem();
        else if (m_inItem)
            m_item.End(local);
    }

    SharedStrings& m_strings;
    const std::atomic<bool>& m_cancel;
    StringCollector m_item;
    bool m_inItem = false;
};

} // namespace

void StringCollector::Start(std::string_view local, const XmlAttributes& attributes)
{
    if (local == "t") {
        StartText();
    } else if (local == "r") {
        m_inRun = true;
        rich = true;
        m_run = {};
        m_runStart = m_given;
    } else if (local == "rPh") {
        ++m_phonetic;
    } else if (m_inRun && local == "rPr") {
        m_inRunProperties = true;
        m_run.plain = false;
    } else if (m_inRunProperties && local == "b") {
        m_run.bold = FlagElement(attributes.ExpatList());
    } else if (m_inRunProperties && local == "sz") {
        const std::string_view* value = attributes.Find("val");
        const auto size = ParseXmlDouble(value ? *value : "");
        if (size && *size > 0 && *size < 1000)
            m_run.size = *size;
    }
}

void StringCollector::End(std::string_view local)
{
    if (local == "t") {
        EndText();
    } else if (local == "r") {
        m_inRun = false;
        AddRun(m_run, m_given > m_runStart);
    } else if (local == "rPh") {
        --m_phonetic;
    } else if (local == "rPr") {
        m_inRunProperties = false;
    }
}

void StringCollector::AddRun(const Run& run, bool hasText)
{
    if (!hasText)
        return;
    if (!font.anyText) {
        font.firstPlain = run.plain;
        font.firstSize = run.size;
    }
    font.anyText = true;
    if (run.plain)
        font.anyPlainRun = true;
    else if (!run.bold)
        font.anyRegularRun = true;
}

CellFont RichFont::Apply(CellFont cell) const
{
    const RichTextFont rule { !anyText || anyPlainRun, !anyRegularRun,
        firstPlain ? std::nullopt : firstSize };
    return rule.Of(cell);
}

void StringCollector::Append(std::string_view utf8)
{
    m_given += utf8.size();
    if (m_waiting.empty() && utf8.find('_') == std::string_view::npos) {
        m_text.Append(utf8); // the common case: no escape, nothing waits
        return;
    }
    if (m_text.Text().size() == SheetStore::kMaxCellText) {
        m_text.Append(utf8); // full: only the cut is noted
        return;
    }
    m_waiting.append(utf8);
    std::string decoded;
    const std::size_t used = DecodeOoxmlEscapes(m_waiting, decoded, EscapesEnd::Later);
    m_waiting.erase(0, used);
    m_text.Append(decoded);
}

void StringCollector::Finish()
{
    if (m_waiting.empty())
        return; // the common case: no escape waits
    std::string decoded;
    DecodeOoxmlEscapes(m_waiting, decoded, EscapesEnd::Here);
    m_waiting.clear();
    m_text.Append(decoded);
}

SharedStrings::SharedStrings()
    : m_text(kMaxStringBytes + SheetStore::kMaxCellText + 1)
    , m_groups(kMaxStrings / kGroupSize)
    , m_ends(kMaxStrings)
    // A wide group's text passes kWideEnd bytes, and the groups' texts do not overlap.
    , m_wideEnds((kMaxStringBytes / kWideEnd + 1) * kGroupSize)
    , m_rich(kMaxRichStrings)
    , m_fonts(kMaxRichStrings)
{ }

char* SharedStrings::NextText()
{
    m_text.Commit(std::size_t { m_textEnd } + SheetStore::kMaxCellText + 1);
    return m_text.data() + m_textEnd;
}

void SharedStrings::Add(std::string_view text, bool cut, const RichFont* rich)
{
    assert(text.empty() || text.data() == m_text.data() + m_textEnd);
    if (text.size() + 1 > kMaxStringBytes - m_textEnd)
        ThrowDamaged("общие строки занимают больше 4 ГиБ");
    if (rich)
        AddRich(*rich);
    const std::uint32_t begin = m_textEnd;
    m_textEnd += static_cast<std::uint32_t>(text.size());
    // A cut string keeps one byte past the cap, so that the store cuts and counts it in each
    // cell that shows it, as it does any other text past the cap.
    if (cut)
        m_text[m_textEnd++] = ' ';
    if (m_count % kGroupSize == 0)
        StartGroup(begin);
    if (m_textEnd - m_groupStart < kWideEnd)
        m_ends[m_count] = static_cast<std::uint16_t>(m_textEnd - m_groupStart);
    else
        AddWideEnd();
    m_published.store(++m_count, std::memory_order_release);
    if (m_count % kNotifyEvery == 0)
        Notify();
}

void SharedStrings::StartGroup(std::uint32_t begin)
{
    m_groups.Commit(std::size_t { m_count / kGroupSize } + 1);
    m_groups[m_count / kGroupSize] = { begin, kNarrow };
    m_ends.Commit(std::size_t { m_count } + kGroupSize);
    m_groupStart = begin;
}

// The end of the string m_count, where its group's text passes what two bytes hold.
void SharedStrings::AddWideEnd()
{
    Group& group = m_groups[m_count / kGroupSize];
    const std::uint32_t within = m_count % kGroupSize;
    if (group.wide == kNarrow) {
        // Readers of the strings before keep their two-byte ends; the block holds them too, so
        // that a wide string finds its start in it.
        m_wideEnds.Commit(std::size_t { m_wideCount + 1 } * kGroupSize);
        std::uint32_t* block = &m_wideEnds[std::size_t { m_wideCount } * kGroupSize];
        for (std::uint32_t i = 0; i < within; ++i)
            block[i] = group.start + m_ends[m_count - within + i];
        group.wide = m_wideCount++;
    }
    m_wideEnds[std::size_t { group.wide } * kGroupSize + within] = m_textEnd;
    m_ends[m_count] = kWideEnd;
}

SheetStore::TextRef SharedStrings::WideAt(std::uint32_t index) const
{
    const Group& group = m_groups[index / kGroupSize];
    const std::uint32_t within = index % kGroupSize;
    const std::uint32_t* block = &m_wideEnds[std::size_t { group.wide } * kGroupSize];
    const std::uint32_t begin = within > 0 ? block[within - 1] : group.start;
    return { begin, block[within] - begin };
}

void SharedStrings::Complete()
{
    {
        const std::lock_guard lock(m_mutex);
        m_complete = true;
    }
    m_grown.notify_all();
}

void SharedStrings::Notify()
{
    // Taken and left after the count was stored: see the class comment.
    {
        const std::lock_guard lock(m_mutex);
    }
    m_grown.notify_all();
}

std::uint32_t SharedStrings::WaitFor(std::uint32_t index)
{
    std::unique_lock lock(m_mutex);
    m_grown.wait(lock, [&] { return index < Published() || m_complete; });
    return Published();
}

namespace {

std::uint32_t Load(const std::uint32_t& field)
{
    return std::atomic_ref(const_cast<std::uint32_t&>(field)).load(std::memory_order_relaxed);
}

void Store(std::uint32_t& field, std::uint32_t value)
{
    std::atomic_ref(field).store(value, std::memory_order_relaxed);
}

} // namespace

void SharedStrings::AddRich(const RichFont& rich)
{
    const std::uint32_t font = FontIndex(rich);
    RichString* last = m_richCount > 0 ? &m_rich[m_richCount - 1] : nullptr;
    if (last && last->index + 1 == m_count && (last->font & ~kRunStart) == font) {
        const bool endsRun = m_richCount > 1 && (m_rich[m_richCount - 2].font & kRunStart) != 0;
        if (endsRun) {
            Store(last->index, m_count); // the run grows by this string
            return;
        }
        Store(last->font, font | kRunStart); // the string before starts a run that ends here
    }
    m_rich.Commit(std::size_t { m_richCount } + 1);
    m_rich[m_richCount] = { m_count, font };
    m_richPublished.store(++m_richCount, std::memory_order_release);
}

const RichFont* SharedStrings::RichFontOf(std::uint32_t index) const
{
    const RichString* begin = m_rich.data();
    const RichString* end = begin + m_richPublished.load(std::memory_order_acquire);
    // The last entry at or before `index`: the string itself, or the start of its run.
    const RichString* after = std::upper_bound(begin, end, index,
        [](std::uint32_t key, const RichString& entry) { return key < Load(entry.index); });
    if (after == begin)
        return nullptr;
    const RichString& entry = after[-1];
    const std::uint32_t font = Load(entry.font);
    if (Load(entry.index) != index && (font & kRunStart) == 0)
        return nullptr;
    return &m_fonts[font & ~kRunStart];
}

std::string_view SharedStrings::AllText() const
{
    const std::uint32_t count = Published();
    if (count == 0)
        return { m_text.data(), 0 };
    const SheetStore::TextRef last = At(count - 1);
    return { m_text.data(), std::size_t { last.offset } + last.length };
}

// The index in m_fonts of an equal font, added when there is none. Past kMaxSharedFonts distinct
// ones each rich string gets its own: the lookup stays small.
std::uint32_t SharedStrings::FontIndex(const RichFont& font)
{
    const auto key = std::make_tuple(font.anyPlainRun, font.anyRegularRun, font.firstPlain,
        font.firstSize.has_value(), font.firstSize.value_or(0));
    if (const auto found = m_fontIndex.find(key); found != m_fontIndex.end())
        return found->second;
    const std::uint32_t index = m_fontCount++;
    m_fonts.Commit(m_fontCount);
    m_fonts[index] = font;
    if (m_fontIndex.size() < kMaxSharedFonts)
        m_fontIndex.emplace(key, index);
    return index;
}

void StringsReader::Start(ZipArchive archive, const std::string& part, SharedStrings& strings)
{
    m_thread = std::thread([this, archive = std::move(archive), part, &strings]() {
        try {
            SharedStringsHandler handler(strings, m_cancel);
            ParseXmlEntry(archive, part, handler);
        } catch (...) {
            m_failure = std::current_exception();
        }
        strings.Complete();
        const std::lock_guard lock(m_doneMutex);
        m_done = true;
        m_doneChanged.notify_all();
    });
}

bool StringsReader::Finish(const std::function<bool()>& cancelled)
{
    if (m_thread.joinable() && cancelled) {
        std::unique_lock lock(m_doneMutex);
        while (!m_done) {
            if (cancelled()) {
                lock.unlock();
                m_cancel = true;
                m_thread.join();
                return false;
            }
            m_doneChanged.wait_for(lock, std::chrono::milliseconds(20));
        }
    }
    if (m_thread.joinable())
        m_thread.join();
    if (m_failure)
        std::rethrow_exception(m_failure);
    return true;
}

} // namespace quillmere
