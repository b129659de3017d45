// The fixture of a run's tests, whose cases sit in files by what they look at: a sheet in memory
// whose one column is title and text, fragments cut to markers, and an empty folder for the pages.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Cp1251.h"
#include "engine/RunConversion.h"
#include "tests/support/MemoryWorksheet.h"
#include "tests/support/TestSupport.h"

namespace quillmere {

class RunConversionTest : public testing::Test {
protected:
    using Operation = MemoryWorksheet::Operation;
    using PageMap = std::map<std::string, std::string>; // file name -> content, both UTF-8

    static constexpr double kMainSize = 14;
    static constexpr double kSubSize = 12;

    // One column that is title column and only informative column at once: "#T" is a main title,
    // "##T" a subsection title, "" an empty row, anything else a data row.
    static void FillColumn(
        MemoryWorksheet& sheet, int firstRow, const std::vector<const char*>& rows)
    {
        int row = firstRow;
        for (std::string_view text : rows) {
            if (text.starts_with("##"))
                sheet.SetTitle(row, 1, W(text.substr(2)), kSubSize);
            else if (text.starts_with("#"))
                sheet.SetTitle(row, 1, W(text.substr(1)), kMainSize);
            else
                sheet.SetCell(row, 1, W(text));
            ++row;
        }
    }

    // The pages in the folder, by file name.
    static PageMap Pages(const std::filesystem::path& folder)
    {
        PageMap pages;
        for (const std::filesystem::directory_entry& entry :
            std::filesystem::directory_iterator(folder))
            pages[entry.path().filename().string()] = Cp1251ToUtf8(ReadFileBytes(entry.path()));
        return pages;
    }

    // Fragments reduced to markers, so a page reads "Title|T:Title| 1 row|S1:Section|": the head
    // and the meta parts are empty, and one-word cells give no keywords.
    RunConversionTest()
    {
        params.ExcellFileName = "/data/price.xls";
        params.ExcellSheetName = "Sheet1";
        params.OutHtmlDir = dir.path().string();
        params.Delimeter = " ";
        params.FirstRow = 1;
        params.InfCol = 1;
        params.InfColNumber = 1;
        params.InfCells = 1;
        params.HeadRowNum = 0;
        params.MaxHtmlRow = 3;
        params.NotCuttedRowNum = 2;
        params.MaxDescriptionLength = 255;
        params.AutoNumHtmlRow = true;
        params.EHtmlTitle = "|";
        params.HtmlSTblTitle = "T:";
        params.HtmlETblTitle = "|";
        params.HtmlSSection = "S";
        params.HtmlSSectionWithAutoNum = "S";
        params.HtmlMSection = ":";
        params.HtmlESection = "|";
        params.HtmlSTblCol = " ";
        params.HtmlETblRec = "|";
    }

    ErrorCode Run()
    {
        RunObserver observer;
        observer.pageWritten = [this](std::string_view path) { written.emplace_back(path); };
        observer.failed = [this](std::string_view reason) { failure = reason; };
        return RunConversion(params, sheet, observer);
    }

    TempDir dir;
    MemoryWorksheet sheet;
    RunParameters params;
    std::vector<std::string> written;
    std::string failure;
};

} // namespace quillmere
