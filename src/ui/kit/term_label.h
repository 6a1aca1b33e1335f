#pragma once

#include <QWidget>

namespace vt {

class StyledText;

// The label above a form field: size 13, medium, `textSub`, with 6 of space below. UI thread.
class TermLabel : public QWidget
{
    Q_OBJECT
public:
    explicit TermLabel(const QString &text, QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const;
    StyledText *textView() const { return m_text; }

private:
    StyledText *m_text;
};

} // namespace vt
