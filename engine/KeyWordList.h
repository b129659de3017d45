#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/TextSet.h"

namespace quillmere {

// The keywords of the page being built: distinct entries in the order found, where "distinct"
// ignores letter case (Latin and Cyrillic). The entries are kept end to end and each is tested by
// its case-folded key, so a page of a million rows stays linear and costs no allocation per word.
//
// A list lives for a run and is cleared for each page. Keys and the texts whose words were taken
// are remembered across pages, each with the number of the page that last took it: the pages of a
// price list repeat each other's texts, and a text remembered is neither folded nor split again,
// while a key is tested by its number. What is remembered is forgotten when a page starts past 64
// KiB of it (about half a megabyte with its tables), so that it stays small whatever the list
// holds.
class KeyWordList {
public:
    void Clear();
    // Appends the entry unless one equal to it regardless of case is present.
    void AddDistinct(std::string_view entry);
    // The same for the entry less its double quotes and forward slashes, in one pass.
    void AddDistinctWithoutQuotesAndSlashes(std::string_view entry);
    // Each space-ended word of the text (its space kept, its double quotes and forward slashes
    // left out) as the call above takes it; the text after the last space is not taken.
    void AddSpaceEndedWords(std::string_view text);

    std::size_t Count() const { return m_bounds.size() - 1; }
    // The bytes of all entries together.
    std::size_t Bytes() const { return m_text.size(); }
    // Valid until the list changes; index from 0.
    std::string_view Entry(std::size_t index) const
    {
        return { m_text.data() + m_bounds[index], m_bounds[index + 1] - m_bounds[index] };
    }
    std::vector<std::string> Entries() const;

private:
    // A word of a remembered text: the number of its key and its entry in m_wordText.
    struct Word {
        std::uint32_t key;
        std::uint32_t entryBegin;
        std::uint32_t entryLength;
    };

    template <bool strip> void Add(std::string_view entry);
    // The number of the folded key, which is remembered when it is new.
    std::uint32_t KeyOf(std::string_view key);
    // The entry of a word found in a text or given, under its folded key: less the quotes and
    // slashes the key left out, in scratch room when it had any.
    std::string_view EntryOf(std::string_view found, std::string_view key);
    // Appends the entry, whose key has number `key`, unless the page has that key.
    void Take(std::uint32_t key, std::string_view entry);
    // Each space-ended word of `words`, which ends with a space, folded and split in one pass:
    // onWord(entry as found, key) for each.
    template <class OnWord> void SplitWords(std::string_view words, OnWord onWord);
    // Takes the words of a text (up to its last space) that is not remembered.
    void AddWords(std::string_view words);
    // Remembers the text's words and takes them.
    void AddRemembered(std::string_view words);
    void Forget();

    std::string m_text;                      // the page's entries as found, end to end
    std::vector<std::size_t> m_bounds { 0 }; // entry i is [m_bounds[i], m_bounds[i + 1])
    std::uint32_t m_page = 1;                // the number of the page being built

    TextSet m_keys;                               // every key remembered, folded
    std::vector<std::uint32_t> m_keyPage;         // of each key, the page that took it last
    TextSet m_texts;                              // texts up to their last space, as found
    std::vector<std::uint32_t> m_textPage;        // of each text, the page that took it last
    std::vector<std::uint32_t> m_textWords { 0 }; // text i's words: [m_textWords[i], [i + 1])
    std::vector<Word> m_words;
    std::string m_wordText; // the entries of the remembered words
    std::string m_scratchFolded;
    std::string m_scratchEntry;
};

} // namespace quillmere
