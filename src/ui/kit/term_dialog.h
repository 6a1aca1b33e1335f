#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

namespace vt {

class StyledText;

struct TermDialogOptions {
    std::optional<QString> body;
    QList<QWidget *> actions;
    QWidget *leading = nullptr;
    QWidget *content = nullptr;
    int maxWidth = 440; // confirmations and small forms; larger forms pass 460 to 1000
    QWidget *trailing = nullptr; // after the title, e.g. a state chip
};

// The frame of every modal dialog: a `surface` card (radius 16, `line` border) with the head row
// (optional leading mark, title), optional content, optional body text and the action row under a
// `line` rule, actions right-aligned in order. It draws from its settings only and handles no
// keys of its own; a `DialogRoute` shows it over the barrier and closes it. UI thread.
class TermDialog : public QWidget
{
    Q_OBJECT
public:
    using Options = TermDialogOptions;

    explicit TermDialog(const QString &title, Options options = {}, QWidget *parent = nullptr);

    int maxWidth() const { return m_maxWidth; }
    QWidget *content() const { return m_content; }
    StyledText *titleText() const { return m_title; }
    StyledText *bodyText() const { return m_body; } // null without a body
    QWidget *actionRow() const { return m_actionRow; }
    QWidget *actionRule() const { return m_rule; }

    static constexpr int radius = 16;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    int m_maxWidth;
    StyledText *m_title = nullptr;
    StyledText *m_body = nullptr;
    QWidget *m_content = nullptr;
    QWidget *m_actionRow = nullptr;
    QWidget *m_rule = nullptr;
};

} // namespace vt
