/*
 * Keeps control texts and ticks in two maps, where a lookup never adds an entry and a set adds or
 * overwrites one.
 */
#include "project/ControlsModel.h"

namespace quillmere {

const std::string& ControlsModel::Text(std::string_view control) const
{
    // Text returns a reference, so the missing case needs a string that outlives the call.
    static const std::string kEmpty;
    const auto found = m_texts.find(control);
    return found == m_texts.end() ? kEmpty : found->second;
}

void ControlsModel::SetText(std::string_view control, std::string text)
{
    m_texts.insert_or_assign(std::string(control), std::move(text));
}

bool ControlsModel::Checked(std::string_view control) const
{
    const auto found = m_ticks.find(control);
    return found != m_ticks.end() && found->second;
}

void ControlsModel::SetChecked(std::string_view control, bool ticked)
{
    m_ticks.insert_or_assign(std::string(control), ticked);
}

} // namespace quillmere
