#include "workbook/XmlEncoding.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include <iconv.h>

#include "workbook/ReadFailure.h"

namespace quillmere {

struct IconvSession {
    explicit IconvSession(iconv_t opened)
        : descriptor(opened)
    { }
    ~IconvSession() { iconv_close(descriptor); }
    IconvSession(const IconvSession&) = delete;
    IconvSession& operator=(const IconvSession&) = delete;
    iconv_t descriptor;
};

namespace {

using Kind = SniffedEncoding::Kind;

// iconv keeps the bytes of an unfinished character to itself only in its state; what it leaves
// unread at the end of a piece is that character, a few bytes in any encoding. More is a fault.
constexpr std::size_t kMaxPendingBytes = 16;
constexpr std::size_t kMaxEncodingName = 64;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool SameIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) {
        return lower(x) == lower(y);
    });
}

// The one form an XML declaration lets an encoding name take; it also keeps iconv's own
// suffixes ("//IGNORE") out of what a part can ask for.
bool IsEncodingName(std::string_view name)
{
    if (name.empty() || name.size() > kMaxEncodingName || !IsLetter(name.front()))
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return IsLetter(c) || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
    });
}

struct DeclaredEncoding {
    bool complete = false; // the head holds the declaration up to its "?>", or has none
    bool named = false;    // the declaration names an encoding: the value at [at, at + size)
    std::size_t at = 0;
    std::size_t size = 0;
};

// Where the XML declaration at the start of `head` names its encoding. Read leniently: a
// declaration laid out wrong names none here, and the tokenizer then says what is wrong with it.
DeclaredEncoding FindDeclaredEncoding(std::string_view head)
{
    constexpr std::string_view kOpen = "<?xml";
    const std::size_t shown = std::min(head.size(), kOpen.size());
    if (head.substr(0, shown) != kOpen.substr(0, shown))
        return { true };
    if (head.size() == shown)
        return {};
    if (!IsBlank(head[shown]))
        return { true };
    const std::size_t close = head.find("?>", shown);
    if (close == std::string_view::npos)
        return {};
    std::size_t p = shown;
    const auto skipBlanks = [&] {
        while (p < close && IsBlank(head[p]))
            ++p;
    };
    for (;;) {
        skipBlanks();
        const std::size_t nameStart = p;
        while (p < close && IsLetter(head[p]))
            ++p;
        const std::string_view name = head.substr(nameStart, p - nameStart);
        skipBlanks();
        if (name.empty() || p == close || head[p] != '=')
            return { true };
        ++p;
        skipBlanks();
        if (p == close || (head[p] != '"' && head[p] != '\''))
            return { true };
        const std::size_t valueEnd = head.find(head[p], p + 1);
        if (valueEnd > close)
            return { true };
        if (name == "encoding")
            return { true, true, p + 1, valueEnd - p - 1 };
        p = valueEnd + 1;
    }
}

} // namespace

SniffedEncoding SniffXmlEncoding(std::string_view head, bool whole)
{
    if (head.size() < 2 && !whole)
        return {};
    // A byte order mark, or the zero byte that '<' has in UTF-16 when the mark is left out.
    if (head.starts_with("\xFF\xFE"))
        return { Kind::Utf16, "UTF-16LE", 2 };
    if (head.starts_with("\xFE\xFF"))
        return { Kind::Utf16, "UTF-16BE", 2 };
    if (head.starts_with(std::string_view("<\0", 2)))
        return { Kind::Utf16, "UTF-16LE", 0 };
    if (head.starts_with(std::string_view("\0<", 2)))
        return { Kind::Utf16, "UTF-16BE", 0 };
    const DeclaredEncoding declared = FindDeclaredEncoding(head);
    if (!declared.complete && !whole && head.size() < kMaxSniffBytes)
        return {};
    const std::string_view name = head.substr(declared.at, declared.size);
    if (!declared.named || SameIgnoringAsciiCase(name, "UTF-8"))
        return { Kind::Utf8, "", 0 };
    return { Kind::Declared, std::string(name), 0 };
}

XmlTranscoder::XmlTranscoder(const SniffedEncoding& encoding, std::string_view partName)
    : m_partName(partName)
    , m_encoding(encoding)
    , m_skip(encoding.byteOrderMark)
{
    if (!IsEncodingName(m_encoding.from))
        ThrowDamagedPart(m_partName, "кодировка в объявлении XML названа с ошибкой");
    const iconv_t descriptor = iconv_open("UTF-8", m_encoding.from.c_str());
    if (descriptor == reinterpret_cast<iconv_t>(-1)) {
        if (errno != EINVAL)
            throw std::system_error(errno, std::generic_category(), "iconv_open");
        ThrowDamagedPart(m_partName, "кодировка «" + m_encoding.from + "» не поддерживается");
    }
    m_session = std::make_unique<IconvSession>(descriptor);
}

XmlTranscoder::~XmlTranscoder() = default;

std::string_view XmlTranscoder::Convert(std::string_view bytes)
{
    const std::size_t mark = std::min(m_skip, bytes.size());
    bytes.remove_prefix(mark);
    m_skip -= mark;
    Run(bytes, false);
    ReleaseHead(!m_fault.empty()); // nothing follows a fault
    return m_out;
}

std::string_view XmlTranscoder::Finish()
{
    Run({}, true);
    ThrowIfFaulty();
    ReleaseHead(true);
    return m_out;
}

void XmlTranscoder::ThrowIfFaulty() const
{
    if (!m_fault.empty())
        ThrowDamagedPart(m_partName, m_fault);
}

void XmlTranscoder::Run(std::string_view bytes, bool last)
{
    m_out.clear();
    if (!m_pending.empty()) {
        m_pending.append(bytes);
        bytes = m_pending;
    }
    char* in = const_cast<char*>(bytes.data()); // iconv reads through a pointer to non-const
    std::size_t inLeft = bytes.size();
    std::size_t produced = 0;
    while (inLeft > 0) {
        // Room for three UTF-8 bytes a byte, the most any 8-bit table or UTF-16 needs; iconv
        // says so when a rarer encoding needs more.
        m_out.resize(produced + 3 * inLeft + kMaxPendingBytes);
        char* out = m_out.data() + produced;
        std::size_t outLeft = m_out.size() - produced;
        const std::size_t converted = iconv(m_session->descriptor, &in, &inLeft, &out, &outLeft);
        const int error = errno;
        produced = static_cast<std::size_t>(out - m_out.data());
        if (converted != static_cast<std::size_t>(-1) || error == E2BIG)
            continue;
        m_out.resize(produced);
        if (error == EINVAL && !last && inLeft <= kMaxPendingBytes)
            break; // a character that the next bytes finish
        NoteFault(error == EINVAL ? "часть обрывается посреди символа в кодировке «"
                                  : "байты, недопустимые в кодировке «");
        inLeft = 0;
        break;
    }
    m_out.resize(produced);
    std::string rest(in, inLeft);
    m_pending.swap(rest);
}

// The declaration is read once it is whole; then the UTF-8 held so far goes out with it, made
// to name UTF-8.
void XmlTranscoder::ReleaseHead(bool last)
{
    if (m_headDone) {
        m_lines += static_cast<std::uint64_t>(std::count(m_out.begin(), m_out.end(), '\n'));
        return;
    }
    m_head += m_out;
    m_out.clear();
    const DeclaredEncoding declared = FindDeclaredEncoding(m_head);
    if (!declared.complete && !last && m_head.size() < kMaxSniffBytes)
        return;
    const std::string_view name = std::string_view(m_head).substr(declared.at, declared.size);
    const bool agrees = m_encoding.kind == Kind::Utf16 ? !declared.named
            || SameIgnoringAsciiCase(name, "UTF-16") || SameIgnoringAsciiCase(name, m_encoding.from)
                                                       : declared.named && name == m_encoding.from;
    if (!agrees)
        ThrowDamagedPart(m_partName, "кодировка в объявлении XML не совпадает с кодировкой текста");
    if (declared.named)
        m_head.replace(declared.at, declared.size, "UTF-8");
    m_out.swap(m_head);
    m_head = std::string();
    m_headDone = true;
    m_lines += static_cast<std::uint64_t>(std::count(m_out.begin(), m_out.end(), '\n'));
}

void XmlTranscoder::NoteFault(std::string_view reason)
{
    const auto lines = [](const std::string& text) {
        return static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n'));
    };
    m_fault = std::string(reason) + m_encoding.from + "», строка "
        + std::to_string(m_lines + lines(m_head) + lines(m_out) + 1);
}

Utf8PartStream::Utf8PartStream(std::string_view partName)
    : m_partName(partName)
{ }

std::string_view Utf8PartStream::Feed(std::string_view bytes)
{
    if (m_started)
        return m_transcoder ? m_transcoder->Convert(bytes) : bytes;
    if (m_head.empty() && SniffXmlEncoding(bytes, false).kind != Kind::Undecided)
        return Start(bytes, false);
    m_head.append(bytes);
    if (SniffXmlEncoding(m_head, false).kind == Kind::Undecided)
        return {};
    return Start(m_head, false);
}

void Utf8PartStream::ThrowIfFaulty() const
{
    if (m_transcoder)
        m_transcoder->ThrowIfFaulty();
}

std::string_view Utf8PartStream::Finish()
{
    if (!m_started)
        return Start(m_head, true);
    return m_transcoder ? m_transcoder->Finish() : std::string_view();
}

// `head` may be m_head: as the bytes themselves it stays until the next call, which no longer
// looks at m_head.
std::string_view Utf8PartStream::Start(std::string_view head, bool whole)
{
    const SniffedEncoding encoding = SniffXmlEncoding(head, whole);
    m_started = true;
    if (encoding.kind == Kind::Utf8)
        return head;
    m_transcoder.emplace(encoding, m_partName);
    const std::string_view utf8 = m_transcoder->Convert(head);
    if (!whole || m_transcoder->Faulty())
        return utf8;
    // The caller's Finish gets this piece and the end together.
    m_head.assign(utf8);
    m_head += m_transcoder->Finish();
    return m_head;
}

} // namespace quillmere
