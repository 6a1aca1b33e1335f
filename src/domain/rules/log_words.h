#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vt {

// The searchable words of some texts, in order of first appearance: each text lower-cased, split
// at runs of characters that are neither letters nor numbers (Unicode), pieces cut to 64 UTF-16
// code units, repeats dropped; stops once `max` words are found. Absent texts are skipped.
QStringList logWords(const std::vector<std::optional<QString>> &texts, int max = 200);

} // namespace vt
