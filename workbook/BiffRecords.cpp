// The record layer of a BIFF Workbook stream: continuations, strings of UTF-16 units, the walk.
#include "workbook/BiffRecords.h"

#include <algorithm>

#include "engine/Cp1251.h"

namespace quillmere {

namespace {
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
    void Put(char32_t cp) { AppendCp1251(m_out, cp); }

    std::string& m_out;
    char16_t m_high = 0;
};
} // namespace

std::string HexId(std::uint16_t value)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text = "0x";
    for (int shift = 12; shift >= 0; shift -= 4)
        text += kDigits[(value >> shift) & 0xF];
    return text;
}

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
        EnsureBytes();
        const std::size_t step = std::min(count, m_end - m_pos);
        m_pos += step;
        count -= step;
    }
}

void RecordData::Chars(std::size_t count, bool wide, std::string& out)
{
    switch (ReadChars(count, wide, out)) {
    case CharsEnd::Complete:
        return;
    case CharsEnd::RecordEnded:
        ThrowDamaged(Name() + " обрывается посреди строки");
    case CharsEnd::MidCharacter:
        ThrowDamaged(Name() + " обрывается посреди символа");
    }
}

RecordData::CharsEnd RecordData::ReadChars(std::size_t count, bool wide, std::string& out)
{
    Cp1251Sink sink(out);
    while (count > 0) {
        if (m_pos == m_end) {
            if (!NextPart())
                return CharsEnd::RecordEnded;
            wide = (U8() & 1) != 0;
            continue;
        }
        const std::size_t width = wide ? 2 : 1;
        const std::size_t available = (m_end - m_pos) / width;
        if (available == 0) {
            m_pos = m_end;
            return CharsEnd::MidCharacter;
        }
        const std::size_t take = std::min(count, available);
        const char* p = m_stream.data() + m_pos;
        for (std::size_t i = 0; i < take; ++i, p += width)
            sink.Unit(wide ? Get16(p) : static_cast<unsigned char>(*p));
        m_pos += take * width;
        count -= take;
    }
    return CharsEnd::Complete;
}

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
    while (m_end + 4 <= m_stream.size() && Get16(m_stream.data() + m_end) == kContinue) {
        const std::size_t length = Get16(m_stream.data() + m_end + 2);
        if (m_stream.size() - m_end - 4 < length)
            ThrowDamaged("запись CONTINUE выходит за конец потока книги");
        m_pos = m_end + 4;
        m_end = m_pos + length;
        if (length > 0)
            return true;
    }
    return false;
}

bool RecordWalker::Next(RecordData& record)
{
    if (m_pos >= m_stream.size())
        return false;
    std::uint16_t id = 0;
    const std::size_t body = ReadHeader(id);
    record = RecordData(m_stream, id, body, m_pos - body);
    constexpr auto kContinue = static_cast<std::uint16_t>(RecordId::Continue);
    while (m_pos + 4 <= m_stream.size() && Get16(m_stream.data() + m_pos) == kContinue)
        ReadHeader(id);
    return true;
}

std::size_t RecordWalker::ReadHeader(std::uint16_t& id)
{
    if (m_stream.size() - m_pos < 4)
        ThrowDamaged("поток книги обрывается посреди заголовка записи");
    id = Get16(m_stream.data() + m_pos);
    const std::size_t length = Get16(m_stream.data() + m_pos + 2);
    if (m_stream.size() - m_pos - 4 < length)
        ThrowDamaged("запись " + HexId(id) + " выходит за конец потока книги");
    const std::size_t body = m_pos + 4;
    m_pos = body + length;
    return body;
}

} // namespace quillmere
