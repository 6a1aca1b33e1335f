/*
 * Writes the description of a recorded session as JSON and reads it back, leaving out on writing
 * the unset parts that reading restores by default.
 */
#include "domain/models/output_meta.h"

namespace vt {

Json OutputMeta::toJson() const
{
    Json obj = Json::object();
    obj["host_id"] = toStd(hostId);
    obj["host_name"] = toStd(hostName);
    obj["opened_by"] = openedBy.toJson();
    json::putOptional(obj, "request_id", requestId);
    json::putOptional(obj, "device_name", deviceName);
    if (aiAccount)
        obj["ai_account"] = true;
    return obj;
}

OutputMeta OutputMeta::fromJson(const Json &value)
{
    const Json &obj = json::requireObject(value, "output meta");
    OutputMeta meta;
    // A null counts as absent here, but a number throws, so the caller gets no half-read
    // description.
    meta.hostId = json::optString(obj, "host_id").value_or(QString());
    meta.hostName = json::optString(obj, "host_name").value_or(QString());
    meta.openedBy = WorkLogActor::fromJson(json::memberOrNull(obj, "opened_by"));
    meta.requestId = json::optString(obj, "request_id");
    meta.deviceName = json::optString(obj, "device_name");
    const Json &ai = json::memberOrNull(obj, "ai_account");
    // The type is tested first because get<bool>() throws on anything but a boolean; 1 and "true"
    // thus read as false.
    meta.aiAccount = ai.is_boolean() && ai.get<bool>();
    return meta;
}

} // namespace vt
