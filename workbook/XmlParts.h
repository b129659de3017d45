#pragma once

#include <string_view>

#include "workbook/XmlHandler.h"
#include "workbook/ZipArchive.h"

namespace quillmere {

// Streams an entry of the archive through the handler, never holding the whole part: the own
// tokenizer reads it, and expat takes over a part declared in another encoding. A part that is
// not well-formed, or that declares a document type (entities could blow it up), fails with
// WorkbookReadError "файл повреждён: <part>: ..." of the kind Damaged.
void ParseXmlEntry(const ZipArchive& archive, std::string_view entryName, XmlHandler& handler);
// The same for text already in memory; `partName` names it in messages.
void ParseXmlText(std::string_view xml, std::string_view partName, XmlHandler& handler);

} // namespace quillmere
