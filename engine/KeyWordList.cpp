#include "engine/KeyWordList.h"

#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/Cp1251.h"

namespace quillmere {
namespace {

bool IsQuoteOrSlash(char c) { return c == '"' || c == '/'; }

// Past this many bytes of keys and texts remembered, a new page forgets them all.
constexpr std::size_t kRememberedBytes = std::size_t { 64 } << 10;

// FoldCase as a table, since every character of every collected word passes through it.
struct FoldTable {
    FoldTable()
    {
        for (int i = 0; i < 256; ++i) {
            lower[static_cast<std::size_t>(i)] = FoldCase(static_cast<char>(i));
            kept[static_cast<std::size_t>(i)] = IsQuoteOrSlash(static_cast<char>(i)) ? 0 : 1;
        }
    }
    char operator()(char c) const { return lower[static_cast<unsigned char>(c)]; }
    // 1 for a character a key keeps, 0 for a double quote or a forward slash.
    unsigned char Kept(char c) const { return kept[static_cast<unsigned char>(c)]; }
    std::array<char, 256> lower {};
    std::array<unsigned char, 256> kept {};
};
const FoldTable kFold;

#if defined(__SSE2__)
// A mask of the bytes that lie in [low, low + count).
__m128i InRange(__m128i bytes, unsigned char low, unsigned char count)
{
    const __m128i offset = _mm_sub_epi8(bytes, _mm_set1_epi8(static_cast<char>(low)));
    return _mm_cmplt_epi8(_mm_xor_si128(offset, _mm_set1_epi8(static_cast<char>(0x80))),
        _mm_set1_epi8(static_cast<char>(count - 128)));
}

// Folds 16 bytes into `out` and gives the mask of their spaces; false, writing nothing, when a
// double quote or a slash is among them. The capitals A-Z and А-Я are 0x20 below their small
// letters; the code page's other capitals lie in 0x80-0xBF and go through the table.
bool FoldSixteen(const char* in, char* out, unsigned& spaces)
{
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const __m128i quotes = _mm_or_si128(
        _mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('/')));
    if (_mm_movemask_epi8(quotes) != 0)
        return false;
    const __m128i capitals = _mm_or_si128(InRange(bytes, 'A', 26), InRange(bytes, 0xC0, 32));
    const __m128i lower = _mm_add_epi8(bytes, _mm_and_si128(capitals, _mm_set1_epi8(0x20)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), lower);
    for (auto others = static_cast<unsigned>(_mm_movemask_epi8(InRange(bytes, 0x80, 64)));
         others != 0; others &= others - 1) {
        const int at = __builtin_ctz(others);
        out[at] = kFold(in[at]);
    }
    spaces = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' '))));
    return true;
}
#endif

// The highest byte of `word` (read from memory, little-endian) that is a space, as a byte index;
// -1 for none. Exact for every byte value, unlike the shorter test for a zero byte.
template <class Word> int LastSpaceIn(Word word)
{
    constexpr Word kOnes = static_cast<Word>(~Word { 0 }) / 0xFF;
    constexpr Word kLow = kOnes * 0x7F;
    const Word x = word ^ (kOnes * ' ');
    const Word zero = static_cast<Word>(~(((x & kLow) + kLow) | x | kLow));
    if (zero == 0)
        return -1;
    return (static_cast<int>(sizeof(Word)) * 8 - 1 - std::countl_zero(zero)) / 8;
}

// The last space of `size` bytes, sizeof(Word) <= size <= 2 * sizeof(Word), or null.
template <class Word> const char* LastSpaceOfWords(const char* begin, std::size_t size)
{
    Word tail;
    std::memcpy(&tail, begin + size - sizeof(Word), sizeof(Word));
    if (const int at = LastSpaceIn(tail); at >= 0)
        return begin + size - sizeof(Word) + at;
    Word head;
    std::memcpy(&head, begin, sizeof(Word));
    if (const int at = LastSpaceIn(head); at >= 0)
        return begin + at;
    return nullptr;
}

// The last space of the text, or null; in line, since every text of every cell is asked.
const char* LastSpace(std::string_view text)
{
    const char* const begin = text.data();
    const char* end = begin + text.size();
#if defined(__SSE2__)
    for (; end - begin >= 16; end -= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(end - 16));
        const auto spaces
            = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' '))));
        if (spaces != 0)
            return end - 16 + (31 - __builtin_clz(spaces));
    }
#endif
    // A short text is looked at a word at a time: two words that may overlap cover 4 to 15
    // bytes.
    if constexpr (std::endian::native == std::endian::little) {
        const auto size = static_cast<std::size_t>(end - begin);
        if (size >= 8 && size < 16)
            return LastSpaceOfWords<std::uint64_t>(begin, size);
        if (size >= 4 && size < 8)
            return LastSpaceOfWords<std::uint32_t>(begin, size);
    }
    while (end != begin)
        if (*--end == ' ')
            return end;
    return nullptr;
}

} // namespace

void KeyWordList::Clear()
{
    m_text.clear();
    m_bounds.resize(1);
    if (m_keys.Bytes() + m_texts.Bytes() + m_wordText.size() > kRememberedBytes)
        Forget();
    if (++m_page == 0) { // the numbers start again after 2^32 - 1 pages
        Forget();
        m_page = 1;
    }
}

void KeyWordList::Forget()
{
    m_keys.Clear();
    m_keyPage.clear();
    m_texts.Clear();
    m_textPage.clear();
    m_textWords.resize(1);
    m_words.clear();
    m_wordText.clear();
}

std::vector<std::string> KeyWordList::Entries() const
{
    std::vector<std::string> entries;
    for (std::size_t i = 0; i < Count(); ++i)
        entries.emplace_back(Entry(i));
    return entries;
}

std::uint32_t KeyWordList::KeyOf(std::string_view key)
{
    const auto [index, added] = m_keys.Place(key);
    if (added)
        m_keyPage.push_back(0); // no page took it yet
    return static_cast<std::uint32_t>(index);
}

void KeyWordList::Take(std::uint32_t key, std::string_view entry)
{
    if (m_keyPage[key] == m_page)
        return;
    m_keyPage[key] = m_page;
    m_text.append(entry);
    m_bounds.push_back(m_text.size());
}

template <bool strip> void KeyWordList::Add(std::string_view entry)
{
    if (m_scratchFolded.size() < entry.size())
        m_scratchFolded.resize(entry.size());
    char* const folded = m_scratchFolded.data();
    std::size_t length = 0;
    for (const char c : entry) {
        folded[length] = kFold(c);
        length += strip ? kFold.Kept(c) : 1;
    }
    const std::string_view key(folded, length);
    Take(KeyOf(key), EntryOf(entry, key));
}

std::string_view KeyWordList::EntryOf(std::string_view found, std::string_view key)
{
    // Only an entry that held quotes or slashes differs from the text found.
    if (key.size() == found.size())
        return found;
    m_scratchEntry.clear();
    for (const char c : found)
        if (kFold.Kept(c))
            m_scratchEntry += c;
    return m_scratchEntry;
}

void KeyWordList::AddDistinct(std::string_view entry) { Add<false>(entry); }

void KeyWordList::AddDistinctWithoutQuotesAndSlashes(std::string_view entry) { Add<true>(entry); }

void KeyWordList::AddSpaceEndedWords(std::string_view text)
{
    // Many texts hold no space at all (numbers, codes): those give nothing.
    const char* const lastSpace = LastSpace(text);
    if (!lastSpace)
        return;
    const std::string_view words(
        text.data(), static_cast<std::size_t>(lastSpace + 1 - text.data()));
    std::size_t index = 0;
    if (m_keys.Bytes() + m_texts.Bytes() + m_wordText.size() < kRememberedBytes) {
        const auto [at, added] = m_texts.Place(words);
        if (added) {
            AddRemembered(words);
            return;
        }
        index = at;
    } else {
        index = m_texts.Find(words);
        if (index == TextSet::kNone) {
            AddWords(words);
            return;
        }
    }
    // The page only gains keys until it ends, so a text it took before holds no new word.
    if (m_textPage[index] == m_page)
        return;
    m_textPage[index] = m_page;
    for (std::uint32_t i = m_textWords[index]; i < m_textWords[index + 1]; ++i)
        Take(m_words[i].key,
            std::string_view(m_wordText).substr(m_words[i].entryBegin, m_words[i].entryLength));
}

void KeyWordList::AddRemembered(std::string_view words)
{
    m_textPage.push_back(m_page);
    SplitWords(words, [this](std::string_view found, std::string_view key) {
        const std::uint32_t number = KeyOf(key);
        const auto begin = static_cast<std::uint32_t>(m_wordText.size());
        m_wordText.append(EntryOf(found, key));
        const auto length = static_cast<std::uint32_t>(m_wordText.size() - begin);
        m_words.push_back({ number, begin, length });
        Take(number, std::string_view(m_wordText).substr(begin, length));
    });
    m_textWords.push_back(static_cast<std::uint32_t>(m_words.size()));
}

void KeyWordList::AddWords(std::string_view words)
{
    SplitWords(words, [this](std::string_view found, std::string_view key) {
        Take(KeyOf(key), EntryOf(found, key));
    });
}

template <class OnWord> void KeyWordList::SplitWords(std::string_view words, OnWord onWord)
{
    // Folded and split in one pass: the space folds to itself and stays in the key.
    if (m_scratchFolded.size() < words.size())
        m_scratchFolded.resize(words.size());
    char* const folded = m_scratchFolded.data();
    std::size_t length = 0;
    std::size_t keyBegin = 0;
    const char* word = words.data();
    const char* at = words.data();
    const char* const end = words.data() + words.size();
    const auto take = [&](const char* space, std::size_t keyEnd) {
        onWord(std::string_view(word, static_cast<std::size_t>(space + 1 - word)),
            std::string_view(folded + keyBegin, keyEnd - keyBegin));
        word = space + 1;
        keyBegin = keyEnd;
    };
    const auto foldOne = [&] {
        const char c = *at;
        folded[length] = kFold(c);
        length += kFold.Kept(c);
        if (c == ' ')
            take(at, length);
        ++at;
    };
#if defined(__SSE2__)
    while (end - at >= 16) {
        unsigned spaces = 0;
        if (!FoldSixteen(at, folded + length, spaces)) {
            for (int i = 0; i < 16; ++i) // each call steps `at` on by one
                foldOne();
            continue;
        }
        for (; spaces != 0; spaces &= spaces - 1) {
            const auto space = static_cast<std::size_t>(__builtin_ctz(spaces));
            take(at + space, length + space + 1);
        }
        at += 16;
        length += 16;
    }
#endif
    while (at != end)
        foldOne();
}

} // namespace quillmere
