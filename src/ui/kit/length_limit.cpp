/*
 * Keeps text within a length by comparing it before and after an edit and dropping the tail of
 * what was inserted. insertionOf does the comparison for limitInsertion, for the validator of line
 * edits and for the change slot of plain text edits. Both field variants remember the last text to
 * compare the next edit with.
 */
#include "ui/kit/length_limit.h"

#include "domain/rules/utf16_cut.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QValidator>

#include <algorithm>
#include <memory>

namespace vt {

namespace {

struct Insertion {
    qsizetype start = 0;
    qsizetype kept = 0;   // units of the insertion that fit
    qsizetype length = 0; // units the edit inserted
};

// The inserted run is what remains between the common start and the common end. From "abcd" to
// "abXYZcd" with a limit of 5, both are 2 long, the insertion is 3 and the room is 5 − 4 = 1, so
// "abXcd" remains.
Insertion insertionOf(const QString &before, const QString &after, qsizetype maxUnits)
{
    const qsizetype shorter = std::min(before.size(), after.size());
    qsizetype prefix = 0;
    while (prefix < shorter && before[prefix] == after[prefix])
        ++prefix;
    // A change inside one character starts at its first half.
    if (prefix > 0 && after[prefix - 1].isHighSurrogate())
        --prefix;
    qsizetype suffix = 0;
    // The bound keeps the end from overlapping the start: from "aa" to "aaa" the start takes 2,
    // leaving 0 for the end and an insertion of 1.
    while (suffix < shorter - prefix && before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    // The mirror case: a common end that begins with a low half gives it back to the change.
    if (suffix > 0 && after[after.size() - suffix].isLowSurrogate())
        --suffix;
    Insertion out;
    out.start = prefix;
    out.length = after.size() - prefix - suffix;
    // Zero when the text around the insertion already fills the limit; the whole insertion goes
    // then.
    const qsizetype room = std::max<qsizetype>(0, maxUnits - (after.size() - out.length));
    out.kept = leftWholeChars(after.mid(prefix, out.length), room).size();
    return out;
}

class LengthValidator final : public QValidator
{
public:
    LengthValidator(QLineEdit *edit, qsizetype maxUnits)
        : QValidator(edit)
        , m_last(std::make_shared<QString>(edit->text()))
        , m_max(maxUnits)
    {
        // The field's text is already the edited one while it is validated.
        connect(edit, &QLineEdit::textChanged, this, [last = m_last](const QString &text) { *last = text; });
    }

    State validate(QString &input, int &pos) const override
    {
        if (input.size() <= m_max)
            return Acceptable;
        const Insertion cut = insertionOf(*m_last, input, m_max);
        input.remove(cut.start + cut.kept, cut.length - cut.kept);
        // The cursor may not stand beyond the part of the insertion that was kept.
        pos = int(std::clamp<qsizetype>(pos, 0, cut.start + cut.kept));
        return input.size() <= m_max ? Acceptable : Invalid;
    }

private:
    std::shared_ptr<QString> m_last;
    qsizetype m_max;
};

} // namespace

QString limitInsertion(const QString &before, const QString &after, qsizetype maxUnits)
{
    if (after.size() <= maxUnits)
        return after;
    const Insertion cut = insertionOf(before, after, maxUnits);
    QString out = after;
    out.remove(cut.start + cut.kept, cut.length - cut.kept);
    return out;
}

void limitLength(QLineEdit *edit, qsizetype maxUnits)
{
    // A line edit holds one validator, so this replaces any set before.
    edit->setValidator(new LengthValidator(edit, maxUnits));
}

void limitLength(QPlainTextEdit *edit, qsizetype maxUnits)
{
    // The text before each change, to tell what the change inserted.
    auto last = std::make_shared<QString>(edit->toPlainText());
    QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [edit, last, maxUnits] {
        const QString now = edit->toPlainText();
        if (now.size() <= maxUnits) {
            *last = now;
            return;
        }
        const Insertion cut = insertionOf(*last, now, maxUnits);
        QTextCursor cursor(edit->document());
        // Selects only the excess, units 3 to 5 in the "abXYZcd" example. `last` still holds the
        // earlier text here and is updated when the removal triggers the slot again.
        cursor.setPosition(int(cut.start + cut.kept));
        cursor.setPosition(int(cut.start + cut.length), QTextCursor::KeepAnchor);
        // The removal comes back through this slot with a text that fits.
        cursor.removeSelectedText();
    });
}

} // namespace vt
