#pragma once

#include <QSettings>
#include <QString>
#include <QStringList>

class QMenu;
class QMimeData;

namespace quillmere {

// The choosers, each with a folder of its own to start in.
enum class ChooserKind {
    Project,
    Workbook,
    OutputFolder,
};

// What the window remembers from one use of the program to the next, in the user's own
// configuration: the recent projects and the folder each chooser was last used in.
class UserSettings final {
public:
    static constexpr int kRecentLimit = 8;

    // Most recent first; full paths.
    QStringList RecentProjects() const;
    // Puts `file` first, once, and forgets those past the limit.
    void AddRecentProject(const QString& file);
    void RemoveRecentProject(const QString& file);

    // "" before the first use.
    QString LastFolder(ChooserKind kind) const;
    void SetLastFolder(ChooserKind kind, const QString& folder);

private:
    QSettings m_settings { QStringLiteral("quillmere"), QStringLiteral("quillmere") };
};

// Fills `menu` with one item a recent project ("&1 /path/shop.ini", the path in its data), or a
// disabled "(пусто)" when there is none.
void FillRecentMenu(QMenu& menu, const QStringList& files);

// What a file dropped on the window is, by its name; the first local file of a drop counts.
enum class DroppedKind {
    None,
    Project,
    Workbook,
};
struct DroppedFile {
    DroppedKind kind = DroppedKind::None;
    QString path; // native separators
};
DroppedFile DroppedFileOf(const QMimeData* data);

} // namespace quillmere
