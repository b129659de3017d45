#include "engine/TextHelpers.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <stdexcept>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/Cp1251.h"
#include "engine/Tools.h"

namespace quillmere {
namespace {

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 0x20; }

bool IsQuoteOrSlash(char c) { return c == '"' || c == '/'; }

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

// A page's texts whose words were all taken are remembered up to this many bytes: a page of a
// million distinct rows must not keep a copy of its text.
constexpr std::size_t kMaxTakenTextBytes = std::size_t { 1 } << 16;

} // namespace

std::string_view Trim(std::string_view text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

char KeyWordSeparator(const RunParameters& params)
{
    return params.Delimeter.empty() ? ' ' : params.Delimeter.front();
}

void KeyWordList::Clear()
{
    m_text.clear();
    m_keys.Clear();
    m_takenTexts.Clear();
}

std::string_view KeyWordList::Entry(std::size_t index) const
{
    return std::string_view(m_text).substr(m_keys.Begin(index), m_keys.Text(index).size());
}

std::vector<std::string> KeyWordList::Entries() const
{
    std::vector<std::string> entries;
    for (std::size_t i = 0; i < Count(); ++i)
        entries.emplace_back(Entry(i));
    return entries;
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
    AddKey(entry, std::string_view(folded, length));
}

void KeyWordList::AddSpaceEndedWords(std::string_view text)
{
    // Many texts hold no space at all (numbers, codes): those give nothing.
    const char* const lastSpace = LastSpace(text);
    if (!lastSpace)
        return;
    // The list only grows until it is cleared, so a text taken before holds no new word.
    const std::string_view words(
        text.data(), static_cast<std::size_t>(lastSpace + 1 - text.data()));
    if (m_takenTexts.Bytes() < kMaxTakenTextBytes) {
        if (!m_takenTexts.Insert(words))
            return;
    } else if (m_takenTexts.Contains(words)) {
        return;
    }
    AddWords(words);
}

void KeyWordList::AddWords(std::string_view words)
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
        AddKey(std::string_view(word, static_cast<std::size_t>(space + 1 - word)),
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
            for (const char* const stop = at + 16; at != stop;)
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

void KeyWordList::AddKey(std::string_view entry, std::string_view key)
{
    if (!m_keys.Insert(key))
        return;
    // Only an entry that held quotes or slashes differs from the text given.
    if (key.size() < entry.size()) {
        for (const char c : entry)
            if (!IsQuoteOrSlash(c))
                m_text += c;
    } else {
        m_text.append(entry);
    }
}

void KeyWordList::AddDistinct(std::string_view entry) { Add<false>(entry); }

void KeyWordList::AddDistinctWithoutQuotesAndSlashes(std::string_view entry) { Add<true>(entry); }

void PageLineList::Clear()
{
    m_blocks.resize(std::min<std::size_t>(m_blocks.size(), 1));
    if (!m_blocks.empty())
        m_blocks.front().clear();
    m_count = 0;
}

std::string& PageLineList::AppendInPlace()
{
    constexpr std::size_t kBlockSize = 1 << 20;
    if (m_blocks.empty() || m_blocks.back().size() >= kBlockSize) {
        m_blocks.emplace_back();
        m_blocks.back().reserve(
            m_blocks.size() == 1 ? m_firstBlockSize : kBlockSize + kBlockSize / 8);
    }
    ++m_count;
    return m_blocks.back();
}

std::vector<std::string> PageLineList::TakeBlocks()
{
    // A page's first block is about the size the page before needed, since the pages of a list
    // are much alike, most are far below a block, and the blocks of every page waiting for the
    // page writer hold their unused room too.
    constexpr std::size_t kSmallest = 1 << 12;
    constexpr std::size_t kLargest = 1 << 16;
    if (!m_blocks.empty()) {
        const std::size_t used = m_blocks.front().size();
        m_firstBlockSize = std::clamp(used + used / 8, kSmallest, kLargest);
    }
    m_count = 0;
    return std::exchange(m_blocks, {});
}

void PageLineList::Append(std::string_view line) { AppendInPlace() += line; }

std::string CleanTitle(const RunParameters& params, std::string_view title)
{
    std::string_view rest = Trim(title);
    if (params.MinCharInTitle <= 0)
        return std::string(rest);
    const auto limit = static_cast<std::size_t>(params.MinCharInTitle);
    // A word of `limit` characters or fewer followed by a space is dropped; indices keep this
    // linear however many short words lead the title.
    for (std::size_t space = rest.find(' ');
         space != std::string_view::npos && space > 0 && space <= limit; space = rest.find(' ')) {
        rest = Trim(rest.substr(space + 1));
    }
    return std::string(rest);
}

void StartPageKeyWords(const RunParameters& params, KeyWordList& KeyWords)
{
    KeyWords.Clear();
    const char separator = KeyWordSeparator(params);
    std::string_view rest = params.AdditionalKeyWords;
    for (std::size_t end = rest.find(separator); end != std::string_view::npos;
         end = rest.find(separator)) {
        KeyWords.AddDistinct(rest.substr(0, end + 1));
        rest.remove_prefix(end + 1);
    }
}

void AddTextKeyWords(KeyWordList& KeyWords, std::string_view text)
{
    if (!IsBlankText(text))
        KeyWords.AddSpaceEndedWords(text);
}

std::string MakeDescription(const RunParameters& params, const KeyWordList& KeyWords)
{
    const auto limit = static_cast<std::size_t>(std::max(params.MaxDescriptionLength, 0));
    std::string description;
    description.reserve(params.AdditionalDescription.size()
        + std::min(KeyWords.Bytes() + KeyWords.Count(), limit + 64));
    description += params.AdditionalDescription;
    const char separator = KeyWordSeparator(params);
    // The limit is tested after each addition, so the result may pass it by one keyword.
    for (std::size_t i = 0; i < KeyWords.Count(); ++i) {
        description += separator;
        description += KeyWords.Entry(i);
        if (description.size() > limit)
            break;
    }
    return description;
}

std::string JoinKeyWords(const RunParameters& params, const KeyWordList& KeyWords)
{
    const char separator = KeyWordSeparator(params);
    std::string joined;
    joined.reserve(KeyWords.Bytes() + KeyWords.Count());
    for (std::size_t i = 0; i < KeyWords.Count(); ++i) {
        if (i > 0)
            joined += separator;
        joined += KeyWords.Entry(i);
    }
    return joined;
}

std::string JoinPageLines(const PageLineList& PageLines)
{
    std::string joined;
    for (const std::string& block : PageLines.Blocks())
        joined += block;
    return joined;
}

std::string StripQuotesAndSlashes(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    for (const char c : text) {
        if (!IsQuoteOrSlash(c))
            result += c;
    }
    return result;
}

std::string AddWidthAttribute(
    std::string_view fragment, std::int32_t width, std::int32_t totalWidth)
{
    const std::int32_t share = Percent(width, totalWidth);
    if (fragment.find("width") != std::string_view::npos)
        return std::string(fragment);
    const std::string attribute = " width=" + std::to_string(share) + "%";
    std::string result(fragment);
    const std::size_t close = result.find('>');
    result.insert(close == std::string::npos ? 0 : close, attribute);
    return result;
}

} // namespace quillmere
