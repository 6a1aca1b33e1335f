/*
 * Reads and writes a host group as JSON; the id travels beside the object, so fromJson takes it
 * separately and toJson leaves it out.
 */
#include "domain/models/host_group.h"

namespace vt {

HostGroup HostGroup::fromJson(QString id, const Json &obj)
{
    return HostGroup{std::move(id), json::stringOr(obj, "name"), json::textOrNone(obj, "parent_id"),
                     json::wholeNumberOr(obj, "sort", 0)};
}

Json HostGroup::toJson() const
{
    Json obj = Json::object();
    obj["name"] = name.toStdString();
    json::putOptional(obj, "parent_id", parentId);
    obj["sort"] = sort;
    return obj;
}

} // namespace vt
