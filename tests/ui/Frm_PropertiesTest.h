// The main window's Qt Test class, whose tests sit in several files by what they look at, and
// what those files share: a shown window and a file written from the tests.
#pragma once

#include <filesystem>
#include <fstream>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QObject>
#include <QString>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include "UiTestSupport.h"
#include "ui/Frm_Properties.h"
#include "ui/MemoEdit.h"

namespace quillmere {

inline const QString kCaption = QStringLiteral("Разбиение и конвертация прайс листа");

// A shown main window whose dialogs answer from a script.
struct Shown {
    Shown()
    {
        window.SetDialogRunner(dialogs);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // A window manager may frame the window a little later; its size follows then.
        QTRY_COMPARE_WITH_TIMEOUT(window.frameGeometry().size(), QSize(628, 160), 2500);
    }

    template <typename T = QWidget> T* Get(const char* name)
    {
        T* widget = window.findChild<T*>(QString::fromLatin1(name));
        if (!widget)
            qFatal("no control %s", name);
        return widget;
    }
    QAction* Item(const char* name)
    {
        if (auto* action = window.findChild<QAction*>(QString::fromLatin1(name)))
            return action;
        return Get<QMenu>(name)->menuAction();
    }
    void Trigger(const char* name) { Item(name)->trigger(); }
    MemoEdit* Memo(const char* name) { return Get<MemoEdit>(name); }
    QTabWidget* Pages() { return Get<QTabWidget>("PrgFileFull_PC"); }
    // As the user does it: a click on the page's tab.
    void ClickTab(const char* page)
    {
        QTabBar* bar = Pages()->tabBar();
        const int index = Pages()->indexOf(Get(page));
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    }
    QString ActivePage() { return Pages()->currentWidget()->objectName(); }
    QStringList VisibleTabs()
    {
        QStringList names;
        for (int i = 0; i < Pages()->count(); ++i) {
            if (Pages()->isTabVisible(i))
                names << Pages()->widget(i)->objectName();
        }
        return names;
    }
    int OuterHeight() { return window.frameGeometry().height(); }
    QString StatusText() { return Get<QLabel>("StatusBar_Panel")->text(); }

    ScriptedDialogs dialogs;
    TProperties_frm window;
};

inline void WriteFile(const QString& path, const char* bytes)
{
    std::ofstream(std::filesystem::path(path.toStdString()), std::ios::binary) << bytes;
}

} // namespace quillmere

// The slots run in the order declared here, whichever file holds them: some tests start from
// what an earlier one left in the user's settings.
class Frm_PropertiesTest : public QObject {
    Q_OBJECT

private slots:
    // What an earlier run of the tests remembered is forgotten first.
    void initTestCase()
    {
        QSettings(QStringLiteral("quillmere"), QStringLiteral("quillmere")).clear();
    }
    void StartsShortCentredAndEmpty();
    void MenuHoldsItsItemsInOrder();
    void MenuItemsStartInTheirStates_data();
    void MenuItemsStartInTheirStates();
    void ControlsShowCaptionsAndHints_data();
    void ControlsShowCaptionsAndHints();
    void FieldsKeepTheirLengthLimits_data();
    void FieldsKeepTheirLengthLimits();
    void CheckBoxesShowCaptionLeftAndHintsStayAMinute();
    void NewShowsPagesAndEnablesMenu();
    void HeightFollowsOnlyTheUsersTabChanges();
    void ViewCommandsHideAndShowTabs();
    void ValidationBringsAHiddenPageToTheFront();
    void SiteGroupShowsTheProjectAndFocusesABadAddress();
    void AddressGroupsSwapAndKeepTheirText();
    void OpenShowsTheChosenProject();
    void FailedOpenKeepsTheProject();
    void SaveAsksForAFileOnceAndAddsTheSuffix();
    void WorkbookChooserAlwaysOpensOnWorkbooks();
    void FolderChooserWritesOnlyAChosenFolder();
    void AboutOpensOwnedByTheWindow();
    void ExitAsksAboutUnsavedEdits();
    void WidthAndPlaceSurviveATabChange();
    void NumberFieldsTakeDigitsAndShowFive();
    void OneLineFieldsTakeNoLineBreaks();
    void ValidationMessageNamesTheField();
    void PagesKeepOneFontAndNothingWraps();
    void AllTabsShowWholeAtTheStartingWidth();
    void RunThatFailsValidationShowsOneBoxAndWritesNothing();
    void RunFromTheMenuWritesThePages();
    void RelativePathsAreTakenFromTheProject();
    void PreviewShowsTheRunsSectionsAndPages();
    void RecentProjectsOpenAndForgetVanishedOnes();
    void DropOpensAProjectOrFillsTheWorkbook();
    void ChoosersStartWhereTheyWereLastUsed();
    void F10OpensTheMenuBar();
};
