#pragma once
// Small views that the AWS and Cloudflare screens share: a sunken box, a tinted note whose text may
// carry "**" bold, an inline link, the head of a step guide, and the provided link opener.

#include "ui/kit/kestrow_parts.h"
#include "ui/kit/term_note.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace vt {

class AppLocalizations;
class LinkOpener;
class RichLine;
class Services;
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

// The title of step 0.. of a guide.
using GuideStepTitle = QString (*)(const AppLocalizations &l10n, int step);

// Adds the head of a guide of `steps` steps to `column`, its parts held by `owner`: a small chip per
// step ("n title", the shown one primary; a tap goes there), then the shown step's "n. title" at
// 18 and "n / N". The parts are named `<prefix>StepChip_<i>`, `<prefix>StepHeading` and
// `<prefix>StepCount`.
void addGuideHead(QVBoxLayout *column, QWidget *owner, const AppLocalizations &l10n, int steps, int step,
                  GuideStepTitle title, const std::function<void(int)> &go, const QString &prefix);

// A frameless vertical scroll whose content is a column at most `maxWidth` wide, left-aligned,
// with 14 between its rows; `column` receives the column.
QWidget *boundedScrollColumn(int maxWidth, QVBoxLayout *&column);

// The link opener provided to the screens, or null when none is.
LinkOpener *linkOpenerOf(const Services &services);

} // namespace vt
