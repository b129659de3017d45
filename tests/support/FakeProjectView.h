// A window for the project commands that answers from queues, for their tests.
#pragma once

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "project/ProjectCommands.h"
#include "project/SettingsCatalogue.h"
#include "tests/support/TestSupport.h"

namespace quillmere {

// Answers the dialogs from queues and records what the commands did to the window.
class FakeProjectView final : public ProjectView {
public:
    // Owned copies of one call's arguments, since the views passed to ShowMessage may not outlive
    // the call.
    struct Message {
        std::string text;
        std::string title;
        MessageIcon icon;
    };

    std::optional<std::string> ChooseFileToOpen(int filterIndex) override
    {
        openFilters.push_back(filterIndex);
        // An empty queue and a queued nullopt give the same result, so openFilters, not the
        // answer, shows whether the dialog was asked for.
        return Next(openAnswers);
    }
    std::optional<std::string> ChooseFileToSave(std::string_view defaultSuffix) override
    {
        saveSuffixes.emplace_back(defaultSuffix);
        return Next(saveAnswers);
    }
    void ShowMessage(std::string_view text, std::string_view title, MessageIcon icon) override
    {
        messages.push_back({ std::string(text), std::string(title), icon });
    }
    SaveAnswer AskSaveChanges(std::string_view question, std::string_view) override
    {
        questions.emplace_back(question);
        // The question is recorded even when no answer is queued; the fallback is then Cancel, so
        // a test that needs another answer must queue it first.
        if (saveAnswersToQuestions.empty())
            return SaveAnswer::Cancel;
        const SaveAnswer answer = saveAnswersToQuestions.front();
        saveAnswersToQuestions.pop_front();
        return answer;
    }
    std::string ControlCaption(std::string_view control) const override
    {
        return control == "E_InfCol" ? W("№ столбца заголовка") : "";
    }
    void SetStatusText(std::string_view text) override
    {
        status = text;
        // Counts repeated texts too: status keeps just the last one, so setting the same text
        // twice shows only here.
        ++statusSets;
    }
    bool SettingsPanelVisible() const override { return panelVisible; }
    void SetSettingsPanelVisible(bool visible) override { panelVisible = visible; }
    void SetMenuItemEnabled(std::string_view item, bool enabled) override
    {
        // The entry appears on the first call for an item, so menu holds only the items that were
        // set; AllProjectItems relies on that.
        menu[std::string(item)] = enabled;
    }
    void ShowPage(std::string_view shown) override { page = shown; }
    void FocusControl(std::string_view control) override { focus = control; }
    ControlsModel ReadControls() const override { return controls; }
    void ShowControls(const ControlsModel& shown) override
    {
        // Copies control by control through the catalogue instead of assigning the model, so a
        // value in `shown` under a control the catalogue does not list never reaches `controls`.
        for (const SettingEntry& entry : SettingsCatalogue()) {
            if (entry.control.empty())
                continue;
            if (entry.kind == SettingKind::Flag)
                controls.SetChecked(entry.control, shown.Checked(entry.control));
            else
                controls.SetText(entry.control, shown.Text(entry.control));
        }
        ++showCount;
    }

    // An item that was never set counts as a mismatch for either argument, so before any menu call
    // both AllProjectItems(true) and AllProjectItems(false) return false.
    bool AllProjectItems(bool enabled) const
    {
        for (const char* item :
            { "MItem_FileSave", "MItem_FileSaveAs", "MItem_FileRun", "MItem_View" })
            if (menu.count(item) == 0 || menu.at(item) != enabled)
                return false;
        return true;
    }

    std::deque<std::optional<std::string>> openAnswers;
    std::deque<std::optional<std::string>> saveAnswers;
    std::vector<int> openFilters;
    std::vector<std::string> saveSuffixes;
    std::vector<Message> messages;
    std::deque<SaveAnswer> saveAnswersToQuestions;
    std::vector<std::string> questions;
    std::string status;
    int statusSets = 0;
    bool panelVisible = true; // the start state must hide it
    std::map<std::string, bool> menu;
    std::string page;
    std::string focus;
    ControlsModel controls;
    int showCount = 0;

private:
    static std::optional<std::string> Next(std::deque<std::optional<std::string>>& answers)
    {
        if (answers.empty())
            return std::nullopt;
        // Copied out first, since pop_front destroys the element that front refers to.
        auto answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

} // namespace quillmere
