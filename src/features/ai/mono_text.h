#pragma once

#include "ui/kit/kestrow_parts.h"

#include <QLabel>

namespace vt {

// Plain, selectable monospace text (size 13) that wraps, in a `Sem` colour taken from the theme
// where it lands: paths, commands and snippets a person copies. Never read as markup. UI thread.
class MonoText : public QLabel
{
    Q_OBJECT
public:
    explicit MonoText(const QString &text, SemRole role = &Sem::text, QWidget *parent = nullptr);

protected:
    bool event(QEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    void restyle();

    SemRole m_role;
};

} // namespace vt
