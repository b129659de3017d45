// The record layer of a BIFF Workbook stream: record ids, little-endian fields, records read
// across their continuations, and the walk from one record to the next.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "workbook/BiffStream.h"
#include "workbook/ReadFailure.h"

namespace quillmere {

// The records the reader looks at; any other id passes through unnamed.
enum class RecordId : std::uint16_t {
    Formula = 0x0006,
    Eof = 0x000A,
    DateMode = 0x0022,
    FilePass = 0x002F,
    Font = 0x0031,
    Continue = 0x003C,
    CodePage = 0x0042,
    DefColWidth = 0x0055,
    ColInfo = 0x007D,
    WsBool = 0x0081,
    BoundSheet = 0x0085,
    StandardWidth = 0x0099,
    MulRk = 0x00BD,
    MulBlank = 0x00BE,
    RString = 0x00D6,
    Xf = 0x00E0,
    MergeCells = 0x00E5,
    Sst = 0x00FC,
    LabelSst = 0x00FD,
    Dimensions = 0x0200,
    Blank = 0x0201,
    Number = 0x0203,
    Label = 0x0204,
    BoolErr = 0x0205,
    String = 0x0207,
    Row = 0x0208,
    Array = 0x0221,
    Table = 0x0236,
    Rk = 0x027E,
    Format = 0x041E,
    ShrFmla = 0x04BC,
    Bof = 0x0809,
    // Older BIFF versions, told apart only to name them in the error.
    Bof2 = 0x0009,
    Bof3 = 0x0209,
    Bof4 = 0x0409,
};

// Records index fonts and cell formats with 16 bits; those past it are never used.
constexpr std::size_t kMaxRecordIndex = 0xFFFF;

// "0x00FC": a record id as the damage messages name it.
std::string HexId(std::uint16_t value);

// Little-endian fields at `p`; the caller has checked that the bytes are there.
inline std::uint16_t Get16(const char* p)
{
    return static_cast<std::uint16_t>(
        static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[1]) << 8);
}

inline std::uint32_t Get32(const char* p)
{
    return static_cast<std::uint32_t>(Get16(p)) | static_cast<std::uint32_t>(Get16(p + 2)) << 16;
}

inline double GetDouble(const char* p)
{
    const std::uint64_t bits
        = static_cast<std::uint64_t>(Get32(p)) | static_cast<std::uint64_t>(Get32(p + 4)) << 32;
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// An RK number: bit 1 marks a 30-bit integer, else the top 30 bits of a double; bit 0 marks
// a value stored times 100.
double RkValue(std::uint32_t rk);

// How text read from the stream writes a character Windows-1251 lacks: as a character reference
// ("&#19968;", up to ten bytes), or escaped: the byte kEscape and the code point in three bytes,
// little-endian. U+0098, the character of that byte, is escaped too, so that every kEscape
// starts an escape. AppendUnescaped turns the second form into the first.
enum class CharsForm { References, Escaped };
constexpr char kEscape = '\x98';
void AppendUnescaped(std::string_view escaped, std::string& out);

// One record with the CONTINUE records that follow it, read front to back. The
// continuations are found in the stream as the reading reaches them, so a record costs no
// memory however many it has. Every read checks the bytes that are left: a record that
// claims more than it holds fails as damaged. It views the stream, which must outlive it; with
// `feed`, the BiffStream the view shows, each continuation is made readable as it is reached.
class RecordData {
public:
    RecordData() = default;
    RecordData(std::string_view stream, std::uint16_t id, std::size_t body, std::size_t length,
        BiffStream* feed = nullptr)
        : m_stream(stream)
        , m_feed(feed)
        , m_id(id)
        , m_first(stream.substr(body, length))
        , m_pos(body)
        , m_end(body + length)
    { }

    RecordId Id() const { return static_cast<RecordId>(m_id); }
    // Where in the stream the reading stands; nothing before it is read again.
    std::size_t Position() const { return m_pos; }
    std::size_t Size() const { return m_first.size(); }
    // The bytes before any continuation, where the fixed fields of every record sit.
    std::string_view First() const { return m_first; }
    // Fails unless the fixed fields of `size` bytes are there.
    void Need(std::size_t size) const
    {
        if (m_first.size() < size)
            ThrowDamaged(Name() + " короче, чем нужно");
    }

    std::uint8_t U8() { return static_cast<std::uint8_t>(*Take(1)); }
    std::uint16_t U16() { return Get16(Take(2)); }
    std::uint32_t U32() { return Get32(Take(4)); }
    void Skip(std::size_t count);
    bool AtEnd() { return m_pos == m_end && !NextPart(); }

    // `count` characters, one or two bytes each by `wide`, appended to `out` as Windows-1251
    // (character references for what it lacks); a continuation that starts inside the
    // characters starts with a fresh flags byte.
    void Chars(std::size_t count, bool wide, std::string& out);
    // The same without throwing: where the characters end when the record breaks off first,
    // after those read (a half character dropped). With CharsForm::Escaped the characters the
    // code page lacks are written shorter, for text kept long before it is shown.
    enum class CharsEnd { Complete, RecordEnded, MidCharacter };
    CharsEnd ReadChars(
        std::size_t count, bool wide, std::string& out, CharsForm form = CharsForm::References);
    // Raw bytes, for the 8-bit strings of BIFF5.
    std::string Bytes(std::size_t count);

    // The record as damage messages name it: "запись SST", "запись 0x0203".
    std::string Name() const;

private:
    // Moves to the next CONTINUE record when one follows the current part.
    bool NextPart();
    void EnsureBytes()
    {
        if (m_pos == m_end && !NextPart())
            ThrowDamaged(Name() + " короче, чем указано в ней");
    }
    const char* Take(std::size_t count)
    {
        EnsureBytes();
        // A fixed field never straddles a continuation.
        if (m_end - m_pos < count)
            ThrowDamaged(Name() + " короче, чем указано в ней");
        const char* p = m_stream.data() + m_pos;
        m_pos += count;
        return p;
    }

    friend class RecordWalker;

    std::string_view m_stream;
    BiffStream* m_feed = nullptr;
    const void* m_walker = nullptr; // the walk that gave it
    std::uint16_t m_id = 0;
    std::string_view m_first;
    std::size_t m_pos = 0;
    std::size_t m_end = 0;
};

// Walks the records of the stream from an offset, passing over continuations; each step
// moves on by at least the four bytes of a header, so the walk always ends. With `feed`, the
// BiffStream that `stream` views (or a front part of it), each record is made readable as the
// walk reaches it.
class RecordWalker {
public:
    RecordWalker(std::string_view stream, std::size_t offset, BiffStream* feed = nullptr)
        : m_stream(stream)
        , m_feed(feed)
        , m_pos(offset)
    { }

    // False at the end of the stream. A header or body past the end is damage. The
    // continuations of the record before are passed over here, from where its reading left
    // them when `record` is that record: a record read to its end is not walked twice, and its
    // continuations need not be read ahead.
    bool Next(RecordData& record);
    // Past the first part of the last record given.
    std::size_t Position() const { return m_pos; }
    // Past the last record given and its continuations.
    std::size_t PastContinuations(const RecordData& record);

private:
    std::size_t ReadHeader(std::uint16_t& id);
    // Both say whether a record header follows.
    bool SkipContinuations(const RecordData& record);
    bool SkipContinuationRecords();
    static constexpr auto kContinue = static_cast<std::uint16_t>(RecordId::Continue);
    // Whether a record header starts at m_pos, made readable.
    bool HeaderFollows()
    {
        if (m_pos + 4 > m_stream.size())
            return false;
        if (m_feed)
            m_feed->Need(m_pos, m_pos + 4);
        return true;
    }

    std::string_view m_stream;
    BiffStream* m_feed;
    std::size_t m_pos;
};

// The address and cell format that every cell record starts with; row and column count from 0.
struct CellHeader {
    std::uint16_t row = 0;
    std::uint16_t column = 0;
    std::uint16_t xf = 0;
};

inline CellHeader ReadCellHeader(RecordData& record)
{
    CellHeader cell;
    cell.row = record.U16();
    cell.column = record.U16();
    cell.xf = record.U16();
    return cell;
}

} // namespace quillmere
