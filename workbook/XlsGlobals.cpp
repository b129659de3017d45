// The globals walk of a BIFF Workbook stream: one handler per record kind, then the sheet kinds.
#include "workbook/XlsGlobals.h"

#include <string>
#include <unordered_map>

#include "engine/WorksheetAccess.h"
#include "workbook/BiffDecryption.h"
#include "workbook/CellValues.h"
#include "workbook/CodePages.h"
#include "workbook/Crypto.h"
#include "workbook/ReadFailure.h"

namespace quillmere {

namespace {
constexpr std::size_t kMaxSheets = 0xFFFF;
// A sheet's WSBOOL comes within its first few records (BOF, INDEX of at most 8 KB, the
// calculation settings); the look at its kind reads no further than this, so that a chain of
// continuations there costs each of up to 65,535 sheets little.
constexpr std::size_t kPeekBytes = std::size_t { 1 } << 16;

class GlobalsReader {
public:
    explicit GlobalsReader(BiffStream& stream)
        : m_bytes(stream)
        , m_stream(stream.View())
        , m_walker(m_stream, 0, &stream)
    { }

    XlsGlobals Read();

private:
    void ReadBof();
    // False once the globals' EOF is reached.
    bool OnRecord(RecordData& record);
    void OnFilePass(RecordData& record);
    void OnFont(RecordData& record);
    void OnXf(RecordData& record);
    void OnFormat(RecordData& record);
    void OnBoundSheet(RecordData& record);
    void OnSst(RecordData& record);
    SheetKind PeekKind(std::uint32_t offset) const;

    BiffStream& m_bytes;
    std::string_view m_stream;
    RecordWalker m_walker;
    XlsGlobals m_globals;
    bool m_codePageDeclared = false;
    CharsetVote m_charsets; // of the fonts, for a BIFF5 book without CODEPAGE
};

XlsGlobals GlobalsReader::Read()
{
    ReadBof();
    RecordData record;
    bool ended = false;
    while (!ended && m_walker.Next(record))
        ended = !OnRecord(record);
    if (!ended)
        ThrowDamaged("поток книги обрывается до конца глобального раздела");
    m_globals.globalsEnd = m_walker.PastContinuations(record);
    m_globals.sharedStrings.FontsComplete(m_globals.fonts);
    // Sheets listed at one offset are one sheet to look at.
    std::unordered_map<std::uint32_t, SheetKind> kinds;
    for (std::size_t i = 0; i < m_globals.sheets.size(); ++i) {
        if (m_globals.sheets[i].kind != SheetKind::Worksheet)
            continue;
        const std::uint32_t offset = m_globals.sheetOffsets[i];
        const auto [kind, fresh] = kinds.try_emplace(offset);
        if (fresh)
            kind->second = PeekKind(offset);
        m_globals.sheets[i].kind = kind->second;
    }
    return std::move(m_globals);
}

void GlobalsReader::ReadBof()
{
    RecordData record;
    if (!m_walker.Next(record))
        ThrowDamaged("поток книги пуст");
    const RecordId id = record.Id();
    if (id == RecordId::Bof2 || id == RecordId::Bof3 || id == RecordId::Bof4)
        throw WorkbookReadError(
            ReadFailureKind::NotAWorkbook, "книги Excel версий 2-4 не поддерживаются");
    if (id != RecordId::Bof || record.Size() < 4)
        ThrowDamaged("поток книги не начинается с записи BOF");
    const std::uint16_t version = record.U16();
    if (version == 0x0600)
        m_globals.textForm.biff8 = true;
    else if (version == 0x0500)
        m_globals.textForm.biff8 = false;
    else
        throw WorkbookReadError(
            ReadFailureKind::NotAWorkbook, "неизвестная версия формата BIFF: " + HexId(version));
    if (record.U16() != 0x0005)
        ThrowDamaged("первый раздел потока книги - не глобальный");
}

bool GlobalsReader::OnRecord(RecordData& record)
{
    switch (record.Id()) {
    case RecordId::Eof:
        return false;
    case RecordId::FilePass:
        OnFilePass(record);
        break;
    case RecordId::CodePage:
        m_globals.textForm.codePage = record.U16();
        m_codePageDeclared = true;
        break;
    case RecordId::DateMode:
        m_globals.date1904 = record.U16() == 1;
        break;
    case RecordId::Font:
        OnFont(record);
        break;
    case RecordId::Xf:
        OnXf(record);
        break;
    case RecordId::Format:
        OnFormat(record);
        break;
    case RecordId::BoundSheet:
        OnBoundSheet(record);
        break;
    case RecordId::Sst:
        if (m_globals.textForm.biff8)
            OnSst(record);
        break;
    default:
        break;
    }
    return true;
}

// What follows is encrypted: under the default password it is decrypted in place, all of the
// stream at once, before the walk goes on.
void GlobalsReader::OnFilePass(RecordData& record)
{
    if (!m_globals.textForm.biff8)
        RefusePasswordProtected();
    const std::string filePass(record.First());
    const std::size_t from
        = static_cast<std::size_t>(record.First().data() - m_stream.data()) + filePass.size();
    m_bytes.ReadWhole();
    DecryptBiffRecords({ m_bytes.Data(), m_bytes.Size() }, filePass, from);
}

void GlobalsReader::OnFont(RecordData& record)
{
    CellFont font;
    font.size = record.U16() / 20.0;
    record.U16(); // options
    record.U16(); // colour
    font.bold = record.U16() >= 700;
    m_globals.fonts.Add(font);
    // Fonts come before the strings they would decode (FORMAT, BOUNDSHEET, the cells).
    if (!m_globals.textForm.biff8 && !m_codePageDeclared && record.Size() > 12) {
        m_charsets.Add(static_cast<unsigned char>(record.First()[12]));
        m_globals.textForm.codePage = m_charsets.CodePage();
    }
}

void GlobalsReader::OnXf(RecordData& record)
{
    XlsCellFormat xf;
    xf.font = record.U16();
    xf.format = record.U16();
    if (m_globals.cellFormats.size() <= kMaxRecordIndex) // no cell can name one past it
        m_globals.cellFormats.push_back(xf);
}

void GlobalsReader::OnFormat(RecordData& record)
{
    const std::uint16_t id = record.U16();
    const LengthField length = m_globals.textForm.biff8 ? LengthField::Word : LengthField::Byte;
    const std::string code = ReadBiffString(record, length, m_globals.textForm);
    m_globals.dateFormats[id] = IsDateFormatCode(code);
}

void GlobalsReader::OnBoundSheet(RecordData& record)
{
    const std::uint32_t offset = record.U32();
    record.U8(); // visibility: a hidden sheet is still read
    const std::uint8_t type = record.U8();
    SheetEntry entry;
    entry.name = ReadBiffString(record, LengthField::Byte, m_globals.textForm);
    entry.kind = type == 0 ? SheetKind::Worksheet : type == 2 ? SheetKind::Chart : SheetKind::Other;
    if (m_globals.sheets.size() >= kMaxSheets)
        ThrowDamaged("в книге больше " + std::to_string(kMaxSheets) + " листов");
    m_globals.sheets.push_back(std::move(entry));
    m_globals.sheetOffsets.push_back(offset);
}

// The table is most of the globals of a large book, and no sheet starts inside the globals:
// its pages go back as its strings are read.
void GlobalsReader::OnSst(RecordData& record)
{
    std::size_t released = record.Position();
    m_globals.sharedStrings.Read(record, m_globals.fonts, m_globals.repairs,
        [&](std::size_t position) { released = m_bytes.Release(released, position); });
    m_bytes.Release(released, record.Position());
}

// A sheet listed as a worksheet may still be a macro or dialog sheet by its own BOF and
// WSBOOL. Damage found here is left for the sheet's load to report.
SheetKind GlobalsReader::PeekKind(std::uint32_t offset) const
{
    try {
        if (offset >= m_stream.size())
            return SheetKind::Worksheet;
        RecordWalker walker(
            m_stream.substr(0, std::size_t { offset } + kPeekBytes), offset, &m_bytes);
        RecordData record;
        if (!walker.Next(record) || record.Id() != RecordId::Bof || record.Size() < 4)
            return SheetKind::Worksheet;
        record.U16();
        const std::uint16_t type = record.U16();
        if (type == 0x0020)
            return SheetKind::Chart;
        if (type != 0x0010)
            return SheetKind::Other;
        if (offset < m_globals.globalsEnd)
            return SheetKind::Worksheet; // in the globals: its load reports it
        for (int steps = 0; steps < 64 && walker.Next(record); ++steps) {
            if (record.Id() == RecordId::WsBool)
                return (record.U16() & 0x0010) ? SheetKind::Other : SheetKind::Worksheet;
            if (record.Id() == RecordId::Eof || record.Id() == RecordId::Dimensions)
                break;
        }
    } catch (const WorksheetError&) { }
    return SheetKind::Worksheet;
}
} // namespace

const XlsCellFormat& XlsGlobals::CellFormatAt(std::uint32_t index) const
{
    if (index >= cellFormats.size())
        ThrowDamaged("ячейка ссылается на несуществующий формат ячейки (XF) "
            + std::to_string(index) + ", а их " + std::to_string(cellFormats.size()));
    return cellFormats[index];
}

XlsGlobals ReadXlsGlobals(BiffStream& stream) { return GlobalsReader(stream).Read(); }

} // namespace quillmere
