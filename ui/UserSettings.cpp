/*
 * Stores the recent projects and the chooser folders through QSettings, and reads them from there
 * on each call, so the class holds no second copy to keep in step. The list it returns is what
 * FillRecentMenu turns into menu items, with the plain path in each item's data. DroppedFileOf
 * stands apart and sorts a drop by file suffix alone, without opening the file.
 */
#include "ui/UserSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QUrl>

namespace quillmere {
namespace {

const QString kRecentKey = QStringLiteral("recent/projects");

QString FolderKey(ChooserKind kind)
{
    switch (kind) {
    case ChooserKind::Project:
        return QStringLiteral("folders/project");
    case ChooserKind::Workbook:
        return QStringLiteral("folders/workbook");
    case ChooserKind::OutputFolder:
        break;
    }
    return QStringLiteral("folders/output");
}

} // namespace

QStringList UserSettings::RecentProjects() const
{
    return m_settings.value(kRecentKey).toStringList();
}

void UserSettings::AddRecentProject(const QString& file)
{
    QStringList files = RecentProjects();
    // Removing before prepending moves a known file to the front instead of listing it twice. The
    // comparison is exact, so another spelling of the same path counts as another file.
    files.removeAll(file);
    files.prepend(file);
    while (files.size() > kRecentLimit)
        files.removeLast();
    m_settings.setValue(kRecentKey, files);
}

void UserSettings::RemoveRecentProject(const QString& file)
{
    QStringList files = RecentProjects();
    files.removeAll(file);
    m_settings.setValue(kRecentKey, files);
}

QString UserSettings::LastFolder(ChooserKind kind) const
{
    return m_settings.value(FolderKey(kind)).toString();
}

void UserSettings::SetLastFolder(ChooserKind kind, const QString& folder)
{
    m_settings.setValue(FolderKey(kind), folder);
}

void FillRecentMenu(QMenu& menu, const QStringList& files)
{
    menu.clear();
    if (files.isEmpty()) {
        menu.addAction(QStringLiteral("(пусто)"))->setEnabled(false);
        return;
    }
    for (qsizetype i = 0; i < files.size(); ++i) {
        QString shown = files[i];
        // A single "&" would mark a shortcut letter, so "/a&b.ini" is shown as "&1 /a&&b.ini". The
        // path goes in by the last arg(), so a "%1" within it is not replaced.
        shown.replace(u'&', QStringLiteral("&&"));
        QAction* item = menu.addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(shown));
        item->setData(files[i]);
    }
}

DroppedFile DroppedFileOf(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return {};
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile())
            continue;
        const QString path = QDir::toNativeSeparators(url.toLocalFile());
        const QString suffix = QFileInfo(path).suffix().toLower();
        if (suffix == u"ini")
            return { DroppedKind::Project, path };
        if (suffix == u"xls" || suffix == u"xlsx" || suffix == u"xlsm" || suffix == u"ods")
            return { DroppedKind::Workbook, path };
        // An unknown suffix ends the search: local files later in the drop are not tried.
        return {};
    }
    return {};
}

} // namespace quillmere
