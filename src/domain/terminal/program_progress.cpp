#include "domain/terminal/program_progress.h"

#include <algorithm>

namespace vt {

namespace {

// Plain digits, read up to 100 whatever their length; none for an empty field or another character.
std::optional<int> number(QByteArrayView field)
{
    if (field.isEmpty())
        return std::nullopt;
    int value = 0;
    for (const char c : field) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = std::min(value * 10 + (c - '0'), 100);
    }
    return value;
}

} // namespace

std::optional<ProgramProgress> programProgress(QByteArrayView payload, const ProgramProgress &current)
{
    if (payload.size() > maxProgressPayload || !payload.startsWith("4;"))
        return std::nullopt;
    QByteArrayView rest = payload.sliced(2);
    const qsizetype separator = rest.indexOf(';');
    const std::optional<int> state = number(separator < 0 ? rest : rest.first(separator));
    const std::optional<QByteArrayView> valueField =
        separator < 0 ? std::nullopt : std::optional<QByteArrayView>(rest.sliced(separator + 1));
    if (!state || (valueField && valueField->contains(';')))
        return std::nullopt;
    const std::optional<int> value = valueField ? number(*valueField) : std::nullopt;
    // An empty value counts as none; anything else that is not a number spoils the report.
    if (valueField && !valueField->isEmpty() && !value && *state != 0 && *state != 3)
        return std::nullopt;
    switch (*state) {
    case 0:
        return ProgramProgress{};
    case 1:
        if (!value)
            return std::nullopt;
        return ProgramProgress{ProgressState::normal, *value};
    case 2:
    case 4: {
        const bool hadValue = current.state == ProgressState::normal || current.state == ProgressState::error
                              || current.state == ProgressState::paused;
        // An error or a pause with no value known is shown across the whole bar.
        const int percent = value ? *value : hadValue ? current.percent : 100;
        return ProgramProgress{*state == 2 ? ProgressState::error : ProgressState::paused, percent};
    }
    case 3:
        return ProgramProgress{ProgressState::indeterminate, 0};
    default:
        return std::nullopt;
    }
}

} // namespace vt
