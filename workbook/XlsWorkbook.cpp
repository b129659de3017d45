#include "workbook/XlsWorkbook.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <gsf/gsf.h>

#include "engine/Cp1251.h"
#include "engine/WorksheetAccess.h"
#include "workbook/CellValues.h"

namespace quillmere {

namespace {
// Nothing a price list needs comes near this; a larger stream is refused before it is read.
constexpr std::size_t kMaxStreamBytes = std::size_t { 512 } << 20;
constexpr int kMaxRows = 65536;
constexpr int kMaxColumns = 256;
// Records index fonts and cell formats with 16 bits; those past it are never used.
constexpr std::size_t kMaxIndex = 0xFFFF;
constexpr std::size_t kMaxSheets = 0xFFFF;
// A character reference makes text up to four times its stored bytes; past this it is refused.
constexpr std::size_t kMaxSharedText = std::size_t { 1 } << 30;

namespace Id {
constexpr std::uint16_t Formula = 0x0006;
constexpr std::uint16_t Eof = 0x000A;
constexpr std::uint16_t DateMode = 0x0022;
constexpr std::uint16_t FilePass = 0x002F;
constexpr std::uint16_t Font = 0x0031;
constexpr std::uint16_t Continue = 0x003C;
constexpr std::uint16_t CodePage = 0x0042;
constexpr std::uint16_t DefColWidth = 0x0055;
constexpr std::uint16_t ColInfo = 0x007D;
constexpr std::uint16_t WsBool = 0x0081;
constexpr std::uint16_t BoundSheet = 0x0085;
constexpr std::uint16_t StandardWidth = 0x0099;
constexpr std::uint16_t MulRk = 0x00BD;
constexpr std::uint16_t MulBlank = 0x00BE;
constexpr std::uint16_t RString = 0x00D6;
constexpr std::uint16_t Xf = 0x00E0;
constexpr std::uint16_t MergeCells = 0x00E5;
constexpr std::uint16_t Sst = 0x00FC;
constexpr std::uint16_t LabelSst = 0x00FD;
constexpr std::uint16_t Dimensions = 0x0200;
constexpr std::uint16_t Blank = 0x0201;
constexpr std::uint16_t Number = 0x0203;
constexpr std::uint16_t Label = 0x0204;
constexpr std::uint16_t BoolErr = 0x0205;
constexpr std::uint16_t String = 0x0207;
constexpr std::uint16_t Row = 0x0208;
constexpr std::uint16_t Array = 0x0221;
constexpr std::uint16_t Table = 0x0236;
constexpr std::uint16_t Rk = 0x027E;
constexpr std::uint16_t Format = 0x041E;
constexpr std::uint16_t ShrFmla = 0x04BC;
constexpr std::uint16_t Bof = 0x0809;
// Older BIFF versions, told apart only to name them in the error.
constexpr std::uint16_t Bof2 = 0x0009;
constexpr std::uint16_t Bof3 = 0x0209;
constexpr std::uint16_t Bof4 = 0x0409;
} // namespace Id

[[noreturn]] void Corrupt(const std::string& what)
{
    throw WorksheetError("файл повреждён: " + what);
}

std::uint16_t Get16(const char* p)
{
    return static_cast<std::uint16_t>(
        static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[1]) << 8);
}

std::uint32_t Get32(const char* p)
{
    return static_cast<std::uint32_t>(Get16(p)) | static_cast<std::uint32_t>(Get16(p + 2)) << 16;
}

double GetDouble(const char* p)
{
    const std::uint64_t bits
        = static_cast<std::uint64_t>(Get32(p)) | static_cast<std::uint64_t>(Get32(p + 4)) << 32;
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// An RK number: bit 1 marks a 30-bit integer, else the top 30 bits of a double; bit 0 marks
// a value stored times 100.
double RkValue(std::uint32_t rk)
{
    double value;
    if (rk & 2) {
        value = static_cast<double>(static_cast<std::int32_t>(rk) >> 2);
    } else {
        const std::uint64_t bits = static_cast<std::uint64_t>(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&value, &bits, sizeof value);
    }
    return (rk & 1) ? value / 100 : value;
}

// Appends one UTF-16 code unit as Windows-1251, joining surrogate pairs; a character the code
// page lacks becomes a numeric character reference.
class Cp1251Sink {
public:
    explicit Cp1251Sink(std::string& out)
        : m_out(out)
    { }
    ~Cp1251Sink() { Flush(); }

    void Unit(char16_t unit)
    {
        if (unit >= 0xD800 && unit < 0xDC00) {
            Flush();
            m_high = unit;
            return;
        }
        if (unit >= 0xDC00 && unit < 0xE000) {
            if (m_high) {
                Put(0x10000 + ((static_cast<char32_t>(m_high) - 0xD800) << 10) + (unit - 0xDC00));
                m_high = 0;
            } else {
                Put(0xFFFD);
            }
            return;
        }
        Flush();
        Put(unit);
    }

private:
    void Flush()
    {
        if (m_high) {
            Put(0xFFFD);
            m_high = 0;
        }
    }
    void Put(char32_t cp)
    {
        if (const int byte = CodePointToCp1251(cp); byte >= 0)
            m_out += static_cast<char>(byte);
        else
            m_out += "&#" + std::to_string(static_cast<std::uint32_t>(cp)) + ";";
    }

    std::string& m_out;
    char16_t m_high = 0;
};

std::string Hex(std::uint16_t value)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text = "0x";
    for (int shift = 12; shift >= 0; shift -= 4)
        text += kDigits[(value >> shift) & 0xF];
    return text;
}

// One record with the CONTINUE records that follow it, read front to back. The
// continuations are found in the stream as the reading reaches them, so a record costs no
// memory however many it has. Every read checks the bytes that are left: a record that
// claims more than it holds fails as corrupt.
class RecordData {
public:
    RecordData() = default;
    RecordData(std::string_view stream, std::uint16_t id, std::size_t body, std::size_t length)
        : m_stream(stream)
        , m_id(id)
        , m_first(stream.substr(body, length))
        , m_pos(body)
        , m_end(body + length)
    { }

    std::uint16_t Id() const { return m_id; }
    std::size_t Size() const { return m_first.size(); }
    // The bytes before any continuation, where the fixed fields of every record sit.
    std::string_view First() const { return m_first; }
    // Fails unless the fixed fields of `size` bytes are there.
    void Need(std::size_t size) const
    {
        if (m_first.size() < size)
            Corrupt(Name() + " короче, чем нужно");
    }

    std::uint8_t U8() { return static_cast<std::uint8_t>(*Take(1)); }
    std::uint16_t U16() { return Get16(Take(2)); }
    std::uint32_t U32() { return Get32(Take(4)); }
    void Skip(std::size_t count)
    {
        while (count > 0) {
            EnsureBytes();
            const std::size_t step = std::min(count, m_end - m_pos);
            m_pos += step;
            count -= step;
        }
    }
    bool AtEnd() { return m_pos == m_end && !NextPart(); }

    // `count` characters, one or two bytes each by the flags; a continuation that starts
    // inside the characters starts with a fresh flags byte.
    void Chars(std::size_t count, bool wide, std::string& out)
    {
        Cp1251Sink sink(out);
        while (count > 0) {
            if (m_pos == m_end) {
                if (!NextPart())
                    Corrupt(Name() + " обрывается посреди строки");
                wide = (U8() & 1) != 0;
                continue;
            }
            const std::size_t width = wide ? 2 : 1;
            const std::size_t available = (m_end - m_pos) / width;
            if (available == 0)
                Corrupt(Name() + " обрывается посреди символа");
            const std::size_t take = std::min(count, available);
            const char* p = m_stream.data() + m_pos;
            for (std::size_t i = 0; i < take; ++i, p += width)
                sink.Unit(wide ? Get16(p) : static_cast<unsigned char>(*p));
            m_pos += take * width;
            count -= take;
        }
    }

    // Raw bytes, for the 8-bit strings of BIFF5.
    std::string Bytes(std::size_t count)
    {
        std::string out;
        while (count > 0) {
            EnsureBytes();
            const std::size_t step = std::min(count, m_end - m_pos);
            out.append(m_stream.substr(m_pos, step));
            m_pos += step;
            count -= step;
        }
        return out;
    }

    std::string Name() const
    {
        switch (m_id) {
        case Id::Sst:
            return "запись SST";
        case Id::String:
            return "запись STRING";
        case Id::Label:
            return "запись LABEL";
        case Id::Format:
            return "запись FORMAT";
        case Id::BoundSheet:
            return "запись BOUNDSHEET";
        default:
            return "запись " + Hex(m_id);
        }
    }

private:
    // Moves to the next CONTINUE record when one follows the current part.
    bool NextPart()
    {
        while (m_end + 4 <= m_stream.size() && Get16(m_stream.data() + m_end) == Id::Continue) {
            const std::size_t length = Get16(m_stream.data() + m_end + 2);
            if (m_stream.size() - m_end - 4 < length)
                Corrupt("запись CONTINUE выходит за конец потока книги");
            m_pos = m_end + 4;
            m_end = m_pos + length;
            if (length > 0)
                return true;
        }
        return false;
    }
    void EnsureBytes()
    {
        if (m_pos == m_end && !NextPart())
            Corrupt(Name() + " короче, чем указано в ней");
    }
    const char* Take(std::size_t count)
    {
        EnsureBytes();
        // A fixed field never straddles a continuation.
        if (m_end - m_pos < count)
            Corrupt(Name() + " короче, чем указано в ней");
        const char* p = m_stream.data() + m_pos;
        m_pos += count;
        return p;
    }

    std::string_view m_stream;
    std::uint16_t m_id = 0;
    std::string_view m_first;
    std::size_t m_pos = 0;
    std::size_t m_end = 0;
};

// Walks the records of the stream from an offset, passing over continuations; each step
// moves on by at least the four bytes of a header, so the walk always ends.
class RecordWalker {
public:
    RecordWalker(std::string_view stream, std::size_t offset)
        : m_stream(stream)
        , m_pos(offset)
    { }

    // False at the end of the stream. A header or body past the end is corrupt.
    bool Next(RecordData& record)
    {
        if (m_pos >= m_stream.size())
            return false;
        std::uint16_t id = 0;
        const std::size_t body = ReadHeader(id);
        record = RecordData(m_stream, id, body, m_pos - body);
        while (m_pos + 4 <= m_stream.size() && Get16(m_stream.data() + m_pos) == Id::Continue)
            ReadHeader(id);
        return true;
    }

private:
    std::size_t ReadHeader(std::uint16_t& id)
    {
        if (m_stream.size() - m_pos < 4)
            Corrupt("поток книги обрывается посреди заголовка записи");
        id = Get16(m_stream.data() + m_pos);
        const std::size_t length = Get16(m_stream.data() + m_pos + 2);
        if (m_stream.size() - m_pos - 4 < length)
            Corrupt("запись " + Hex(id) + " выходит за конец потока книги");
        const std::size_t body = m_pos + 4;
        m_pos = body + length;
        return body;
    }

    std::string_view m_stream;
    std::size_t m_pos;
};

struct Font {
    double size = 10;
    bool bold = false;
};

struct Xf {
    std::uint16_t font = 0;
    std::uint16_t format = 0;
};

struct SharedString {
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
    std::int32_t rich = -1; // index into the rich-text table, or -1
};

// The font runs of a rich string: a run sets the font from its character on.
struct RichText {
    std::uint32_t firstRun = 0;
    std::uint32_t runCount = 0;
    std::uint32_t charCount = 0;
};

struct Run {
    std::uint16_t firstChar;
    std::uint16_t font;
};

struct SheetInfo {
    std::uint32_t offset = 0;
};

class XlsWorkbook final : public WorkbookSource {
public:
    explicit XlsWorkbook(std::string stream);

    const std::vector<SheetEntry>& Sheets() const override { return m_sheets; }
    SheetStore LoadSheet(std::size_t index) override;

private:
    bool Biff8() const { return m_biffVersion == 8; }
    void ReadGlobals();
    void ReadSharedStrings(RecordData& record);
    // A string whose length field is 8 bits (BOUNDSHEET) or 16 bits; its characters in
    // BIFF8 flagged one- or two-byte, in BIFF5 the bytes of the CODEPAGE.
    std::string ReadString(RecordData& record, bool shortLength);
    std::string Decode8Bit(std::string_view bytes) const;
    SheetKind PeekKind(std::uint32_t offset) const;

    // What a rich string's runs say of its font, the same for every cell that shows it.
    struct RichSummary {
        bool known = false;
        bool runsBold = true;      // every run that covers characters is bold
        bool cellFontText = false; // characters before the first run show in the cell's font
        int firstFont = -1;        // the font of the first character, or -1 for the cell's
    };
    const RichSummary& Summary(std::size_t rich);

    const Font& FontAt(std::uint32_t index) const;
    const Xf& XfAt(std::uint32_t index) const;

    std::string m_stream;
    int m_biffVersion = 8;
    int m_codePage = 1252;
    bool m_date1904 = false;
    std::vector<SheetEntry> m_sheets;
    std::vector<SheetInfo> m_sheetInfo;
    // By FONT index. The format skips the index 4; it holds a copy of the font after it, which
    // is what a writer that forgot the gap means by it.
    std::vector<Font> m_fonts;
    std::vector<Xf> m_xfs;
    std::unordered_map<std::uint16_t, bool> m_dateFormats; // by custom FORMAT id: shows a date
    std::string m_sharedText;
    std::vector<SharedString> m_shared;
    std::vector<RichText> m_rich;
    std::vector<Run> m_runs;
    std::vector<RichSummary> m_richSummaries; // by rich string, filled as cells use them
};

XlsWorkbook::XlsWorkbook(std::string stream)
    : m_stream(std::move(stream))
{
    ReadGlobals();
}

const Font& XlsWorkbook::FontAt(std::uint32_t index) const
{
    if (index >= m_fonts.size())
        Corrupt("ссылка на несуществующий шрифт " + std::to_string(index));
    return m_fonts[index];
}

const XlsWorkbook::RichSummary& XlsWorkbook::Summary(std::size_t index)
{
    if (m_richSummaries.size() != m_rich.size())
        m_richSummaries.assign(m_rich.size(), {});
    RichSummary& summary = m_richSummaries[index];
    if (summary.known)
        return summary;
    const RichText& rich = m_rich[index];
    const std::uint32_t firstRunChar
        = rich.runCount > 0 ? m_runs[rich.firstRun].firstChar : rich.charCount;
    summary.cellFontText = std::min(firstRunChar, rich.charCount) > 0;
    bool coveredByRuns = false;
    for (std::uint32_t r = 0; r < rich.runCount; ++r) {
        const Run& run = m_runs[rich.firstRun + r];
        const std::uint32_t next
            = r + 1 < rich.runCount ? m_runs[rich.firstRun + r + 1].firstChar : rich.charCount;
        if (std::min(next, rich.charCount) <= run.firstChar)
            continue; // a run of no characters shows nothing
        const Font& runFont = FontAt(run.font);
        if (run.firstChar == 0)
            summary.firstFont = run.font;
        summary.runsBold = summary.runsBold && runFont.bold;
        coveredByRuns = true;
    }
    if (!coveredByRuns)
        summary.cellFontText = true; // runs that cover nothing leave the cell's font
    summary.known = true;
    return summary;
}

const Xf& XlsWorkbook::XfAt(std::uint32_t index) const
{
    if (index >= m_xfs.size())
        Corrupt("ячейка ссылается на несуществующий формат ячейки (XF) " + std::to_string(index)
            + ", а их " + std::to_string(m_xfs.size()));
    return m_xfs[index];
}

std::string XlsWorkbook::Decode8Bit(std::string_view bytes) const
{
    if (m_codePage == 1251)
        return std::string(bytes);
    bool ascii = true;
    for (const char c : bytes)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii)
        return std::string(bytes);
    std::string charset;
    switch (m_codePage) {
    case 367:
        charset = "ASCII";
        break;
    case 10000:
    case 32768:
        charset = "MACINTOSH";
        break;
    case 1200: // 8-bit text under a UTF-16 code page: taken as Latin
    case 32769:
        charset = "CP1252";
        break;
    default:
        charset = "CP" + std::to_string(m_codePage);
        break;
    }
    gsize written = 0;
    gchar* utf8 = g_convert(bytes.data(), static_cast<gssize>(bytes.size()), "UTF-8",
        charset.c_str(), nullptr, &written, nullptr);
    if (!utf8) {
        // An unknown code page: keep what is plain ASCII and mark the rest.
        std::string out(bytes);
        for (char& c : out)
            if (static_cast<unsigned char>(c) >= 0x80)
                c = '?';
        return out;
    }
    std::string out = Utf8ToCp1251(std::string_view(utf8, written), Unmappable::CharacterReference);
    g_free(utf8);
    return out;
}

std::string XlsWorkbook::ReadString(RecordData& record, bool shortLength)
{
    const std::size_t count = shortLength ? record.U8() : record.U16();
    if (!Biff8())
        return Decode8Bit(record.Bytes(count));
    const std::uint8_t flags = record.U8();
    std::size_t runs = 0;
    std::size_t extension = 0;
    if (flags & 0x08)
        runs = record.U16();
    if (flags & 0x04)
        extension = record.U32();
    std::string out;
    record.Chars(count, (flags & 1) != 0, out);
    record.Skip(runs * 4);
    record.Skip(extension);
    return out;
}

void XlsWorkbook::ReadSharedStrings(RecordData& record)
{
    record.U32(); // the count of uses
    const std::uint32_t unique = record.U32();
    // Each string takes at least three bytes, so the count claimed cannot allocate more.
    m_shared.reserve(std::min<std::size_t>(unique, m_stream.size() / 3));
    for (std::uint32_t i = 0; i < unique && !record.AtEnd(); ++i) {
        const std::size_t count = record.U16();
        const std::uint8_t flags = record.U8();
        std::size_t runCount = 0;
        std::size_t extension = 0;
        if (flags & 0x08)
            runCount = record.U16();
        if (flags & 0x04)
            extension = record.U32();
        SharedString entry;
        entry.offset = static_cast<std::uint32_t>(m_sharedText.size());
        record.Chars(count, (flags & 1) != 0, m_sharedText);
        if (m_sharedText.size() > kMaxSharedText)
            Corrupt("таблица строк больше 1 ГиБ");
        entry.length = static_cast<std::uint32_t>(m_sharedText.size() - entry.offset);
        if (runCount > 0) {
            RichText rich;
            rich.firstRun = static_cast<std::uint32_t>(m_runs.size());
            rich.charCount = static_cast<std::uint32_t>(count);
            for (std::size_t r = 0; r < runCount; ++r) {
                const std::uint16_t firstChar = record.U16();
                const std::uint16_t font = record.U16();
                m_runs.push_back({ firstChar, font });
            }
            rich.runCount = static_cast<std::uint32_t>(runCount);
            entry.rich = static_cast<std::int32_t>(m_rich.size());
            m_rich.push_back(rich);
        }
        record.Skip(extension);
        m_shared.push_back(entry);
    }
}

void XlsWorkbook::ReadGlobals()
{
    RecordWalker walker(m_stream, 0);
    RecordData record;
    if (!walker.Next(record))
        Corrupt("поток книги пуст");
    if (record.Id() == Id::Bof2 || record.Id() == Id::Bof3 || record.Id() == Id::Bof4)
        throw WorksheetError("книги Excel версий 2-4 не поддерживаются");
    if (record.Id() != Id::Bof || record.Size() < 4)
        Corrupt("поток книги не начинается с записи BOF");
    const std::uint16_t version = record.U16();
    if (version == 0x0600)
        m_biffVersion = 8;
    else if (version == 0x0500)
        m_biffVersion = 5;
    else
        throw WorksheetError("неизвестная версия формата BIFF: " + Hex(version));
    if (record.U16() != 0x0005)
        Corrupt("первый раздел потока книги - не глобальный");

    bool ended = false;
    while (!ended && walker.Next(record)) {
        switch (record.Id()) {
        case Id::Eof:
            ended = true;
            break;
        case Id::FilePass:
            throw WorksheetError("книга зашифрована (защищена паролем)");
        case Id::CodePage:
            m_codePage = record.U16();
            break;
        case Id::DateMode:
            m_date1904 = record.U16() == 1;
            break;
        case Id::Font: {
            Font font;
            font.size = record.U16() / 20.0;
            record.U16();
            record.U16();
            font.bold = record.U16() >= 700;
            if (m_fonts.size() == 4)
                m_fonts.push_back(font); // the index 4 is skipped by the format
            if (m_fonts.size() <= kMaxIndex)
                m_fonts.push_back(font);
            break;
        }
        case Id::Xf: {
            Xf xf;
            xf.font = record.U16();
            xf.format = record.U16();
            if (m_xfs.size() <= kMaxIndex) // no cell can name one past it
                m_xfs.push_back(xf);
            break;
        }
        case Id::Format: {
            const std::uint16_t id = record.U16();
            const std::string code = ReadString(record, !Biff8());
            m_dateFormats[id] = IsDateFormatCode(code);
            break;
        }
        case Id::BoundSheet: {
            SheetInfo info;
            info.offset = record.U32();
            record.U8(); // visibility: a hidden sheet is still read
            const std::uint8_t type = record.U8();
            SheetEntry entry;
            entry.name = ReadString(record, true);
            entry.kind = type == 0 ? SheetKind::Worksheet
                : type == 2        ? SheetKind::Chart
                                   : SheetKind::Other;
            if (m_sheets.size() >= kMaxSheets)
                Corrupt("в книге больше " + std::to_string(kMaxSheets) + " листов");
            m_sheets.push_back(std::move(entry));
            m_sheetInfo.push_back(info);
            break;
        }
        case Id::Sst:
            if (Biff8())
                ReadSharedStrings(record);
            break;
        default:
            break;
        }
    }
    if (!ended)
        Corrupt("поток книги обрывается до конца глобального раздела");
    for (std::size_t i = 0; i < m_sheets.size(); ++i)
        if (m_sheets[i].kind == SheetKind::Worksheet)
            m_sheets[i].kind = PeekKind(m_sheetInfo[i].offset);
}

// A sheet listed as a worksheet may still be a macro or dialog sheet by its own BOF and
// WSBOOL. Damage found here is left for the sheet's load to report.
SheetKind XlsWorkbook::PeekKind(std::uint32_t offset) const
{
    try {
        if (offset >= m_stream.size())
            return SheetKind::Worksheet;
        RecordWalker walker(m_stream, offset);
        RecordData record;
        if (!walker.Next(record) || record.Id() != Id::Bof || record.Size() < 4)
            return SheetKind::Worksheet;
        record.U16();
        const std::uint16_t type = record.U16();
        if (type == 0x0020)
            return SheetKind::Chart;
        if (type != 0x0010)
            return SheetKind::Other;
        for (int steps = 0; steps < 64 && walker.Next(record); ++steps) {
            if (record.Id() == Id::WsBool)
                return (record.U16() & 0x0010) ? SheetKind::Other : SheetKind::Worksheet;
            if (record.Id() == Id::Eof || record.Id() == Id::Dimensions)
                break;
        }
    } catch (const WorksheetError&) { }
    return SheetKind::Worksheet;
}

SheetStore XlsWorkbook::LoadSheet(std::size_t index)
{
    SheetStore store(kMaxRows, kMaxColumns);

    // Fonts and date flags by XF; a bad font index fails only when a cell uses its XF.
    std::vector<int> xfFont(m_xfs.size(), -1);
    std::vector<bool> xfDate(m_xfs.size(), false);
    for (std::size_t i = 0; i < m_xfs.size(); ++i) {
        const Xf& xf = m_xfs[i];
        if (xf.font < m_fonts.size())
            xfFont[i] = store.AddFont({ m_fonts[xf.font].size, m_fonts[xf.font].bold });
        const auto custom = m_dateFormats.find(xf.format);
        xfDate[i] = custom != m_dateFormats.end() ? custom->second : IsDateFormatId(xf.format);
    }
    const auto fontOfXf = [&](std::uint32_t xf) -> SheetStore::FontId {
        XfAt(xf);
        if (xfFont[xf] < 0)
            FontAt(m_xfs[xf].font); // throws, naming the font
        return static_cast<SheetStore::FontId>(xfFont[xf]);
    };
    // Cells with no format of their own take the default cell format, XF 15.
    if (m_xfs.size() > 15 && xfFont[15] >= 0)
        store.SetDefaultFont(static_cast<SheetStore::FontId>(xfFont[15]));
    else if (!m_xfs.empty() && xfFont[0] >= 0)
        store.SetDefaultFont(static_cast<SheetStore::FontId>(xfFont[0]));
    else if (!m_fonts.empty())
        store.SetDefaultFont(store.AddFont({ m_fonts[0].size, m_fonts[0].bold }));

    const std::uint32_t offset = m_sheetInfo.at(index).offset;
    if (offset >= m_stream.size())
        Corrupt("начало листа за концом потока книги");
    RecordWalker walker(m_stream, offset);
    RecordData record;
    if (!walker.Next(record) || record.Id() != Id::Bof)
        Corrupt("лист не начинается с записи BOF");

    const auto checkColumn = [](std::uint16_t column) {
        if (column >= kMaxColumns)
            Corrupt("ячейка за краем листа: столбец " + std::to_string(column + 1));
    };
    const auto addNumber
        = [&](std::uint16_t row, std::uint16_t column, std::uint16_t xf, double value) {
              checkColumn(column);
              const SheetStore::FontId font = fontOfXf(xf);
              store.AddCell(row + 1, column + 1,
                  xfDate[xf] ? FormatDateSerial(value, m_date1904) : FormatNumber(value), font);
          };
    const auto addText
        = [&](std::uint16_t row, std::uint16_t column, std::uint16_t xf, std::string_view text) {
              checkColumn(column);
              store.AddCell(row + 1, column + 1, text, fontOfXf(xf));
          };

    struct Merge {
        int firstRow, lastRow, firstColumn, lastColumn;
    };
    std::vector<Merge> merges;
    std::vector<std::optional<SheetStore::TextRef>> storedShared(m_shared.size());
    bool standardWidth = false;
    bool pendingString = false; // a FORMULA with a string result waits for its STRING
    std::uint16_t pendingRow = 0;
    std::uint16_t pendingColumn = 0;
    std::uint16_t pendingXf = 0;
    int depth = 1;
    while (depth > 0) {
        if (!walker.Next(record))
            Corrupt("лист обрывается до записи EOF");
        const std::uint16_t id = record.Id();
        if (id == Id::Bof) {
            ++depth; // an embedded chart, skipped whole
            continue;
        }
        if (id == Id::Eof) {
            --depth;
            continue;
        }
        if (depth > 1)
            continue;
        if (pendingString && id != Id::String && id != Id::ShrFmla && id != Id::Array
            && id != Id::Table)
            pendingString = false;
        switch (id) {
        case Id::DefColWidth:
            if (!standardWidth) {
                // Characters without padding; the pixels are rounded up to a multiple of 8.
                const int chars = record.U16();
                const double pixels = std::ceil((chars * 7 + 5) / 8.0) * 8;
                store.SetDefaultColumnWidth(ColumnWidthFromPixels(pixels));
            }
            break;
        case Id::StandardWidth:
            store.SetDefaultColumnWidth(ColumnWidthFromStored(record.U16() / 256.0));
            standardWidth = true;
            break;
        case Id::ColInfo: {
            const int first = record.U16();
            const int last = std::min<int>(record.U16(), kMaxColumns - 1);
            const std::uint16_t width = record.U16();
            const std::uint16_t xf = record.U16();
            const std::uint16_t flags = record.U16();
            if (first > last)
                break;
            store.SetColumnWidth(
                first + 1, last + 1, (flags & 1) ? 0 : ColumnWidthFromStored(width / 256.0));
            if (xf != 15 && xf < m_xfs.size() && xfFont[xf] >= 0)
                store.SetColumnFont(
                    first + 1, last + 1, static_cast<SheetStore::FontId>(xfFont[xf]));
            break;
        }
        case Id::Row: {
            if (record.Size() < 16)
                break;
            const std::string_view body = record.First();
            const std::uint16_t row = Get16(body.data());
            const std::uint16_t flags = Get16(body.data() + 12);
            const std::uint16_t xf = Get16(body.data() + 14) & 0x0FFF;
            if ((flags & 0x0080) && xf < m_xfs.size() && xfFont[xf] >= 0)
                store.SetRowFont(row + 1, static_cast<SheetStore::FontId>(xfFont[xf]));
            break;
        }
        case Id::LabelSst: {
            const std::uint16_t row = record.U16();
            const std::uint16_t column = record.U16();
            const std::uint16_t xf = record.U16();
            const std::uint32_t sst = record.U32();
            if (sst >= m_shared.size())
                Corrupt("ячейка ссылается на строку " + std::to_string(sst)
                    + " таблицы строк, а в ней " + std::to_string(m_shared.size()));
            checkColumn(column);
            const SharedString& entry = m_shared[sst];
            // Each shared string is copied into the store once, for all the cells that show it.
            std::optional<SheetStore::TextRef>& text = storedShared[sst];
            if (!text)
                text = store.AddText(
                    std::string_view(m_sharedText).substr(entry.offset, entry.length));
            SheetStore::FontId font = fontOfXf(xf);
            if (entry.rich >= 0) {
                // Bold when all of the text is bold; the size of its first character.
                const RichSummary& summary = Summary(static_cast<std::size_t>(entry.rich));
                const Font& cellFont = FontAt(m_xfs[xf].font);
                const Font& first = summary.firstFont < 0
                    ? cellFont
                    : m_fonts[static_cast<std::size_t>(summary.firstFont)];
                font = store.AddFont(
                    { first.size, summary.runsBold && (!summary.cellFontText || cellFont.bold) });
            }
            store.AddCell(row + 1, column + 1, *text, font);
            break;
        }
        case Id::Label:
        case Id::RString: {
            const std::uint16_t row = record.U16();
            const std::uint16_t column = record.U16();
            const std::uint16_t xf = record.U16();
            addText(row, column, xf, ReadString(record, false));
            break;
        }
        case Id::Number: {
            const std::uint16_t row = record.U16();
            const std::uint16_t column = record.U16();
            const std::uint16_t xf = record.U16();
            record.Need(14);
            addNumber(row, column, xf, GetDouble(record.First().data() + 6));
            break;
        }
        case Id::Rk: {
            const std::uint16_t row = record.U16();
            const std::uint16_t column = record.U16();
            const std::uint16_t xf = record.U16();
            addNumber(row, column, xf, RkValue(record.U32()));
            break;
        }
        case Id::MulRk: {
            const std::uint16_t row = record.U16();
            std::uint16_t column = record.U16();
            if (record.Size() < 6)
                Corrupt(record.Name() + " короче, чем нужно");
            const std::size_t count = (record.Size() - 6) / 6;
            for (std::size_t i = 0; i < count; ++i, ++column) {
                const std::uint16_t xf = record.U16();
                addNumber(row, column, xf, RkValue(record.U32()));
            }
            break;
        }
        case Id::Blank: {
            const std::uint16_t row = record.U16();
            const std::uint16_t column = record.U16();
            addText(row, column, record.U16(), "");
            break;
        }
        case Id::MulBlank: {
            const std::uint16_t row = record.U16();
            std::uint16_t column = record.U16();
            if (record.Size() < 6)
                Corrupt(record.Name() + " короче, чем нужно");
            const std::size_t count = (record.Size() - 6) / 2;
            for (std::size_t i = 0; i < count; ++i, ++column)
                addText(row, column, record.U16(), "");
            break;
        }
        case Id::BoolErr: {
            const std::uint16_t row = record.U16();
            const std::uint16_t column = record.U16();
            const std::uint16_t xf = record.U16();
            const std::uint8_t value = record.U8();
            const std::uint8_t isError = record.U8();
            addText(row, column, xf, isError ? ErrorValueText(value) : (value ? "True" : "False"));
            break;
        }
        case Id::Formula: {
            const std::uint16_t row = record.U16();
            const std::uint16_t column = record.U16();
            const std::uint16_t xf = record.U16();
            record.Need(14);
            const char* result = record.First().data() + 6;
            if (Get16(result + 6) != 0xFFFF) {
                addNumber(row, column, xf, GetDouble(result));
                break;
            }
            switch (static_cast<unsigned char>(result[0])) {
            case 0: // the text follows in a STRING record
                addText(row, column, xf, "");
                pendingString = true;
                pendingRow = row;
                pendingColumn = column;
                pendingXf = xf;
                break;
            case 1:
                addText(row, column, xf, result[2] ? "True" : "False");
                break;
            case 2:
                addText(row, column, xf, ErrorValueText(static_cast<unsigned char>(result[2])));
                break;
            default:
                addText(row, column, xf, "");
                break;
            }
            break;
        }
        case Id::String:
            if (pendingString) {
                addText(pendingRow, pendingColumn, pendingXf, ReadString(record, false));
                pendingString = false;
            }
            break;
        case Id::MergeCells: {
            const std::size_t count = record.U16();
            for (std::size_t i = 0; i < count; ++i) {
                Merge merge;
                merge.firstRow = record.U16() + 1;
                merge.lastRow = record.U16() + 1;
                merge.firstColumn = record.U16() + 1;
                merge.lastColumn = std::min<int>(record.U16() + 1, kMaxColumns);
                if (merge.firstRow <= merge.lastRow && merge.firstColumn <= merge.lastColumn)
                    merges.push_back(merge);
            }
            break;
        }
        default:
            break;
        }
    }
    store.Finish();
    // Areas that do not overlap span at most one row per cell of the sheet; more means
    // overlapping areas, which no spreadsheet writes, and would only cost time.
    std::uint64_t rowSpans = 0;
    for (const Merge& merge : merges) {
        rowSpans += static_cast<std::uint64_t>(merge.lastRow - merge.firstRow + 1);
        if (rowSpans > std::uint64_t { kMaxRows } * kMaxColumns)
            Corrupt("объединённые области ячеек перекрываются");
        store.ClearMergedArea(merge.firstRow, merge.firstColumn, merge.lastRow, merge.lastColumn);
    }
    return store;
}

using InputPtr = std::unique_ptr<GsfInput, decltype(&g_object_unref)>;
using InfilePtr = std::unique_ptr<GsfInfile, decltype(&g_object_unref)>;

void InitGsf()
{
    static std::once_flag once;
    std::call_once(once, [] {
        gsf_init();
        // libgsf describes damaged containers on stderr, as warnings (some in GLib's default
        // domain, which nothing else of ours uses) and as failed checks of its own; the error
        // we throw says it once.
        const auto quiet = [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {};
        const auto warnings = static_cast<GLogLevelFlags>(
            G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO | G_LOG_LEVEL_DEBUG);
        g_log_set_handler(nullptr, warnings, quiet, nullptr);
        for (const char* domain : { "libgsf", "libgsf:msole" })
            g_log_set_handler(domain, static_cast<GLogLevelFlags>(warnings | G_LOG_LEVEL_CRITICAL),
                quiet, nullptr);
    });
}

std::string ErrorText(GError* error)
{
    std::string text = error && error->message ? error->message : "";
    if (error)
        g_error_free(error);
    return text;
}

// The Workbook stream (BIFF8) or the Book stream (BIFF5) of an OLE2 container.
std::string ReadWorkbookStream(GsfInput* input)
{
    GError* error = nullptr;
    InfilePtr ole(gsf_infile_msole_new(input, &error), g_object_unref);
    if (!ole) {
        const std::string reason = ErrorText(error);
        if (reason.find("signature") != std::string::npos)
            throw WorksheetError("не книга Excel");
        Corrupt("контейнер OLE2 не читается (" + reason + ")");
    }
    // Stream names in the container match without regard to case.
    const auto childIndex = [&](const char* wanted) {
        const int count = gsf_infile_num_children(ole.get());
        for (int i = 0; i < count; ++i) {
            const char* name = gsf_infile_name_by_index(ole.get(), i);
            if (name && g_ascii_strcasecmp(name, wanted) == 0)
                return i;
        }
        return -1;
    };
    int index = childIndex("Workbook");
    if (index < 0)
        index = childIndex("Book");
    if (index < 0) {
        if (childIndex("EncryptedPackage") >= 0) // an .xlsx saved with a password
            throw WorksheetError("книга зашифрована (защищена паролем)");
        throw WorksheetError("не книга Excel: в контейнере OLE2 нет потока Workbook");
    }
    InputPtr stream(gsf_infile_child_by_index(ole.get(), index), g_object_unref);
    if (!stream)
        Corrupt("поток Workbook не читается");
    const gsf_off_t size = gsf_input_size(stream.get());
    if (size < 0)
        Corrupt("поток Workbook не читается");
    if (static_cast<std::uint64_t>(size) > kMaxStreamBytes)
        throw WorksheetError("поток Workbook больше 512 МиБ");
    std::string bytes(static_cast<std::size_t>(size), '\0');
    constexpr std::size_t kChunk = 1 << 16;
    for (std::size_t done = 0; done < bytes.size();) {
        const std::size_t step = std::min(kChunk, bytes.size() - done);
        if (!gsf_input_read(stream.get(), step, reinterpret_cast<guint8*>(bytes.data() + done)))
            Corrupt("поток Workbook обрывается");
        done += step;
    }
    return bytes;
}
} // namespace

std::unique_ptr<WorkbookSource> OpenBiffWorkbookStream(std::string stream)
{
    return std::make_unique<XlsWorkbook>(std::move(stream));
}

std::unique_ptr<WorkbookSource> OpenXlsWorkbookFromBytes(std::string fileBytes)
{
    InitGsf();
    InputPtr input(gsf_input_memory_new(reinterpret_cast<const guint8*>(fileBytes.data()),
                       static_cast<gsf_off_t>(fileBytes.size()), FALSE),
        g_object_unref);
    if (!input)
        throw WorksheetError("не книга Excel");
    return OpenBiffWorkbookStream(ReadWorkbookStream(input.get()));
}

std::unique_ptr<WorkbookSource> OpenXlsWorkbook(const std::filesystem::path& file)
{
    InitGsf();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec))
        throw WorksheetError(std::filesystem::exists(file, ec) ? "не файл" : "файл не найден");
    GError* error = nullptr;
    InputPtr input(gsf_input_stdio_new(file.c_str(), &error), g_object_unref);
    if (!input)
        throw WorksheetError("файл не открывается (" + ErrorText(error) + ")");
    return OpenBiffWorkbookStream(ReadWorkbookStream(input.get()));
}

} // namespace quillmere
