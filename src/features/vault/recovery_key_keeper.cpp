/*
 * Shows a new recovery key in full and offers to save, print or copy it. The three actions differ
 * in how they finish: saving and printing report back later through runFor, while copying is done
 * at once. Their successes all meet in done(), which shows the note and tells the owner through
 * onKept; failures of saving and printing go to the log only. The saved file and the printed page
 * share their text, built by recoveryFileFor, while the clipboard gets just the key.
 */
#include "features/vault/recovery_key_keeper.h"

#include "data/local/atomic_file.h"
#include "domain/async/detached.h"
#include "domain/ports/window_controls.h"
#include "features/shell/shell_icons.h"
#include "features/vault/recovery_key_box.h"
#include "l10n/app_localizations.h"
#include "ui/kit/file_panel.h"
#include "ui/kit/term_button.h"
#include "ui/kit/term_note.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QMimeData>
#include <QVBoxLayout>

namespace vt {

Q_LOGGING_CATEGORY(lcKeyKeeper, "vt.features.recoveryKey")

QString recoveryFileFor(const AppLocalizations &l10n, const QString &accountEmail, const RecoveryKey &key, QDate today)
{
    return l10n.recoveryFileText(accountEmail, today.toString(QStringLiteral("yyyy-MM-dd")), key.formatted());
}

RecoveryKeyKeeper::RecoveryKeyKeeper(const RecoveryKey &key, const AppLocalizations &l10n, Options options,
                                     QWidget *parent)
    : QWidget(parent)
    , m_key(key)
    , m_l10n(l10n)
    , m_options(std::move(options))
{
    setObjectName(QStringLiteral("recoveryKeyKeeper"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // The false means that the last group is shown as well, as the person has to be able to copy
    // the whole key from here.
    column->addWidget(new RecoveryKeyBox(m_key, false, this));

    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    // The equal stretch of 1 lets the three buttons share the row's width. The lambda captures the
    // local row by reference, so it must not outlive the constructor.
    const auto button = [&](const QString &name, const QString &label, ShellIcon icon, std::function<void()> run) {
        auto *b = new TermButton(label, {.onPressed = std::move(run), .icon = shellIcon(icon), .wide = true}, this);
        b->setObjectName(name);
        row->addWidget(b, 1);
    };
    button(QStringLiteral("keySave"), l10n.recoveryKeySave(), ShellIcon::download, [this] { save(); });
    // Without window controls the button gets no handler, in line with the early return in
    // print().
    button(QStringLiteral("keyPrint"), l10n.recoveryKeyPrint(), ShellIcon::printer,
                          m_options.controls ? std::function<void()>([this] { print(); }) : nullptr);
    button(QStringLiteral("keyCopy"), l10n.recoveryKeyCopy(), ShellIcon::copy, [this] { copy(); });
    column->addLayout(row);

    // The note's place is kept from the start, so what stands below it does not move when it
    // shows; it is as high as the longest of its messages.
    QString longest;
    for (const QString &message : {l10n.recoveryKeySaved(), l10n.recoveryKeyPrinted(), l10n.recoveryKeyCopied()})
        if (message.size() > longest.size())
            longest = message;
    m_note = new TermNote(longest, TermNoteKind::info, shellIcon(ShellIcon::check), this);
    m_note->setObjectName(QStringLiteral("keyDone"));
    // sizePolicy() returns a copy, so the changed policy has to be set back on the note to have an
    // effect.
    QSizePolicy kept = m_note->sizePolicy();
    kept.setRetainSizeWhenHidden(true);
    m_note->setSizePolicy(kept);
    m_note->hide();
    column->addWidget(m_note);
}

// Until the first success the note already holds the longest message as a placeholder, so its text
// alone proves nothing. isHidden() asks about the note itself, where isVisible() would also be
// false whenever a parent isn't shown.
QString RecoveryKeyKeeper::doneMessage() const
{
    return m_note->isHidden() ? QString() : m_note->text();
}

// The single place that counts a success. The note is shown before onKept runs, so doneMessage()
// is already up to date for the owner.
void RecoveryKeyKeeper::done(const QString &message)
{
    m_note->setText(message);
    m_note->show();
    if (m_options.onKept)
        m_options.onKept();
}

void RecoveryKeyKeeper::save()
{
    const FilePanelOptions panel{.suggestedName = m_l10n.recoveryKeyFileName(),
                                 .acceptLabel = m_l10n.recoveryKeySave()};
    openSavePanel(this, panel, [this](const QString &path) {
        // Built once the path is chosen, so the date in it is the day of saving, not the day this
        // widget was made.
        QByteArray bytes = recoveryFileFor(m_l10n, m_options.accountEmail, m_key).toUtf8();
        runFor(
            this, writeFileAtomicallyAsync(path, bytes, 0600), [this] { done(m_l10n.recoveryKeySaved()); },
            // The failure's text names the path only, never the content.
            logFailure(lcKeyKeeper(), QStringLiteral("복구 키 파일 저장 실패: ")));
    });
}

void RecoveryKeyKeeper::print()
{
    if (!m_options.controls)
        return;
    const QString text = recoveryFileFor(m_l10n, m_options.accountEmail, m_key);
    runFor(
        this, m_options.controls->printText(text),
        [this](bool printed) {
            // False means that nothing was printed, without an error: no note, no onKept and no
            // log entry.
            if (printed)
                done(m_l10n.recoveryKeyPrinted());
        },
        logFailure(lcKeyKeeper(), QStringLiteral("복구 키 인쇄 실패: ")));
}

void RecoveryKeyKeeper::copy()
{
    auto *data = new QMimeData;
    data->setText(m_key.formatted());
    // Clipboard managers that honour the hint keep no history of it.
    data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
    // The clipboard takes ownership of the data, so it must not be deleted or used here
    // afterwards.
    QGuiApplication::clipboard()->setMimeData(data);
    done(m_l10n.recoveryKeyCopied());
}

} // namespace vt
