#pragma once

#include "domain/models/json.h"

#include <QString>

#include <optional>

namespace vt {

// True when `text` is present and is 1 to 64 ASCII letters, digits, ".", "_" or "-", the first a
// letter or digit. Such ids are put into commands, so nothing else passes.
bool isKestrowId(const std::optional<QString> &text);

// A link to a Kestrow project, optionally narrowed to an environment and a deploy round. Shared by
// hosts, secret sets and work-log events; every present part passes `isKestrowId`.
struct KestrowRef {
    QString project;
    std::optional<QString> env;
    std::optional<QString> round;

    // None unless `value` is an object whose "project" is a Kestrow id; an "env" or "round" that is
    // not one is dropped and the link still read.
    static std::optional<KestrowRef> fromJson(const Json &value);
    // "project", then "env" and "round" when set.
    Json toJson() const;
    // The present parts joined by " · ".
    QString toString() const;

    friend bool operator==(const KestrowRef &, const KestrowRef &) = default;
};

} // namespace vt
