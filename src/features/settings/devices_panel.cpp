/*
 * Builds the account's device table and runs the revocation of a device. State lives in a few
 * members (the list, a failure flag, the id being revoked, an error text), and each change to them
 * is followed by rebuild(), which throws the old rows away and draws new ones from those members.
 * load() fetches the list. revoke() asks first, marks the id, calls the service and then either
 * loads again or keeps the list and shows the error. The fixed parts, which are the title, the
 * head line and the error slot, are built once in the constructor and have to exist before the
 * first rebuild().
 */
#include "features/settings/devices_panel.h"

#include "app/core/services.h"
#include "domain/async/detached.h"
#include "features/auth/failure_text.h"
#include "l10n/app_localizations.h"
#include "ui/kit/column.h"
#include "ui/kit/dialog_route.h"
#include "ui/kit/kestrow_parts.h"
#include "ui/kit/panel.h"
#include "ui/kit/progress_spinner.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/term_button.h"
#include "ui/kit/term_note.h"
#include "ui/theme/term_theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace vt {

namespace {

// One line of the devices table: cells sharing the width 3 : 2 : 2 : 2 and a 64-wide last cell,
// a `line` rule at the bottom.
class DeviceLine : public QWidget
{
public:
    // Takes at most four cells, since each one reads its share from the four-entry stretch array.
    // The cells and the action may come without a parent; they are reparented here. The bottom
    // margin is one pixel larger than the top one to leave room for the rule that paintEvent()
    // draws.
    DeviceLine(const QList<QWidget *> &cells, QWidget *action, QWidget *parent)
        : QWidget(parent)
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(8, 10, 8, 11);
        row->setSpacing(8);
        const int stretch[] = {3, 2, 2, 2};
        for (int i = 0; i < cells.size(); ++i) {
            cells[i]->setParent(this);
            cells[i]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            row->addWidget(cells[i], stretch[i]);
        }
        auto *end = new QWidget(this);
        // The width is reserved even without an action, so the head line and this device's line
        // keep the same columns as lines with a button.
        end->setFixedWidth(64);
        auto *endRow = new QHBoxLayout(end);
        endRow->setContentsMargins(0, 0, 0, 0);
        endRow->addStretch(1);
        if (action) {
            action->setParent(end);
            endRow->addWidget(action);
        }
        row->addWidget(end);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(QRect(0, height() - 1, width(), 1), Tokens::c(this).line);
    }
};

// The parent may be left out when the cell goes into a DeviceLine, which adopts it.
StyledText *cellText(const QString &text, SemRole role, QWidget *parent = nullptr)
{
    auto *cell = new StyledText(text, parent);
    cell->size(13).role(role).maxLines(1);
    return cell;
}

// The name cell: the name (or "이름 없음") and, for this device, the "이 기기" pill.
QWidget *nameCell(const TermDeviceRow &row, const AppLocalizations &l10n)
{
    auto *cell = new QWidget;
    auto *line = new QHBoxLayout(cell);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    // A missing name and an empty one are treated alike: both show the muted placeholder.
    const bool named = row.name && !row.name->isEmpty();
    auto *name = cellText(named ? *row.name : l10n.devicesNoName(), named ? &Sem::text : &Sem::muted, cell);
    name->setObjectName(QStringLiteral("deviceName"));
    name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    name->setMinimumWidth(0);
    line->addWidget(name, 0);
    if (row.current) {
        // Draws its text itself and fixes its size once, from the font at construction. The 14
        // extra pixels are the 7 on either side that paintEvent() assumes: text 37.2 wide and 14.5
        // high gives 38 + 14 = 52 by 15 + 4 = 19. Colours are read again on each paint.
        class Pill : public QWidget
        {
        public:
            Pill(const QString &text, QWidget *parent)
                : QWidget(parent)
                , m_text(text)
            {
                setObjectName(QStringLiteral("thisDevice"));
                const QFontMetricsF fm(style().font());
                setFixedSize(int(std::ceil(fm.horizontalAdvance(text))) + 14, int(std::ceil(fm.height())) + 4);
            }
            QString text() const { return m_text; }

        protected:
            void paintEvent(QPaintEvent *) override
            {
                const Sem &sem = Tokens::c(this);
                QPainter p(this);
                p.setRenderHint(QPainter::Antialiasing);
                paintRoundedBox(p, QRectF(rect()), height() / 2.0, sem.accentBg, QColor());
                drawTextLine(p, style(), 7, height() / 2.0, m_text);
            }

        private:
            TextStyle style() const { return kestrowText(this, 12, Tokens::c(this).accent, false, 600); }
            QString m_text;
        };
        auto *pill = new Pill(l10n.devicesThisDevice(), cell);
        // The text is painted, not held by a label, so assistive tools need it given as a name.
        pill->setAccessibleName(l10n.devicesThisDevice());
        line->addWidget(pill);
    }
    line->addStretch(1);
    return cell;
}

} // namespace

// Both moments are turned into local time before their dates are compared, so the calendar day
// decides and not the time elapsed. With now at 00:30 on 2 May, a moment 40 minutes earlier shows
// as the date of 1 May, not as 23:50.
QString deviceTimeText(Instant at, const QDateTime &now)
{
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(at.millis(), Qt::LocalTime);
    const QDateTime today = now.toLocalTime();
    return local.date() == today.date() ? local.toString(QStringLiteral("HH:mm"))
                                        : local.toString(QStringLiteral("yyyy-MM-dd"));
}

// The match is case sensitive. An unknown code is returned as it is, so the cell still shows
// something.
QString devicePlatformText(const QString &code)
{
    if (code == QLatin1String("macos"))
        return QStringLiteral("macOS");
    if (code == QLatin1String("windows"))
        return QStringLiteral("Windows");
    if (code == QLatin1String("linux"))
        return QStringLiteral("Linux");
    return code;
}

// Keeps a reference to the context, which therefore has to outlive the panel.
DevicesPanel::DevicesPanel(const ShellContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
{
    setObjectName(QStringLiteral("devicesPanel"));
    const AppLocalizations &l10n = context.l10n;
    auto *inner = new QWidget;
    auto *column = tightColumn(inner);
    column->addWidget(new PanelTitle(l10n.devicesTitle(), QString(), nullptr, inner));
    column->addSpacing(12);
    QList<QWidget *> heads;
    for (const QString &text :
         {l10n.devicesColName(), l10n.devicesColKind(), l10n.devicesColLastSeen(), l10n.devicesColVault()}) {
        auto *head = new StyledText(text);
        const TextStyle style = kestrowTableHead(inner);
        head->size(style.size).weight(style.weight).role(&Sem::muted).maxLines(1);
        heads << head;
    }
    column->addWidget(new DeviceLine(heads, nullptr, inner));
    // The slot carries the 10 pixel gap above the note, so hiding the slot removes the gap
    // together with the note.
    m_errorSlot = new QWidget(inner);
    auto *errorColumn = new QVBoxLayout(m_errorSlot);
    errorColumn->setContentsMargins(0, 10, 0, 0);
    m_errorNote = new TermNote(QString(), TermNoteKind::error, {}, m_errorSlot);
    m_errorNote->setObjectName(QStringLiteral("devicesError"));
    errorColumn->addWidget(m_errorNote);
    column->addWidget(m_errorSlot);
    // The rows get a layout of their own, so rebuild() can empty it without touching the title,
    // head line or error slot.
    auto *body = new QWidget(inner);
    m_body = new QVBoxLayout(body);
    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->setSpacing(0);
    column->addWidget(body);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new Panel(inner, QMargins(20, 18, 20, 12), this));
    rebuild();
    load();
}

// Leaves m_devices alone while the request runs: a reload keeps the old rows on screen, and the
// spinner appears only when no list has arrived yet. Without a devices port an empty list is
// stored, which ends the waiting state and leaves no rows.
void DevicesPanel::load()
{
    TermDevicesApi *api = m_context.services.find<TermDevicesApi>();
    if (!api) {
        m_devices.emplace();
        rebuild();
        return;
    }
    m_failed = false;
    rebuild();
    runFor(
        this, api->list(),
        [this](std::vector<TermDeviceRow> rows) {
            m_devices = std::move(rows);
            rebuild();
        },
        [this](std::exception_ptr) {
            m_failed = true;
            rebuild();
        });
}

// Does nothing without a port or while another revocation runs. The name and id are copied up
// front because `row` may belong to a button's handler, and a rebuild() during the question would
// delete that button.
void DevicesPanel::revoke(const TermDeviceRow &row)
{
    TermDevicesApi *api = m_context.services.find<TermDevicesApi>();
    if (!api || m_revoking)
        return;
    const AppLocalizations &l10n = m_context.l10n;
    const QString name = row.name && !row.name->isEmpty() ? *row.name : l10n.devicesNoName();
    Confirmation question{l10n.devicesRevokeTitle(name), l10n.devicesRevokeBody(), l10n.devicesRevoke(),
                          TermButtonKind::danger};
    const QString id = row.id;
    runFor(
        this, confirm(this, std::move(question)),
        [this, api, id](bool yes) {
            // Checked again because m_revoking is set only after a yes, so another revocation may
            // have started while this question was open.
            if (!yes || m_revoking)
                return;
            // Has to be set before rebuild(), which reads it to take the handlers off the buttons
            // and to mark this row busy.
            m_revoking = id;
            m_error.reset();
            rebuild();
            runFor(
                this, api->revoke(id),
                [this] {
                    // Cleared before load(), whose first rebuild() then gives the remaining
                    // buttons their handlers back. The revoked row goes once the new list arrives.
                    m_revoking.reset();
                    load();
                },
                [this](std::exception_ptr failure) {
                    m_revoking.reset();
                    m_error = failureText(m_context.l10n, failure);
                    rebuild();
                });
        },
        lcShell(), QStringLiteral("기기 해제 확인 실패: "));
}

// Picks one of three bodies in a fixed order: the failure text, then the spinner, then the rows.
// Failure comes first, so a failed reload hides rows that are still stored. The error note is
// separate and can stand above any of them.
void DevicesPanel::rebuild()
{
    const AppLocalizations &l10n = m_context.l10n;
    m_errorNote->setText(m_error.value_or(QString()));
    m_errorSlot->setVisible(m_error.has_value());
    // takeAt() hands over the layout item but not its widget, so both are disposed of here. The
    // widget is deleted later because rebuild() can run inside the click of a button it removes,
    // such as the reload button.
    while (QLayoutItem *item = m_body->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    QWidget *holder = m_body->parentWidget();
    if (m_failed) {
        auto *failed = new QWidget(holder);
        auto *column = new QVBoxLayout(failed);
        column->setContentsMargins(0, 12, 0, 0);
        column->setSpacing(8);
        auto *text = new StyledText(l10n.devicesListFailed(), failed);
        text->setObjectName(QStringLiteral("devicesFailed"));
        text->size(14).role(&Sem::danger);
        column->addWidget(text);
        auto *again = new TermButton(l10n.devicesReload(), {.onPressed = [this] { load(); }}, failed);
        again->setObjectName(QStringLiteral("devicesReload"));
        column->addWidget(again, 0, Qt::AlignLeft);
        m_body->addWidget(failed);
        return;
    }
    if (!m_devices) {
        auto *waiting = new QWidget(holder);
        auto *column = new QVBoxLayout(waiting);
        column->setContentsMargins(0, 16, 0, 16);
        column->addWidget(new ProgressSpinner(20, waiting), 0, Qt::AlignHCenter);
        m_body->addWidget(waiting);
        return;
    }
    // Read once, so all rows are compared with the same day even around midnight.
    const QDateTime now = QDateTime::currentDateTime();
    for (const TermDeviceRow &row : *m_devices) {
        TermButton *action = nullptr;
        // This device gets no action, so it can't be revoked from its own row.
        if (!row.current) {
            TermButtonOptions options{.small = true};
            if (!m_revoking)
                options.onPressed = [this, row] { revoke(row); };
            // An empty m_revoking equals no id. While "b" is being revoked, rows "a", "b" and "c"
            // all lack a handler, but only "b" shows as busy.
            options.busy = m_revoking == row.id;
            action = new TermButton(l10n.devicesRevoke(), options);
            action->setObjectName(QStringLiteral("deviceRevoke"));
        }
        auto *opened = row.vaultOpenedAt ? cellText(deviceTimeText(*row.vaultOpenedAt, now), &Sem::text)
                                         : cellText(l10n.devicesNotOpened(), &Sem::muted);
        auto *line = new DeviceLine({nameCell(row, l10n), cellText(devicePlatformText(row.platform), &Sem::text),
                                     cellText(deviceTimeText(row.lastSeenAt, now), &Sem::text), opened},
                                    action, holder);
        line->setObjectName(QStringLiteral("deviceLine"));
        line->setProperty("deviceId", row.id);
        m_body->addWidget(line);
    }
}

} // namespace vt
