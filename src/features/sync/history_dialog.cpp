/*
 * Lists the stored revisions of one synchronised item and lets an older one be restored. The
 * constructor builds the fixed widgets and starts the load, whose result fills m_revisions;
 * showList then turns it into rows, and rowFor collects their buttons in m_restoreButtons. What is
 * visible, busy or enabled is derived in refresh from m_revisions, m_error, m_notice and
 * m_restoring, so a change to one of these takes effect on screen only after a call to refresh. On
 * load, showList has to come before refresh, because refresh sets the state of the buttons that
 * showList creates.
 */
#include "features/sync/history_dialog.h"

#include "app/core/services.h"
#include "domain/async/detached.h"
#include "features/auth/failure_text.h"
#include "l10n/app_localizations.h"
#include "ui/kit/dialog_route.h"
#include "ui/kit/kestrow_parts.h"
#include "ui/kit/progress_spinner.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/term_button.h"
#include "ui/kit/term_note.h"
#include "ui/theme/painting.h"
#include "ui/theme/term_theme.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace vt {

namespace {

Q_LOGGING_CATEGORY(lcHistory, "vt.features.history")

constexpr int kListMaxHeight = 420;
constexpr int kRowPadV = 12;

// A small outlined mark in one colour ("충돌에서 진 판", "지운 판").
class MarkChip : public QWidget
{
public:
    MarkChip(const QString &text, SemRole role, QWidget *parent)
        : QWidget(parent)
        , m_text(text)
        , m_role(role)
    {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setObjectName(QStringLiteral("historyMark"));
        setAccessibleName(text);
    }
    QSize sizeHint() const override
    {
        // The text width is rounded up so the last glyph is not cut, then 14 is added, 7 on either
        // side of the centred text: 40.2 gives 41 + 14 = 55.
        const QFontMetricsF fm(style().font());
        return {int(std::ceil(fm.horizontalAdvance(m_text))) + 14, 20};
    }
    const QString &text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // m_role is a pointer to member resolved at each paint, so the chip keeps no colour of its
        // own that could go stale.
        const QColor color = Tokens::c(this).*m_role;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor border = color;
        border.setAlphaF(0.55);
        paintRoundedBox(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, Qt::transparent, border);
        p.setFont(style().font());
        p.setPen(color);
        p.drawText(rect(), Qt::AlignCenter, m_text);
    }

private:
    // Black is a filler: sizeHint and paintEvent take just the font from this style, and
    // paintEvent sets its own pen.
    TextStyle style() const { return kestrowTextIn(Qt::black, 11, false, 500); }

    QString m_text;
    SemRole m_role;
};

// The revisions, as high as they are up to the limit; beyond it they scroll.
class RevisionList : public QScrollArea
{
public:
    explicit RevisionList(QWidget *rows, QWidget *parent)
        : QScrollArea(parent)
    {
        setObjectName(QStringLiteral("historyList"));
        setWidget(rows);
        // The rows follow the viewport's width, so long summaries wrap; with the horizontal scroll
        // bar off, wider content could not be reached.
        setWidgetResizable(true);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Has to come after setWidget, which switches the background fill of the rows on.
        viewport()->setAutoFillBackground(false);
        rows->setAutoFillBackground(false);
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        const QWidget *rows = widget();
        // Wrapped summaries make the height depend on the width. Rows needing 300 get 300, rows
        // needing 700 get 420 and scroll.
        const int h = rows->hasHeightForWidth() ? rows->heightForWidth(width) : rows->sizeHint().height();
        return std::min(kListMaxHeight, h);
    }
    QSize sizeHint() const override
    {
        // Goes through heightForWidth so that the hint and the layout agree on the height; 552 is
        // used while the widget has no width.
        return {QScrollArea::sizeHint().width(), heightForWidth(width() > 0 ? width() : 552)};
    }
    QSize minimumSizeHint() const override { return {0, std::min(kListMaxHeight, 120)}; }
};

} // namespace

// `items` and `l10n` are kept by reference and must outlive the dialog. The close action captures
// `this` while the base class is still being built, which works because the pointer is not used
// before a press.
HistoryDialog::HistoryDialog(ItemSync &items, const AppLocalizations &l10n, NameLookup lookup, QString itemId,
                             QWidget *parent)
    : TermDialog(
        l10n.historyTitle(),
        Options{.actions = {new TermButton(l10n.dialogClose(), {.onPressed = [this] { DialogRoute::pop(this); }})},
                .content = new QWidget,
                .maxWidth = 600},
        parent)
    , m_items(items)
    , m_l10n(l10n)
    , m_lookup(std::move(lookup))
    , m_id(std::move(itemId))
{
    setObjectName(QStringLiteral("historyDialog"));
    m_column = new QVBoxLayout(content());
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(12);

    m_noticeNote = new TermNote(QString(), TermNoteKind::info, {}, content());
    m_errorNote = new TermNote(QString(), TermNoteKind::error, {}, content());
    m_spinner = new ProgressSpinner(22, content());
    m_empty = new StyledText(l10n.historyEmpty(), content());
    m_empty->size(13).role(&Sem::muted).wrap();
    m_empty->setObjectName(QStringLiteral("historyEmpty"));
    m_column->addWidget(m_noticeNote);
    m_column->addWidget(m_errorNote);
    m_column->addWidget(m_spinner, 0, Qt::AlignHCenter);
    m_column->addWidget(m_empty);

    // With neither revisions nor an error yet, this leaves the spinner as the one visible widget
    // until the load ends.
    refresh();
    load();
}

void HistoryDialog::load()
{
    runFor(
        this, m_items.history(m_id),
        [this](std::vector<RevisionView> revisions) {
            // showList reads m_revisions, so the result is stored first. On failure m_revisions
            // stays unset, which keeps the "empty" text hidden while the error is shown.
            m_revisions = std::move(revisions);
            showList();
            refresh();
        },
        [this](std::exception_ptr failure) {
            m_error = failure;
            refresh();
        });
}

std::optional<QString> HistoryDialog::errorText() const
{
    if (!m_error)
        return std::nullopt;
    return failureText(m_l10n, m_error);
}

QString HistoryDialog::when(const std::optional<Instant> &createdAt)
{
    return createdAt ? createdAt->toLocalText(QStringLiteral("yyyy-MM-dd HH:mm")) : QString();
}

// Without data the text says the revision cannot be read; without a live item it is empty, and
// rowFor then hides the line. Otherwise the fields are joined as "label: value · label: value".
QString HistoryDialog::summaryOf(const RevisionView &revision) const
{
    if (!revision.data)
        return m_l10n.historyUnreadable();
    // The kind comes from the item as it is now; without a live item there is nothing to read it by.
    const std::optional<LiveItem> live = m_items.item(m_id);
    if (!live)
        return QString();
    QStringList parts;
    // itemFields returns secret values in plain form, so they have to be replaced here before they
    // reach the screen.
    for (const ItemField &field : itemFields(m_l10n, live->kind, revision.data, m_lookup))
        parts << field.label + QStringLiteral(": ") + (field.secret ? m_l10n.historySecret() : field.value);
    return parts.join(QStringLiteral(" · "));
}

// Appends the row's button to m_restoreButtons as a side effect, so it must run once per revision
// and in display order. The row has no parent until showList adds it to a layout.
QWidget *HistoryDialog::rowFor(const RevisionView &revision)
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("historyRow"));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, kRowPadV, 0, kRowPadV);
    line->setSpacing(16);

    auto *text = new QVBoxLayout();
    text->setSpacing(4);
    auto *head = new QHBoxLayout();
    head->setSpacing(8);
    auto *rev = new StyledText(m_l10n.historyRev(revision.rev), row);
    rev->size(13).weight(600);
    const QString whenText = when(revision.createdAt);
    const QString source = revision.fromThisMachine ? m_l10n.historyThisMachine() : m_l10n.historyOtherDevice();
    // Without a time the source stands alone, with no separator in front.
    auto *meta = new StyledText(whenText.isEmpty() ? source : whenText + QStringLiteral(" · ") + source, row);
    meta->size(12).role(&Sem::muted);
    head->addWidget(rev);
    head->addWidget(meta);
    if (revision.lostConflict)
        head->addWidget(new MarkChip(m_l10n.historyLostConflict(), &Sem::warn, row));
    if (revision.deleted)
        head->addWidget(new MarkChip(m_l10n.historyDeleted(), &Sem::muted, row));
    head->addStretch();
    text->addLayout(head);

    auto *summary = new StyledText(summaryOf(revision), row);
    summary->setObjectName(QStringLiteral("historySummary"));
    summary->size(12).role(&Sem::textSub).lineHeight(1.5).wrap().maxLines(2);
    summary->setVisible(!summary->text().isEmpty());
    text->addWidget(summary);
    line->addLayout(text, 1);

    // `revision` refers to an element of m_revisions; the press handler outlives this call, so it
    // holds its own copy.
    const RevisionView copy = revision;
    auto *button = new TermButton(m_l10n.historyRestore(), {.small = true}, row);
    // Lets refresh match the button to m_restoring by revision number.
    button->setProperty("revision", QVariant::fromValue<qlonglong>(revision.rev));
    // Without data no callback is set, and refresh reads that absence through hasCallback to keep
    // the button disabled.
    if (revision.data)
        button->setOnPressed([this, copy] { restore(copy); });
    m_restoreButtons.push_back(button);
    line->addWidget(button, 0, Qt::AlignVCenter);
    return row;
}

// Adds a new list without removing an earlier one, so it is meant to run once, from load. An empty
// result builds nothing and leaves the place to m_empty.
void HistoryDialog::showList()
{
    if (!m_revisions || m_revisions->empty())
        return;
    auto *rows = new QWidget;
    auto *column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    bool first = true;
    for (const RevisionView &revision : *m_revisions) {
        if (!first)
            column->addWidget(new HRule(rows));
        first = false;
        column->addWidget(rowFor(revision));
    }
    auto *scroll = new RevisionList(rows, content());
    m_list = scroll;
    m_column->addWidget(m_list);
}

void HistoryDialog::refresh()
{
    m_noticeNote->setVisible(m_notice.has_value());
    if (m_notice)
        m_noticeNote->setText(*m_notice);
    const std::optional<QString> error = errorText();
    m_errorNote->setVisible(error.has_value());
    if (error)
        m_errorNote->setText(*error);
    m_spinner->setVisible(!m_revisions && !m_error);
    m_empty->setVisible(m_revisions && m_revisions->empty());
    for (TermButton *button : m_restoreButtons) {
        const std::int64_t rev = button->property("revision").toLongLong();
        // While revision 3 of 5, 4 and 3 is being restored, its button is busy but still enabled
        // and the other two are disabled; a second press on it is stopped by the check in restore.
        button->setBusy(m_restoring && *m_restoring == rev);
        // One restore at a time; a revision that does not open is never restorable.
        button->setEnabled(button->hasCallback() && (!m_restoring || *m_restoring == rev));
    }
}

void HistoryDialog::restore(const RevisionView &revision)
{
    // Repeats what the buttons already enforce, because this method is public and can be called
    // without them.
    if (m_restoring || !revision.data)
        return;
    // Set before the work starts, so that a second call meanwhile is refused. Both outcomes reset
    // it before refresh, or the buttons would stay locked.
    m_restoring = revision.rev;
    refresh();
    runFor(
        this, m_items.restore(m_id, revision),
        [this] {
            m_notice = m_l10n.historyRestored();
            m_restoring.reset();
            refresh();
        },
        [this](std::exception_ptr failure) {
            m_error = failure;
            m_restoring.reset();
            refresh();
        });
}

// `itemId` is taken by value so that it lives in the coroutine's frame; `services` is a reference
// and is not used after the co_await.
QCoro::Task<> showHistoryDialog(QWidget *context, const Services &services, QString itemId)
{
    ItemSync *items = services.find<ItemSync>();
    if (!items) {
        qCWarning(lcHistory) << "no item sync: the history cannot be shown";
        co_return;
    }
    auto *dialog =
        new HistoryDialog(*items, AppLocalizations::of(context), itemNameLookup(services), std::move(itemId));
    auto showing = showTermDialog(context, dialog);
    co_await showing;
}

} // namespace vt
