/*
 * Keeps three switches that count as on unless the JSON holds a plain false, and makes copies with
 * some of them replaced.
 */
#include "domain/models/notify_prefs.h"

namespace vt {
namespace {

bool switchAt(const Json &object, const char *key)
{
    auto it = object.find(key);
    // The order of the tests matters: the iterator is read only once it is known not to be the
    // end. The text "false" is no boolean and so gives true.
    return it == object.end() || !it->is_boolean() || it->get<bool>();
}

} // namespace

NotifyPrefs NotifyPrefs::copyWith(const Changes &changes) const
{
    // An unset change keeps the current switch, while a set false turns it off.
    return NotifyPrefs(changes.workRequest.value_or(m_workRequest), changes.personNeeded.value_or(m_personNeeded),
                       changes.workEnding.value_or(m_workEnding));
}

NotifyPrefs NotifyPrefs::fromJson(const Json &value)
{
    if (!value.is_object())
        return NotifyPrefs();
    return NotifyPrefs(switchAt(value, "work_request"), switchAt(value, "person_needed"),
                       switchAt(value, "work_ending"));
}

Json NotifyPrefs::toJson() const
{
    Json j = Json::object();
    j["work_request"] = m_workRequest;
    j["person_needed"] = m_personNeeded;
    j["work_ending"] = m_workEnding;
    return j;
}

} // namespace vt
