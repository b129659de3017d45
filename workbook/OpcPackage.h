#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "workbook/ZipArchive.h"

namespace quillmere {

// The relationships of an Open Packaging package (.xlsx): which part points to which. Part names
// are the archive's entry names, without a leading '/'.

struct Relationship {
    std::string id;
    std::string type;
    std::string part; // resolved; empty for an external target
};

// The part a relationship points to: an absolute target ("/xl/worksheets/sheet1.xml") from the
// package root, a relative one from the folder of the part that holds the relationship; "%20"
// and the like decoded, a "#fragment" dropped, "." and ".." steps resolved (".." at the root
// stays there).
std::string ResolveTarget(std::string_view sourcePart, std::string_view target);
// The relationships part of a part: "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels", and
// "" (the package itself) "_rels/.rels".
std::string RelsPartOf(std::string_view part);
// The relationships of a part, targets resolved; none when it has no relationships part.
// Throws WorksheetError as ParseXmlText does, and for a relationships part past 16 MiB.
std::vector<Relationship> ReadRels(const ZipArchive& archive, std::string_view sourcePart);

} // namespace quillmere
