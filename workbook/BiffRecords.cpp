// The record layer of a BIFF Workbook stream: continuations, strings of UTF-16 units, the walk.
#include "workbook/BiffRecords.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/Cp1251.h"

namespace quillmere {

namespace {
// Appends UTF-16 code units as Windows-1251, joining surrogate pairs; a character the code page
// lacks becomes a numeric character reference. The text is gathered in a buffer of its own and
// appended a block at a time: appending character by character cost a fifth of a book's load.
class Cp1251Sink {
public:
    Cp1251Sink(std::string& out, CharsForm form)
        : m_out(out)
        , m_escaped(form == CharsForm::Escaped)
    { }
    // Text may sit in the buffer until the sink is destroyed, so the output string is complete
    // only then. Flush comes first because it may still put a character into the buffer that Drain
    // hands over.
    ~Cp1251Sink()
    {
        Flush();
        Drain();
    }

    // One-byte characters: the first 256 code points.
    void Narrow(const char* p, std::size_t count)
    {
        // A one-byte character cannot be the second half of a surrogate pair, so a waiting high
        // surrogate is closed off first.
        Flush();
        const char* const end = p + count;
        while (p != end) {
            // Plain ASCII, the most of such text, goes across as it is.
            const char* ascii = AsciiEnd(p, end);
            if (ascii != p) {
                // The run bypasses the buffer, so whatever was buffered before it must go out
                // first to keep the order.
                Drain();
                m_out.append(p, static_cast<std::size_t>(ascii - p));
                p = ascii;
            }
            if (p != end)
                Put(static_cast<unsigned char>(*p++));
        }
    }

    // Two-byte characters, little-endian.
    void Wide(const char* p, std::size_t count)
    {
        const char* const end = p + 2 * count;
        while (p != end) {
            // While a high surrogate waits, the next unit may complete it and must go through
            // Unit, not the short path.
            if (m_high == 0) {
                // ASCII and the Russian letters, the most of such text, in the fewest steps.
                std::size_t used = m_used;
#if defined(__SSE2__)
                // Each step needs 16 bytes of input and 8 free bytes of buffer. A refused block is
                // left to the loop below, which takes its leading simple characters one by one.
                for (; end - p >= 16 && sizeof m_buffer - used >= 8; p += 16, used += 8) {
                    if (!PackRussian(p, m_buffer + used))
                        break;
                }
#endif
                for (; p != end && used < sizeof m_buffer; p += 2) {
                    const char16_t unit = Get16(p);
                    if (unit < 0x80)
                        m_buffer[used++] = static_cast<char>(unit);
                    else if (unit >= 0x0410 && unit <= 0x044F)
                        m_buffer[used++] = static_cast<char>(0xC0 + (unit - 0x0410));
                    else
                        break;
                }
                m_used = used;
                if (p == end)
                    return;
                // The buffer is full but the unit at p has not been looked at yet, so it is tried
                // again after draining.
                if (used == sizeof m_buffer) {
                    Drain();
                    continue;
                }
            }
            Unit(Get16(p));
            p += 2;
        }
    }

private:
    static const char* AsciiEnd(const char* p, const char* end)
    {
#if defined(__SSE2__)
        for (; end - p >= 16; p += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            // The mask has one bit for each byte with its top bit set, and the lowest set bit
            // gives the first such byte: a mask of 0x0008 returns p + 3.
            if (const int high = _mm_movemask_epi8(bytes); high != 0)
                return p + __builtin_ctz(static_cast<unsigned>(high));
        }
#endif
        while (p != end && static_cast<unsigned char>(*p) < 0x80)
            ++p;
        return p;
    }

#if defined(__SSE2__)
    // Eight two-byte characters at p as eight bytes at out, when each is ASCII or a Russian
    // letter А-я (Windows-1251 0xC0-0xFF, the letter less 0x350); false, writing nothing, else.
    static bool PackRussian(const char* p, char* out)
    {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i zero = _mm_setzero_si128();
        const __m128i ascii = _mm_cmpeq_epi16(
            _mm_and_si128(units, _mm_set1_epi16(static_cast<short>(0xFF80))), zero);
        // After subtracting 0x0410 the 64 letters are 0 to 63, so no bit above the low six may be
        // set. Smaller units wrap round to large values and fail the test.
        const __m128i letter
            = _mm_cmpeq_epi16(_mm_and_si128(_mm_sub_epi16(units, _mm_set1_epi16(0x0410)),
                                  _mm_set1_epi16(static_cast<short>(0xFFC0))),
                zero);
        if (_mm_movemask_epi8(_mm_or_si128(ascii, letter)) != 0xFFFF)
            return false;
        // Only the letters are shifted: 0x0410 becomes 0xC0 and 0x044F becomes 0xFF. Every unit is
        // now at most 0xFF, so the saturating pack below changes none.
        const __m128i bytes = _mm_sub_epi16(units, _mm_and_si128(letter, _mm_set1_epi16(0x0350)));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(bytes, bytes));
        return true;
    }
#endif

    void Unit(char16_t unit)
    {
        if (unit >= 0xD800 && unit < 0xDC00) {
            Flush();
            m_high = unit;
            return;
        }
        if (unit >= 0xDC00 && unit < 0xE000) {
            if (m_high) {
                // Each half gives ten bits: 0xD83D and 0xDE00 make 0x10000 + 0xF400 + 0x200 =
                // 0x1F600.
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
    // A high surrogate that no low one followed.
    void Flush()
    {
        if (m_high) {
            Put(0xFFFD);
            m_high = 0;
        }
    }
    void Put(char32_t cp)
    {
        // Makes room for the longest form before any branch writes, so the branches need no checks
        // of their own.
        if (m_used > sizeof m_buffer - kMaxCp1251Form)
            Drain();
        // Byte 0x98 is unassigned in Windows-1251, so a character mapped to it is treated below as
        // one the code page lacks.
        if (cp < 0x80)
            m_buffer[m_used++] = static_cast<char>(cp);
        else if (cp >= 0x0410 && cp <= 0x044F)
            m_buffer[m_used++] = static_cast<char>(0xC0 + (cp - 0x0410));
        else if (const int byte = CodePointToCp1251(cp); byte >= 0 && byte != 0x98)
            m_buffer[m_used++] = static_cast<char>(byte);
        else if (m_escaped)
            m_used += Escape(cp, m_buffer + m_used);
        else
            m_used += EncodeCp1251(cp, m_buffer + m_used);
    }
    static std::size_t Escape(char32_t cp, char* out)
    {
        // Three bytes, lowest first, hold any code point up to 0x10FFFF: U+1F600 is written as the
        // marker, then 00 F6 01. AppendUnescaped reads the same layout.
        out[0] = kEscape;
        for (int i = 0; i < 3; ++i)
            out[1 + i] = static_cast<char>(cp >> (8 * i));
        return 4;
    }
    void Drain()
    {
        m_out.append(m_buffer, m_used);
        m_used = 0;
    }

    std::string& m_out;
    const bool m_escaped;
    // The high surrogate waiting for its low half, or 0 for none. It outlives a call of Wide, so a
    // pair split between two parts of a record is still joined.
    char16_t m_high = 0;
    std::size_t m_used = 0;
    char m_buffer[512];
};
} // namespace

void AppendUnescaped(std::string_view escaped, std::string& out)
{
    for (std::size_t at = 0; at < escaped.size();) {
        // With no marker left, find() returns npos and min() turns it into the end of the text, so
        // the rest is appended and the check below ends the loop.
        const std::size_t escape = std::min(escaped.find(kEscape, at), escaped.size());
        out.append(escaped, at, escape - at);
        if (escape + 4 > escaped.size())
            break; // none left (a cut escape is never written)
        char32_t cp = 0;
        for (std::size_t i = 0; i < 3; ++i)
            cp |= static_cast<char32_t>(static_cast<unsigned char>(escaped[escape + 1 + i]))
                << (8 * i);
        char form[kMaxCp1251Form];
        out.append(form, EncodeCp1251(cp, form));
        at = escape + 4;
    }
}

std::string HexId(std::uint16_t value)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text = "0x";
    for (int shift = 12; shift >= 0; shift -= 4)
        text += kDigits[(value >> shift) & 0xF];
    return text;
}

// Bit 0 asks for division by 100 and bit 1 marks a signed 30-bit integer; otherwise the upper 30
// bits are the top of a double whose other bits are zero. 0x0000C0E7 has both bits set: 49383 >> 2
// = 12345, giving 123.45. 0x3FF00000 has neither and gives 1.0.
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

void RecordData::Skip(std::size_t count)
{
    while (count > 0) {
        // The loop advances only if this leaves at least one unread byte in the current part.
        EnsureBytes();
        const std::size_t step = std::min(count, m_end - m_pos);
        m_pos += step;
        count -= step;
    }
}

void RecordData::Chars(std::size_t count, bool wide, std::string& out)
{
    // On a cut string the characters read so far are already in `out` when the exception is
    // thrown.
    switch (ReadChars(count, wide, out)) {
    case CharsEnd::Complete:
        return;
    case CharsEnd::RecordEnded:
        ThrowDamaged(Name() + " обрывается посреди строки");
    case CharsEnd::MidCharacter:
        ThrowDamaged(Name() + " обрывается посреди символа");
    }
}

RecordData::CharsEnd RecordData::ReadChars(
    std::size_t count, bool wide, std::string& out, CharsForm form)
{
    // One sink serves all parts of the string, so its surrogate state carries across
    // continuations.
    Cp1251Sink sink(out, form);
    while (count > 0) {
        if (m_pos == m_end) {
            if (!NextPart())
                return CharsEnd::RecordEnded;
            // A continued string starts its new part with a flag byte whose low bit gives the
            // character width anew, so the width can change midway. The byte is not counted in
            // `count`.
            wide = (U8() & 1) != 0;
            continue;
        }
        const std::size_t width = wide ? 2 : 1;
        const std::size_t available = (m_end - m_pos) / width;
        // A wide part with an odd byte at its end: of 5 bytes, two characters are taken and the
        // last byte is passed over.
        if (available == 0) {
            m_pos = m_end;
            return CharsEnd::MidCharacter;
        }
        const std::size_t take = std::min(count, available);
        const char* p = m_stream.data() + m_pos;
        if (wide)
            sink.Wide(p, take);
        else
            sink.Narrow(p, take);
        m_pos += take * width;
        count -= take;
    }
    return CharsEnd::Complete;
}

// Unlike ReadChars, this joins the parts as they are and expects no flag byte at the start of a
// continuation.
std::string RecordData::Bytes(std::size_t count)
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

std::string RecordData::Name() const
{
    switch (Id()) {
    case RecordId::Sst:
        return "запись SST";
    case RecordId::String:
        return "запись STRING";
    case RecordId::Label:
        return "запись LABEL";
    case RecordId::Format:
        return "запись FORMAT";
    case RecordId::BoundSheet:
        return "запись BOUNDSHEET";
    default:
        return "запись " + HexId(m_id);
    }
}

bool RecordData::NextPart()
{
    constexpr auto kContinue = static_cast<std::uint16_t>(RecordId::Continue);
    // Moves m_pos and m_end to the next CONTINUE body. Empty ones are passed over, so true means
    // at least one byte can be read. A feed, if set, is asked for each range before its bytes are
    // used.
    while (m_end + 4 <= m_stream.size()) {
        if (m_feed)
            m_feed->Need(m_end, m_end + 4);
        if (Get16(m_stream.data() + m_end) != kContinue)
            break;
        const std::size_t length = Get16(m_stream.data() + m_end + 2);
        if (m_stream.size() - m_end - 4 < length)
            ThrowDamaged("запись CONTINUE выходит за конец потока книги");
        m_pos = m_end + 4;
        m_end = m_pos + length;
        if (m_feed)
            m_feed->Need(m_pos, m_end);
        if (length > 0)
            return true;
    }
    return false;
}

namespace {
// Out of line, so that the walk's own step stays small enough to be put in line.
[[noreturn, gnu::cold, gnu::noinline]] void ThrowHeaderCut()
{
    ThrowDamaged("поток книги обрывается посреди заголовка записи");
}

[[noreturn, gnu::cold, gnu::noinline]] void ThrowBodyCut(std::uint16_t id)
{
    ThrowDamaged("запись " + HexId(id) + " выходит за конец потока книги");
}
} // namespace

// The header at m_pos is there and readable (HeaderFollows).
inline std::size_t RecordWalker::ReadHeader(std::uint16_t& id)
{
    id = Get16(m_stream.data() + m_pos);
    const std::size_t length = Get16(m_stream.data() + m_pos + 2);
    // Checked before m_pos moves, and by subtraction, so that a large length cannot overflow the
    // sum.
    if (m_stream.size() - m_pos - 4 < length) [[unlikely]]
        ThrowBodyCut(id);
    const std::size_t body = m_pos + 4;
    m_pos = body + length;
    if (m_feed)
        m_feed->Need(body, m_pos);
    return body;
}

// In line for the usual record that has no continuation; the walk over them out of line.
inline bool RecordWalker::SkipContinuations(const RecordData& record)
{
    // Reading the record may have gone on into its continuations; starting from its end saves
    // walking them again. The end of a record from another walker says nothing about this stream.
    if (record.m_walker == this && record.m_end > m_pos)
        m_pos = record.m_end;
    const bool follows = HeaderFollows();
    if (follows && Get16(m_stream.data() + m_pos) == kContinue) [[unlikely]]
        return SkipContinuationRecords();
    return follows;
}

bool RecordWalker::SkipContinuationRecords()
{
    std::uint16_t id = 0;
    // The caller has already seen a CONTINUE header at m_pos, so the first one is read without a
    // test.
    do
        ReadHeader(id);
    while (HeaderFollows() && Get16(m_stream.data() + m_pos) == kContinue);
    return HeaderFollows();
}

std::size_t RecordWalker::PastContinuations(const RecordData& record)
{
    // This moves the walker itself, so a later Next goes on from the returned offset.
    SkipContinuations(record);
    return m_pos;
}

bool RecordWalker::Next(RecordData& record)
{
    if (!SkipContinuations(record)) {
        // Ending exactly at the end of the stream is the normal finish; leftover bytes that make
        // no header are damage.
        if (m_pos >= m_stream.size())
            return false;
        ThrowHeaderCut();
    }
    std::uint16_t id = 0;
    const std::size_t body = ReadHeader(id);
    record = RecordData(m_stream, id, body, m_pos - body, m_feed);
    // Set after the assignment, which replaces the whole record. The mark lets the next call use
    // this record's end.
    record.m_walker = this;
    return true;
}

} // namespace quillmere
