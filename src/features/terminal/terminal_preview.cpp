/*
 * Shows a fixed sample session in a terminal view so that a look can be judged. The first show
 * writes the sample into the emulator; a later resize that changes the column count clears it and
 * writes it again, while a new look goes to the theme and the view and leaves the text alone.
 * Separately, the event filter watches the view's paints, and a frame drawn without the focus
 * leads to one deferred request for it.
 */
#include "features/terminal/terminal_preview.h"

#include "domain/terminal/terminal_controller.h"
#include "features/terminal/terminal_view.h"
#include "l10n/app_localizations.h"
#include "platform/terminal/terminal_emulator.h"
#include "ui/theme/term_theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QTimer>

namespace vt {

namespace {

QString prompt(const QString &command)
{
    return QStringLiteral("\x1b[32mmina@velmar-pc\x1b[0m \x1b[34m~/work\x1b[0m % ") + command;
}

} // namespace

TerminalPreview::TerminalPreview(const TerminalLook &look, QWidget *parent)
    : QWidget(parent)
    , m_emulator(std::make_unique<TerminalEmulator>(keptLines, 60, 10))
    , m_controller(std::make_unique<TerminalController>())
{
    setObjectName(QStringLiteral("terminalPreview"));
    installTermTheme(this, look.brightness());
    m_view = new TerminalView(*m_emulator, m_controller.get(), look, this);
    m_view->setInputEnabled(false);
    m_view->setCursorAlwaysFocused(true);
    m_view->setFocusPolicy(Qt::NoFocus);
    m_view->setAccessibleName(QStringLiteral("preview"));
    m_view->installEventFilter(this);
}

TerminalPreview::~TerminalPreview()
{
    // Members go before QWidget deletes its children, so without this the emulator would be
    // destroyed while the view still existed.
    delete m_view; // before the emulator it draws
    m_view = nullptr;
}

QString TerminalPreview::sample(const QString &koreanLine)
{
    const QStringList lines{
        prompt(
            QStringLiteral("ls -la")),
            QStringLiteral("drwxr-xr-x  5 mina  staff   160 12 15 09:41 \x1b[34msrc\x1b[0m"),
                QStringLiteral("-rw-r--r--  1 mina  staff  2048 12 15 09:40 README.md"),
                               QStringLiteral("-rwxr-xr-x  1 mina  staff   512 12 15 09:38 \x1b[32mdeploy.sh\x1b[0m"),
                                              prompt(QStringLiteral("git status --short")),
                                                     QStringLiteral(" \x1b[33mM\x1b[0m src/main.ts   \x1b[31mD\x1b[0m old.log   \x1b[35m??\x1b[0m notes.md"),
                                                                    QStringLiteral("\x1b[90m") + koreanLine
                                                                                   + QStringLiteral("\x1b[0m"),
                                                                                                    prompt(QString()),
                                                                    };
    // A bare line feed would move down without returning to the first column, so each line would
    // start where the last one ended.
    return lines.join(QStringLiteral("\r\n"));
}

void TerminalPreview::setLook(const TerminalLook &look)
{
    installTermTheme(this, look.brightness());
    m_view->setLook(look);
}

QSize TerminalPreview::sizeHint() const
{
    // Room for 64 columns and 9 rows, one row more than the sample's eight lines, plus the padding
    // on both sides. Fractions are cut: 64 cells of 8.4 pixels give 537.
    const QSizeF cell = m_view->cellSize();
    return QSize(int(64 * cell.width()) + 2 * TerminalView::paddingX,
                 int(9 * cell.height()) + 2 * TerminalView::paddingY);
}

void TerminalPreview::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    if (m_written)
        return;
    // Set before writing, and also read by resizeEvent, so sizes given before the first show write
    // nothing.
    m_written = true;
    writeSample();
}

void TerminalPreview::writeSample()
{
    const AppLocalizations *l10n = AppLocalizations::tryOf(this);
    const QString korean = l10n ? l10n->previewSample() : QString();
    m_sampleColumns = m_emulator->columns();
    m_emulator->write(sample(korean));
}

void TerminalPreview::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    // Must come before the column test, which compares the emulator's width after the view has its
    // new size.
    m_view->setGeometry(rect());
    // Lines cut by a narrower screen do not come back when it widens: the sample is written
    // afresh at the new width (nothing else is ever written here).
    if (m_written && m_emulator->columns() != m_sampleColumns) {
        // Cursor home, then the screen and the scrollback erased, so no old copy of the sample
        // stays above the new one.
        m_emulator->write(QStringLiteral("\x1b[H\x1b[2J\x1b[3J"));
        writeSample();
    }
}

bool TerminalPreview::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == m_view && e->type() == QEvent::Paint && !m_view->hasFocus()) {
        askFocus();
    } else if (m_focusAfterRelease && e->type() == QEvent::MouseButtonRelease) {
        // Asked after the release has reached its control, which completes the click.
        m_focusAfterRelease = false;
        // The application-wide filter lasts for one release; the filter on the view stays.
        qApp->removeEventFilter(this);
        askFocus();
    }
    return false;
}

void TerminalPreview::askFocus()
{
    if (m_focusAsked)
        return;
    // After this frame: the focus is asked for once per frame drawn without it.
    m_focusAsked = true;
    QTimer::singleShot(0, this, [this] {
        m_focusAsked = false;
        // The view may have been hidden or focused since the request was queued.
        if (!m_view->isVisible() || m_view->hasFocus())
            return;
        // A button that loses the focus between its press and its release does not click.
        const auto *held = qobject_cast<const QAbstractButton *>(QApplication::focusWidget());
        if (QGuiApplication::mouseButtons() != Qt::NoButton || (held && held->isDown())) {
            if (!m_focusAfterRelease) {
                m_focusAfterRelease = true;
                qApp->installEventFilter(this);
            }
            return;
        }
        // The NoFocus policy bars clicks and Tab, not a direct call like this one.
        m_view->setFocus(Qt::OtherFocusReason);
    });
}

} // namespace vt
