#pragma once

#include <QIcon>
#include <QWidget>

namespace vt {

class StyledText;
struct Sem;

enum class TermNoteKind { info, warn, error };

// An inline note in the colour of its kind: a box of the full width (radius 12, 14/10 of inner
// space) with an optional icon and a wrapping plain text. `info` is `info` on `infoBg`, `warn`
// `warn` on `warnBg`, `error` `danger` on `dangerBg`. Drawn from its settings and the current `Sem`
// set only; the text is never read as markup. UI thread.
class TermNote : public QWidget
{
    Q_OBJECT
public:
    explicit TermNote(const QString &text, TermNoteKind kind = TermNoteKind::info, const QIcon &icon = {},
                      QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const;
    void setKind(TermNoteKind kind);
    TermNoteKind kind() const { return m_kind; }
    bool hasIcon() const { return !m_icon.isNull(); }
    StyledText *textView() const { return m_text; }

    static QColor backgroundOf(const Sem &sem, TermNoteKind kind);
    static QColor foregroundOf(const Sem &sem, TermNoteKind kind);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    TermNoteKind m_kind;
    QIcon m_icon;
    StyledText *m_text = nullptr;
};

} // namespace vt
