#pragma once
// Small views that the AWS and Cloudflare screens share: a sunken box, a tinted note whose text may
// carry "**" bold, an inline link, muted notes and plain rows, the head, labelled rows and
// permission lines of an account page, the renaming dialog and the renaming itself, the head and
// foot of a step guide, and the provided link opener.

#include "app/core/services.h"
#include "domain/models/instant.h"
#include "ui/kit/kestrow_parts.h"
#include "ui/kit/term_note.h"

#include <QIcon>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QHBoxLayout;
class QVBoxLayout;

namespace vt {

class AppLocalizations;
class LinkOpener;
class RichLine;
class StyledText;
class TapTarget;
class TermButton;
class TextLink;

// A full-width box in `sunken` (radius 10, 12 of inner space) that stacks its children
// left-aligned, taking them over. UI thread.
class SunkenBox : public QWidget
{
    Q_OBJECT
public:
    explicit SunkenBox(const QList<QWidget *> &children, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *) override;
};

// A full-width note tinted by its kind (radius 10, 12 left and right, 9 above and below) whose
// catalogue text is a `RichLine` at 13 with line height 1.5. UI thread.
class RichNote : public QWidget
{
    Q_OBJECT
public:
    RichNote(const QString &text, TermNoteKind kind, QWidget *parent = nullptr);

    TermNoteKind kind() const { return m_kind; }
    RichLine *line() const { return m_line; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    TermNoteKind m_kind;
    RichLine *m_line;
};

// A small round mark (8 wide) in a `Sem` colour: the state dot of tunnel and instance lines.
class StateDot : public QWidget
{
    Q_OBJECT
public:
    explicit StateDot(SemRole role = &Sem::muted, QWidget *parent = nullptr);
    void setRole(SemRole role);
    SemRole role() const { return m_role; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    SemRole m_role;
};

// An inline link in `accent` at 13, weight 600, with 3 above and below; a tap runs `action`.
TextLink *textLink(const QString &label, std::function<void()> action, QWidget *parent = nullptr);

// Paints `card` as the cloud screens' tappable card: a box in `surface` with a `line` border at
// `radius`, the hover and focus layer over it, and with `chevronFromRight` a chevron whose middle
// is that far from the right edge. For a paintEvent.
void paintTapCard(TapTarget *card, qreal radius, std::optional<qreal> chevronFromRight = std::nullopt);

// A muted text at `size` that wraps, with line height 1.5.
StyledText *mutedNote(const QString &text, QWidget *parent, qreal size = 13);

// A row without margins and with `spacing` between its items, added to `column`.
QHBoxLayout *addPlainRow(QVBoxLayout *column, int spacing = 10);

// Adds the head of an account section to `column`: the title at 15, bold, then room; the section's
// buttons go at the end of the returned row.
QHBoxLayout *addSectionHead(QVBoxLayout *column, QWidget *owner, const QString &title);

// Adds a row of an account page's card to `rows`: the label (13, weight 600, `textSub`, 120 wide,
// at the top), then `content` taking the rest.
void addLabelledRow(QVBoxLayout *rows, const QString &label, QWidget *content);

// Adds a line of an account page's permission list to `column`: the mark (13, bold, 14 wide; "✓"
// in `ok` when granted, "✕" in `danger` when refused, `unknown` in `muted` when not known), the
// label and the use (muted, 12), each placed with `align`. Returns "mark label use".
QString addPermissionLine(QVBoxLayout *column, std::optional<bool> granted, const QString &unknown, StyledText *label,
                          const QString &use, Qt::Alignment align = {});

// An account's last check as its page's head shows it; `icon` goes before "다시 확인".
struct CheckState {
    std::optional<Instant> checkedAt;
    bool checking = false;
    QIcon icon;
};

// Adds the end of an account page's head to `head`, its parts held by `owner`: when the account was
// last checked, room, the small "다시 확인" (busy while a check runs, else a press calls `recheck`)
// and the link "이름 바꾸기" (`rename`). The parts are named `<prefix>CheckedAt`, `<prefix>Recheck`
// and `<prefix>Rename`. Returns the button.
TermButton *addCheckedHead(QHBoxLayout *head, QWidget *owner, const AppLocalizations &l10n, const CheckState &state,
                           std::function<void()> recheck, std::function<void()> rename, const QString &prefix);

// What the renaming dialog asks: its texts, its width, and the prefix of its parts' names
// (`<prefix>RenameDialog`, `…Field`, `…Cancel`, `…Save`).
struct NameQuestion {
    QString hint;
    QString name;
    QString prefix;
    int maxWidth = 400;
};

// Asks for an account's shown name over `page` ("계정 이름", the field starting with the current
// name): the text as typed when saved, none when cancelled or dismissed.
QCoro::Task<std::optional<QString>> askAccountName(QPointer<QWidget> page, NameQuestion question);

// Asks for a linked account's new shown name and has `Book` (as `services` holds it once the person
// has answered) rename the link `id`; nothing when cancelled, dismissed, or the book is gone.
template<typename Book>
QCoro::Task<> renameLinked(QPointer<QWidget> page, const Services *services, NameQuestion question, QString id)
{
    auto asking = askAccountName(page, std::move(question));
    const std::optional<QString> name = co_await asking;
    Book *book = services->find<Book>();
    if (!name || !book)
        co_return;
    auto renaming = book->rename(id, *name);
    co_await renaming;
}

// The title of step 0.. of a guide.
using GuideStepTitle = QString (*)(const AppLocalizations &l10n, int step);

// Adds the head of a guide of `steps` steps to `column`, its parts held by `owner`: the link back
// to the accounts ("← 계정 목록"), a small chip per step ("n title", the shown one primary; a tap
// goes there), then the shown step's "n. title" at 18 and "n / N". The parts are named
// `<prefix>Back`, `<prefix>StepChip_<i>`, `<prefix>StepHeading` and `<prefix>StepCount`.
void addGuideHead(QVBoxLayout *column, QWidget *owner, const AppLocalizations &l10n, int steps, int step,
                  GuideStepTitle title, const std::function<void(int)> &go, const std::function<void()> &back,
                  const QString &prefix);

// The foot of a guide: "← 이전" past the first step, and before the last step the link to the paste
// step and "다음 →"; named `<prefix>Prev`, `<prefix>ToPaste` and `<prefix>Next`.
struct GuideFoot {
    TermButton *prev = nullptr;
    TextLink *paste = nullptr;
    TermButton *next = nullptr;
};
GuideFoot addGuideFoot(QVBoxLayout *column, QWidget *owner, const AppLocalizations &l10n, int steps, int step,
                       const QString &pasteLabel, const std::function<void(int)> &go, const QString &prefix);

// A frameless vertical scroll whose content is a column at most `maxWidth` wide, left-aligned,
// with 14 between its rows; `column` receives the column.
QWidget *boundedScrollColumn(int maxWidth, QVBoxLayout *&column);

// The link opener provided to the screens, or null when none is.
LinkOpener *linkOpenerOf(const Services &services);

} // namespace vt
