/*
 * Shows a list of HTML files in a window with a tree and a viewer. The constructor builds the
 * widgets, connects the signals and calls Fill, which groups the paths into sections and selects
 * the first page. A change of the tree's current item runs ShowPage, which reads and decodes the
 * file anew. A clicked link goes through FollowLink, which either changes the current item, and so
 * ends in ShowPage too, or hands the address to the opener. Tree items carry their page's path
 * under kPathRole, which the handlers read back.
 */
#include "ui/FrmPreview.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QStringDecoder>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ui/QtText.h"
#include "ui/UrlOpener.h"

namespace quillmere {
namespace {

constexpr int kPathRole = Qt::UserRole;

// "tovarii_2.html" belongs to the section "tovarii"; a later section of the same name is
// "tovarii-2", so the part before the last "_" names the section.
QString SectionOf(const QString& path)
{
    // A name without an underscore is its own section: "index.html" gives "index".
    const QString base = QFileInfo(path).completeBaseName();
    const qsizetype underscore = base.lastIndexOf(u'_');
    return underscore < 0 ? base : base.left(underscore);
}

QString ReadPage(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty text, so its title is empty too and Fill falls
    // back to the section name.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return DecodePage(file.readAll());
}

} // namespace

QString DecodePage(const QByteArray& bytes)
{
    static const QRegularExpression charset(
        QStringLiteral("charset\\s*=\\s*[\"']?([A-Za-z0-9_.:-]+)"),
        QRegularExpression::CaseInsensitiveOption);
    // Latin-1 maps each byte to one character, so the ASCII charset declaration can be found
    // before the encoding is known. Only the first 4096 bytes are searched.
    const QString head = QString::fromLatin1(bytes.left(4096));
    const QString name = charset.match(head).captured(1).toLower();
    if (name.isEmpty() || name == u"windows-1251" || name == u"cp1251")
        return ToQString(
            std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    QStringDecoder decoder(name.toLatin1().constData());
    // Qt has no decoder for this name, so the bytes are taken as UTF-8.
    if (!decoder.isValid())
        return QString::fromUtf8(bytes);
    return decoder.decode(bytes);
}

QString PageTitle(const QString& html)
{
    // The lazy group stops at the first closing tag, and the dot also matches line breaks, so a
    // title may span lines; simplified() then joins it with single spaces.
    static const QRegularExpression title(QStringLiteral("<title>(.*?)</title>"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    return title.match(html).captured(1).simplified();
}

TPreview_Frm::TPreview_Frm(
    QWidget* owner, const QStringList& pages, const QString& folder, UrlOpener& opener)
    : QDialog(owner, Qt::Window)
    , m_folder(folder)
    , m_opener(opener)
    , TV_Pages(new QTreeWidget(this))
    , TB_Page(new QTextBrowser(this))
{
    setObjectName(QStringLiteral("Preview_Frm"));
    setWindowTitle(QStringLiteral("Просмотр страниц"));
    TV_Pages->setObjectName(QStringLiteral("TV_Pages"));
    TV_Pages->setHeaderHidden(true);
    TB_Page->setObjectName(QStringLiteral("TB_Page"));
    // The browser must not load a clicked link itself: it only emits anchorClicked, and FollowLink
    // decides.
    TB_Page->setOpenLinks(false);

    auto* split = new QSplitter(this);
    split->addWidget(TV_Pages);
    split->addWidget(TB_Page);
    split->setStretchFactor(1, 3);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    QPushButton* browser
        = buttons->addButton(QStringLiteral("Открыть в браузере"), QDialogButtonBox::ActionRole);
    browser->setObjectName(QStringLiteral("BtnOpenInBrowser"));
    QPushButton* openFolder
        = buttons->addButton(QStringLiteral("Открыть папку"), QDialogButtonBox::ActionRole);
    openFolder->setObjectName(QStringLiteral("BtnOpenFolder"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(split, 1);
    layout->addWidget(buttons);
    resize(900, 600);

    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    connect(browser, &QPushButton::clicked, this, [this] {
        if (!CurrentPage().isEmpty())
            m_opener.Open(QUrl::fromLocalFile(CurrentPage()));
    });
    connect(openFolder, &QPushButton::clicked, this,
        [this] { m_opener.Open(QUrl::fromLocalFile(m_folder)); });
    connect(TV_Pages, &QTreeWidget::currentItemChanged, this, &TPreview_Frm::ShowPage);
    connect(TB_Page, &QTextBrowser::anchorClicked, this, &TPreview_Frm::FollowLink);
    // Comes after the connections, because selecting the first page in Fill displays it through
    // currentItemChanged.
    Fill(pages);
}

void TPreview_Frm::Fill(const QStringList& pages)
{
    QTreeWidgetItem* section = nullptr;
    QString sectionName;
    for (const QString& path : pages) {
        const QString name = SectionOf(path);
        // Only neighbouring pages are grouped, so the order of the list matters: a name that
        // returns after another section starts a second top-level item.
        if (!section || name != sectionName) {
            // A main section is shown by its first page's title.
            const QString title = PageTitle(ReadPage(path));
            section = new QTreeWidgetItem(TV_Pages, { title.isEmpty() ? name : title });
            // The section carries its first page's path, so selecting the section shows that page.
            section->setData(0, kPathRole, path);
            sectionName = name;
        }
        auto* page = new QTreeWidgetItem(section, { QFileInfo(path).fileName() });
        page->setData(0, kPathRole, path);
        page->setToolTip(0, path);
    }
    TV_Pages->expandAll();
    // A section is created together with its first page, so child(0) exists.
    if (TV_Pages->topLevelItemCount() > 0)
        TV_Pages->setCurrentItem(TV_Pages->topLevelItem(0)->child(0));
}

QString TPreview_Frm::CurrentPage() const
{
    const QTreeWidgetItem* item = TV_Pages->currentItem();
    return item ? item->data(0, kPathRole).toString() : QString();
}

void TPreview_Frm::ShowPage(QTreeWidgetItem* item)
{
    // The signal passes null when no item is current any more.
    if (!item)
        return;
    const QString path = item->data(0, kPathRole).toString();
    // FollowLink resolves relative links against this base, so it has to change with the page.
    TB_Page->document()->setBaseUrl(QUrl::fromLocalFile(path));
    TB_Page->setHtml(ReadPage(path));
}

// A link to another page of the run shows it here; anything else goes to the desktop.
void TPreview_Frm::FollowLink(const QUrl& url)
{
    const QUrl target = TB_Page->document()->baseUrl().resolved(url);
    if (target.isLocalFile()) {
        for (QTreeWidgetItemIterator it(TV_Pages); *it; ++it) {
            // Sections share a path with their first page; skipping items with children makes the
            // match land on the page itself.
            if ((*it)->childCount() == 0
                && (*it)->data(0, kPathRole).toString() == target.toLocalFile()) {
                TV_Pages->setCurrentItem(*it);
                return;
            }
        }
    }
    m_opener.Open(target);
}

} // namespace quillmere
