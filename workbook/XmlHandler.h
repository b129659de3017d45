#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace quillmere {

// The attributes of one start tag as written: names with their prefixes, values with references
// resolved and blanks normalised (UTF-8). Valid during the event that hands them out only.
class XmlAttributes final {
public:
    struct Attribute {
        std::string_view name;
        std::string_view value;
    };

    const Attribute* begin() const { return m_list.data(); }
    const Attribute* end() const { return m_list.data() + m_size; }
    std::size_t Size() const { return m_size; }
    // The value of the attribute of exactly that name, or nullptr when the tag has none.
    const std::string_view* Find(std::string_view name) const
    {
        for (const Attribute& attribute : *this) {
            if (attribute.name == name)
                return &attribute.value;
        }
        return nullptr;
    }
    // expat's list of the same: name, value, name, value, ..., nullptr, as NUL-ended copies that
    // live as long as these attributes do.
    const char** ExpatList() const;

    // For whoever reads the tag. Bytes in [readableBegin, readableEnd) may be read past the end of
    // a name or value there (to copy them in whole words).
    void Clear(const char* readableBegin = nullptr, const char* readableEnd = nullptr)
    {
        m_size = 0;
        m_readableBegin = reinterpret_cast<std::uintptr_t>(readableBegin);
        m_readableEnd = reinterpret_cast<std::uintptr_t>(readableEnd);
    }
    // Clear for the next tag of the same readable bytes.
    void ClearList() { m_size = 0; }
    // In line with the tokenizer's tag loop, where a call costs as much as the add: the room of
    // the longest list so far is kept.
    [[gnu::always_inline]] void Add(std::string_view name, std::string_view value)
    {
        if (m_size == m_list.size()) [[unlikely]]
            m_list.resize(2 * m_size + 4);
        m_list[m_size++] = { name, value };
    }

private:
    std::vector<Attribute> m_list;
    std::size_t m_size = 0;
    std::uintptr_t m_readableBegin = 0;
    std::uintptr_t m_readableEnd = 0;
    mutable std::vector<char> m_copies;
    mutable std::vector<const char*> m_pointers;
};

// Receives the events of one XML part as expat would report them: names as written, prefix
// included; text in UTF-8 and in pieces, entities resolved. A handler may throw; parsing stops and
// the exception reaches the caller of the parse.
class XmlHandler {
public:
    virtual ~XmlHandler() = default;
    // The start of an element. A handler that reads the attributes here takes them straight from
    // the tag; by default they go on as expat's list to the StartElement below.
    virtual void StartTag(std::string_view name, const XmlAttributes& attributes)
    {
        StartElement(name, attributes.ExpatList());
    }
    // `attributes` is expat's list: name, value, name, value, ..., nullptr.
    virtual void StartElement(std::string_view, const char**) { }
    virtual void EndElement(std::string_view name) = 0;
    // Called only while WantText() holds.
    virtual void Text(std::string_view text) = 0;

    bool WantText() const { return m_wantText; }
    bool StopRequested() const { return m_stop; }

protected:
    void SetWantText(bool want) { m_wantText = want; }
    // Ends the parse after this event, without an error: the rest of the part is not needed.
    void RequestStop() { m_stop = true; }

private:
    bool m_wantText = false;
    bool m_stop = false;
};

} // namespace quillmere
