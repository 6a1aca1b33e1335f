#pragma once

#include "domain/terminal/terminal_controller.h"
#include "domain/terminal/terminal_text.h"

#include <QColor>
#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

namespace vt {

class AppLocalizations;
class KestrowIconButton;
class TerminalSession;
class TerminalView;

// One search through the output of the pane in front: query, case setting, the matches in buffer
// order, the current one, the highlights placed in the session's terminal and the scroll that
// brings the current match into view. Every operation given a session first takes it, so the
// find follows the active pane. Output that arrives while open is searched at the next change,
// step or opening; until then the highlights stay on their cells (they are anchored to lines).
// Owned by the terminal page for its lifetime; UI thread.
class TerminalFind : public QObject
{
    Q_OBJECT
public:
    // Other matches marked around the current one: [current − 1000, that + 2000).
    static constexpr int markBefore = 1000;
    static constexpr int markWindow = 2000;

    explicit TerminalFind(QObject *parent = nullptr);
    ~TerminalFind() override;

    bool isOpen() const { return m_open; }
    const QString &query() const { return m_query; }
    bool caseSensitive() const { return m_caseSensitive; }
    const std::vector<SearchHit> &hits() const { return m_hits; }
    // −1 when there is no hit.
    int current() const { return m_current; }
    TerminalSession *session() const;
    int markCount() const { return m_marks.count(); }
    QColor hitColor() const { return m_hitColor; }
    QColor currentColor() const { return m_currentColor; }
    // The find field, which takes the keyboard when the find opens.
    void setField(QWidget *field) { m_field = field; }
    QWidget *field() const { return m_field; }
    QWidget *focusToReturn() const { return m_returnFocus; }
    // The view that shows a session's terminal, for the reveal; may answer none.
    std::function<TerminalView *(TerminalSession *)> viewOf;

    // Searches again with the kept query; the field takes the keyboard after the frame.
    void open(TerminalSession *session);
    // Removes the marks and gives the keyboard back to what had it at opening. Keeps the query.
    void close();
    void setQuery(const QString &text, TerminalSession *session);
    void toggleCase(TerminalSession *session);
    // Steps through the hits, wrapping at both ends.
    void move(int delta, TerminalSession *session);
    // Used from the next search or step on.
    void setColors(const QColor &hit, const QColor &current);

    // Empty for an empty query, "없음" without a hit, else "3 / 17".
    QString countText(const AppLocalizations &l10n) const;

Q_SIGNALS:
    void changed();

private:
    void take(TerminalSession *session);
    void search();
    void paint();
    void reveal(int line);

    bool m_open = false;
    QString m_query;
    bool m_caseSensitive = false;
    std::vector<SearchHit> m_hits;
    int m_current = -1;
    QPointer<QWidget> m_field;
    QPointer<QWidget> m_returnFocus;
    QPointer<TerminalSession> m_session;
    TerminalFindMarks m_marks;
    QColor m_hitColor = QColor::fromRgba(0x55F2C86B);
    QColor m_currentColor = QColor::fromRgba(0xAAF2C86B);
};

// The find field: every edit sets the query; Enter and ⇧Enter step (the keyboard stays here),
// Escape closes. ⌘ combinations pass on to the page's shortcuts.
class TerminalFindField : public QLineEdit
{
    Q_OBJECT
public:
    explicit TerminalFindField(QWidget *parent = nullptr);

    std::function<void(int delta)> onStep;
    std::function<void()> onEscape;

protected:
    void keyPressEvent(QKeyEvent *e) override;
    bool event(QEvent *e) override;
};

// The 40-pixel bar under the tab bar: search icon, the field (240 wide), the count (64 wide),
// previous, next, the case toggle, and at the far end close. Searches the session it was given
// (the active pane's, or none). Shown by the page while the find is open; UI thread.
class TerminalFindBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int barHeight = 40;

    TerminalFindBar(TerminalFind &find, const AppLocalizations &l10n, QWidget *parent = nullptr);

    void setSession(TerminalSession *session);
    TerminalSession *session() const;
    TerminalFindField *field() const { return m_field; }
    QString countText() const { return m_countText; }
    KestrowIconButton *previousButton() const { return m_previous; }
    KestrowIconButton *nextButton() const { return m_next; }
    KestrowIconButton *caseButton() const { return m_case; }
    KestrowIconButton *closeButton() const { return m_close; }
    // Follows the find and the theme of the area around it.
    void refresh();

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    class Count;

    TerminalFind &m_find;
    const AppLocalizations &m_l10n;
    QPointer<TerminalSession> m_session;
    TerminalFindField *m_field;
    Count *m_count;
    QString m_countText;
    KestrowIconButton *m_previous;
    KestrowIconButton *m_next;
    KestrowIconButton *m_case;
    KestrowIconButton *m_close;
};

} // namespace vt
