#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quillmere {

// What the first bytes of a part tell of its encoding.
struct SniffedEncoding {
    enum class Kind {
        Undecided, // the bytes so far cannot tell; more are needed
        Utf8,      // for the tokenizer as they are (it refuses what it cannot read)
        Utf16,     // a byte order mark, or a zero byte beside the first '<'
        Declared,  // ASCII-compatible bytes whose XML declaration names another encoding
    };
    Kind kind = Kind::Undecided;
    std::string from;              // the name the bytes are converted from (as iconv knows it)
    std::size_t byteOrderMark = 0; // bytes at the start that are not part of the text
};

// The bytes read before a part's encoding is decided never pass this, however its declaration
// is laid out: past it, the part goes to the tokenizer as UTF-8.
inline constexpr std::size_t kMaxSniffBytes = 4096;

// `head` is the start of a part, `whole` when nothing follows it.
SniffedEncoding SniffXmlEncoding(std::string_view head, bool whole);

struct IconvSession; // the conversion descriptor, kept out of this header

// Turns a part in another encoding into UTF-8 as it streams, for the tokenizer: the byte order
// mark is dropped and the XML declaration is made to name UTF-8, so the tokenizer and its limits
// (counted in UTF-8 bytes) read it as any other part. glibc's iconv converts. Every failure is
// a WorkbookReadError of the kind Damaged, "файл повреждён: <part>: ..." with the reason in
// Russian: an encoding iconv does not know, one the declaration names against the bytes, bytes
// invalid in it, a part that ends inside a character.
class XmlTranscoder final {
public:
    XmlTranscoder(const SniffedEncoding& encoding, std::string_view partName);
    ~XmlTranscoder();
    XmlTranscoder(const XmlTranscoder&) = delete;
    XmlTranscoder& operator=(const XmlTranscoder&) = delete;

    // The UTF-8 of the next bytes, valid until the next call; a character split between two
    // calls comes whole with the second. At bytes the encoding does not allow it stops and gives
    // what came before them: ThrowIfFaulty then fails, so a parse that the handler ends earlier
    // never sees the fault, as with a part in UTF-8.
    std::string_view Convert(std::string_view bytes);
    void ThrowIfFaulty() const;
    bool Faulty() const { return !m_fault.empty(); }
    // What is still held at the end of the part.
    std::string_view Finish();

private:
    void Run(std::string_view bytes, bool last);
    void ReleaseHead(bool last);
    void NoteFault(std::string_view reason);

    std::string_view m_partName;
    SniffedEncoding m_encoding;
    std::unique_ptr<IconvSession> m_session;
    std::size_t m_skip = 0; // byte order mark bytes still to drop
    std::string m_pending;  // the unfinished character at the end of the last bytes
    std::string m_out;      // the UTF-8 handed out last
    std::string m_head;     // UTF-8 held until the declaration has been read whole
    bool m_headDone = false;
    std::string m_fault;       // why the bytes stopped converting, "" while they convert
    std::uint64_t m_lines = 0; // line feeds handed out so far, for the line of a fault
};

// A part's bytes as UTF-8, whatever its encoding: a part in UTF-8 passes as it is (the tokenizer
// checks it), one in UTF-16 or declared in another encoding goes through an XmlTranscoder.
// Failures as XmlTranscoder's.
class Utf8PartStream final {
public:
    explicit Utf8PartStream(std::string_view partName);

    // The UTF-8 of the next bytes, valid until the next call: "" while the first bytes cannot
    // tell the encoding yet, the bytes themselves once they are known to be UTF-8. At bytes the
    // encoding does not allow it gives what came before them, and ThrowIfFaulty then fails.
    std::string_view Feed(std::string_view bytes);
    void ThrowIfFaulty() const;
    // What is still held at the end of the part; ThrowIfFaulty follows it as it follows Feed.
    std::string_view Finish();

private:
    std::string_view Start(std::string_view head, bool whole);

    std::string_view m_partName;
    bool m_started = false;
    std::string m_head; // the first bytes, while they cannot tell the encoding yet
    std::optional<XmlTranscoder> m_transcoder;
};

} // namespace quillmere
