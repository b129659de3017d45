/*
 * Checks how package relationships lead from one part to another: how a target becomes a part
 * name, where a part's relationships are stored, and what reading them gives from a small archive
 * built in memory. Part names have no leading slash, and an empty source name stands for the
 * package itself.
 */
#include "workbook/OpcPackage.h"

#include <gtest/gtest.h>

#include "tests/support/StoredZip.h"

namespace quillmere {
namespace {

TEST(ResolveTarget, FollowsThePackageRules)
{
    struct Case {
        const char* sourcePart;
        const char* target;
        const char* part;
    };
    // A relative target starts from the source part's folder: ../drawings/d1.xml from
    // xl/worksheets/sheet1.xml climbs from xl/worksheets to xl, giving xl/drawings/d1.xml.
    const Case cases[] = {
        { "xl/workbook.xml", "worksheets/sheet1.xml", "xl/worksheets/sheet1.xml" },
        { "xl/workbook.xml", "/xl/worksheets/sheet1.xml", "xl/worksheets/sheet1.xml" },
        { "", "xl/workbook.xml", "xl/workbook.xml" }, // the package's own relationships
        { "xl/worksheets/sheet1.xml", "../drawings/d1.xml", "xl/drawings/d1.xml" },
        { "xl/workbook.xml", "./a/./b//c.xml", "xl/a/b/c.xml" },
        { "xl/workbook.xml", "../../../x.xml", "x.xml" }, // never above the root
        { "xl/workbook.xml", "Sheet%201.xml", "xl/Sheet 1.xml" },
        { "xl/workbook.xml", "sheet.xml%2", "xl/sheet.xml%2" }, // a cut escape stays as it is
        { "xl/workbook.xml", "sheet.xml#part", "xl/sheet.xml" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sourcePart) + " -> " + c.target);
        EXPECT_EQ(ResolveTarget(c.sourcePart, c.target), c.part);
    }
}

TEST(RelsPartOf, NamesTheRelationshipsPart)
{
    EXPECT_EQ(RelsPartOf(""), "_rels/.rels");
    EXPECT_EQ(RelsPartOf("xl/workbook.xml"), "xl/_rels/workbook.xml.rels");
    EXPECT_EQ(RelsPartOf("workbook.xml"), "_rels/workbook.xml.rels");
}

TEST(ReadRels, ResolvesTargetsAndLeavesExternalOnesEmpty)
{
    const ZipArchive archive = ZipArchive::FromBytes(StoredZip({ { "xl/_rels/workbook.xml.rels",
        "<Relationships><Relationship Id=\"rId1\" Type=\"t/worksheet\" Target=\"s.xml\"/>"
        "<Relationship Id=\"rId2\" Type=\"t/link\" Target=\"http://x/\" TargetMode=\"External\"/>"
        "<Relationship Type=\"t/incomplete\" Target=\"y.xml\"/></Relationships>" } }));
    const std::vector<Relationship> rels = ReadRels(archive, "xl/workbook.xml");
    // The entry without an Id is dropped; stopping here on a wrong count keeps the indexing below
    // in range.
    ASSERT_EQ(rels.size(), 2u);
    EXPECT_EQ(rels[0].id, "rId1");
    EXPECT_EQ(rels[0].type, "t/worksheet");
    EXPECT_EQ(rels[0].part, "xl/s.xml");
    EXPECT_EQ(rels[1].part, "");
    // A part with no relationships part in the archive has no relationships, which is not an
    // error.
    EXPECT_TRUE(ReadRels(archive, "xl/styles.xml").empty());
}

} // namespace
} // namespace quillmere
