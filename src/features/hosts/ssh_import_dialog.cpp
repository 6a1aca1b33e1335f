/*
 * Lets the user pick hosts found in the SSH config and stores them in the host book. The dialog
 * reads the config through SshConfigSource, keeps the result in m_found and has planSshImport turn
 * it into a plan, which the model holds together with the set of checked rows. Clicks, the Space
 * key and the line for all rows change that set through the model, whose checksChanged signal
 * brings the dialog's refresh(). importChecked() then passes the checked candidates and the chosen
 * grade to importSshHosts, and closes with the number stored or plans again after a failure.
 */
#include "features/hosts/ssh_import_dialog.h"

#include "app/core/services.h"
#include "app/hosts/host_book.h"
#include "domain/async/detached.h"
#include "domain/ports/ssh_key_tool.h"
#include "features/hosts/host_form_parts.h"
#include "l10n/app_localizations.h"
#include "ui/kit/dialog_route.h"
#include "ui/kit/kestrow_parts.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/term_button.h"
#include "ui/kit/term_check.h"
#include "ui/kit/term_check_line.h"
#include "ui/kit/term_segmented.h"
#include "ui/theme/term_theme.h"
#include "ui/theme/text_style.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QSysInfo>
#include <QVBoxLayout>

namespace vt {

Q_LOGGING_CATEGORY(lcSshImport, "vt.features.sshimport")

namespace {

constexpr int kRowsShown = 7;

// Paints each row by hand as a check box beside two lines of text. It reads the candidate straight
// from the plan, not through data(), so it works with SshImportModel only and draws nothing for
// another model.
class ImportRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        // The same height for each row, as setUniformItemSizes and the list's own sizeHint()
        // require.
        return {200, SshImportRows::rowHeight};
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const auto *model = qobject_cast<const SshImportModel *>(index.model());
        if (!model)
            return;
        const int row = index.row();
        const SshImportCandidate &c = model->plan().candidates[row];
        const bool ready = c.state == SshImportState::ready;
        const Sem &sem = Tokens::c(option.widget);
        const QRect r = option.rect;
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        // The ring needs both the list's focus and the row being the current one, so it disappears
        // when the focus moves to another widget.
        const bool focused = option.widget && option.widget->hasFocus() && (option.state & QStyle::State_HasFocus);
        if (focused) {
            p->setPen(QPen(sem.focusRing, 1.5));
            p->setBrush(Qt::NoBrush);
            p->drawRoundedRect(QRectF(r).adjusted(-3, 2, -2, -2), 8, 8);
        }
        // Applies to all that is drawn after it, so the box and both texts fade together while the
        // ring above keeps its strength; restore() ends it.
        if (!ready)
            p->setOpacity(0.5);
        // Under the "모두" line's box and label.
        paintCheckBox(*p, QRectF(r.left(), r.top() + (r.height() - 20) / 2.0, 20, 20),
                      model->isChecked(row) ? Qt::Checked : Qt::Unchecked, false, sem);
        // 28 is the 20 wide box plus a gap of 8. For a row from 0 to 399 the text gets 399 - 10 -
        // 28 = 361, and never less than 1 in a very narrow list.
        const int textLeft = r.left() + 28;
        const int width = std::max(1, r.right() - 10 - textLeft);
        drawTextLine(*p, kestrowTextIn(sem.text, 14, false, 600), textLeft, r.center().y() - 9, c.host.name, width);
        // The warning colour is kept for rows that can be imported, because detail() mentions an
        // unreadable key for those alone.
        drawTextLine(*p, kestrowTextIn(c.keyUnreadable && ready ? sem.warn : sem.muted, 12), textLeft,
                     r.center().y() + 10, model->detail(row), width);
        p->restore();
    }
};

} // namespace

// --- SshImportModel ---

SshImportModel::SshImportModel(const AppLocalizations &l10n, QObject *parent)
    : QAbstractListModel(parent)
    , m_l10n(l10n)
{
}

void SshImportModel::setPlan(SshImportPlan plan)
{
    beginResetModel();
    m_plan = std::move(plan);
    // The set holds row numbers, which mean nothing in another plan, so it is emptied and refilled
    // with the rows that are ready.
    m_checked.clear();
    for (int i = 0; i < m_plan.candidates.size(); ++i)
        if (m_plan.candidates[i].state == SshImportState::ready)
            m_checked.insert(i);
    endResetModel();
    // Sent after the reset is complete, since the dialog answers by reading the plan and the
    // counts.
    Q_EMIT checksChanged();
}

void SshImportModel::setChecked(int row, bool on)
{
    // Rows out of range or not ready are ignored. Together with the other two places that fill
    // m_checked, this keeps it to ready rows, so the checked count can equal the ready count but
    // not exceed it.
    if (row < 0 || row >= m_plan.candidates.size() || m_plan.candidates[row].state != SshImportState::ready)
        return;
    // Asking for the state a row already has sends no signals.
    if (on == m_checked.contains(row))
        return;
    if (on)
        m_checked.insert(row);
    else
        m_checked.remove(row);
    const QModelIndex at = index(row);
    Q_EMIT dataChanged(at, at, {Qt::CheckStateRole});
    Q_EMIT checksChanged();
}

void SshImportModel::setAllChecked(bool on)
{
    m_checked.clear();
    // When switching off, the condition fails at the first step and the set stays empty.
    for (int i = 0; on && i < m_plan.candidates.size(); ++i)
        if (m_plan.candidates[i].state == SshImportState::ready)
            m_checked.insert(i);
    // The whole range is announced in one signal; an empty list has no first or last index to
    // name.
    if (!m_plan.candidates.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_plan.candidates.size()) - 1), {Qt::CheckStateRole});
    Q_EMIT checksChanged();
}

QList<SshImportCandidate> SshImportModel::checkedCandidates() const
{
    QList<SshImportCandidate> out;
    // Walking the plan and not the set gives the candidates in plan order, whatever order the rows
    // were checked in.
    for (int i = 0; i < m_plan.candidates.size(); ++i)
        if (m_checked.contains(i))
            out << m_plan.candidates[i];
    return out;
}

QString SshImportModel::detail(int row) const
{
    const SshImportCandidate &c = m_plan.candidates[row];
    const QString place = QStringLiteral("%1@%2:%3").arg(c.host.username, c.host.address).arg(c.host.port);
    QString how;
    switch (c.state) {
    case SshImportState::present:
        how = m_l10n.sshImportPresent();
        break;
    case SshImportState::viaProxy:
        how = m_l10n.sshImportViaProxy();
        break;
    case SshImportState::ready:
        // An unreadable key is tested first, so it is reported even if the host carries a key id;
        // with neither, the host falls to the password text.
        if (c.keyUnreadable)
            how = m_l10n.sshImportKeyUnreadable();
        else if (c.host.keyId)
            how = c.newKey ? m_l10n.sshImportNewKey(c.keyName) : m_l10n.sshImportKey(c.keyName);
        else
            how = m_l10n.sshImportPassword();
        break;
    }
    return place + QStringLiteral(" · ") + how;
}

int SshImportModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat, so a valid parent, meaning one of its rows, has no children.
    return parent.isValid() ? 0 : int(m_plan.candidates.size());
}

QVariant SshImportModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_plan.candidates.size())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        // The delegate draws without this text; it gives readers such as accessibility tools the
        // name and the detail as one string.
        return QString(m_plan.candidates[index.row()].host.name + QStringLiteral(" — ") + detail(index.row()));
    case Qt::CheckStateRole:
        return isChecked(index.row()) ? Qt::Checked : Qt::Unchecked;
    default:
        return {};
    }
}

Qt::ItemFlags SshImportModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemNeverHasChildren;
    // Rows that are not ready are left disabled, in line with setChecked(), which refuses them.
    if (m_plan.candidates[index.row()].state == SshImportState::ready)
        f |= Qt::ItemIsEnabled;
    return f;
}

// --- SshImportRows ---

SshImportRows::SshImportRows(SshImportModel *model, QWidget *parent)
    : QListView(parent)
{
    setObjectName(QStringLiteral("sshImportRows"));
    setModel(model);
    // The view does not take ownership of a delegate, so the parent given here is what deletes it.
    setItemDelegate(new ImportRowDelegate(this));
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalScrollBar()->setSingleStep(rowHeight / 2);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    // A click anywhere on a row toggles it, not just one on the box; setChecked() filters out rows
    // that are not ready.
    connect(this, &QListView::clicked, this,
            [model](const QModelIndex &at) { model->setChecked(at.row(), !model->isChecked(at.row())); });
}

QSize SshImportRows::sizeHint() const
{
    // No rows still ask for the height of 1, 3 rows for 3, and 20 rows for 7, after which the list
    // scrolls.
    const int rows = std::clamp(model() ? model()->rowCount() : 0, 1, kRowsShown);
    return {400, rows * rowHeight};
}

void SshImportRows::keyPressEvent(QKeyEvent *e)
{
    auto *m = qobject_cast<SshImportModel *>(model());
    // Space is consumed here and does not reach the base class, which handles the remaining keys.
    if (m && e->key() == Qt::Key_Space && currentIndex().isValid()) {
        m->setChecked(currentIndex().row(), !m->isChecked(currentIndex().row()));
        return;
    }
    QListView::keyPressEvent(e);
}

// --- SshImportDialog ---

SshImportDialog::SshImportDialog(const Services &services, const AppLocalizations &l10n, QWidget *parent)
    : TermDialog(l10n.sshImportTitle(), {.content = new QWidget, .maxWidth = 560}, parent)
    , m_services(services)
    , m_l10n(l10n)
{
    setObjectName(QStringLiteral("sshImportDialog"));
    QVBoxLayout *column = formColumn(content());

    m_message = new StyledText(l10n.sshImportReading(), content());
    m_message->setObjectName(QStringLiteral("sshImportMessage"));
    m_message->size(13).role(&Sem::textSub).wrap();
    column->addWidget(m_message);

    m_listPart = new QWidget(content());
    QVBoxLayout *list = formColumn(m_listPart);
    list->addSpacing(10);
    // The callback uses m_model, which is created just below; that works because it is read when
    // the line is toggled, not here.
    m_all = new TermCheckLine(true, l10n.sshImportAll(), [this](bool on) { m_model->setAllChecked(on); }, m_listPart);
    m_all->setObjectName(QStringLiteral("sshImportAll"));
    list->addWidget(m_all, 0, Qt::AlignLeft);
    m_model = new SshImportModel(l10n, this);
    m_rows = new SshImportRows(m_model, m_listPart);
    list->addWidget(m_rows);
    list->addSpacing(14);
    m_grade = gradeSegments(l10n, m_gradeValue, [this](const ServerGrade &grade) {
        m_gradeValue = grade;
        refresh();
    });
    m_grade->setObjectName(QStringLiteral("sshImportGrade"));
    QWidget *gradeBox = leftAligned(m_grade);
    list->addWidget(formRow(l10n.hostGradeLabel(), gradeBox, m_listPart));
    list->addSpacing(8);
    list->addWidget(hintLine(l10n.sshImportNote(), m_listPart));
    column->addWidget(m_listPart);

    m_error = new StyledText(QString(), content());
    m_error->setObjectName(QStringLiteral("sshImportError"));
    m_error->size(13).role(&Sem::danger).wrap();
    column->addWidget(m_error);

    auto *cancel = new TermButton(l10n.cancel(), {.onPressed = [this] { DialogRoute::pop(this); }}, actionRow());
    cancel->setObjectName(QStringLiteral("sshImportCancel"));
    actionRow()->layout()->addWidget(cancel);
    // Starts without a handler. refresh() supplies one once at least one row is checked.
    m_import = new TermButton(l10n.sshImportApply(0), {.primary = true}, actionRow());
    m_import->setObjectName(QStringLiteral("sshImportApply"));
    actionRow()->layout()->addWidget(m_import);

    // The order counts: the connection comes first because setPlan() signals through it, then
    // refresh() hides the empty list, and read() comes last since without a source it shows a plan
    // at once.
    connect(m_model, &SshImportModel::checksChanged, this, [this] { refresh(); });
    refresh();
    read();
}

SshImportDialog::~SshImportDialog() = default;

void SshImportDialog::read()
{
    auto *source = m_services.find<SshConfigSource>();
    if (!source) {
        showPlan({});
        return;
    }
    runFor(
        this, source->read(),
        [this](SshConfigFound found) {
            // Kept so that planFound() can run again after a failed import without reading the
            // config a second time.
            m_found = std::move(found);
            planFound();
        },
        lcSshImport(), QStringLiteral("~/.ssh/config 읽기 실패: "));
}

void SshImportDialog::planFound()
{
    const HostBook *book = m_services.find<HostBook>();
    const SshKeyTool *tool = m_services.find<SshKeyTool>();
    // Without a book or a key tool nothing can be planned, but the path and whether the file
    // exists are passed on, so the message can still tell a missing file from one without hosts.
    if (!m_found || !book || !tool) {
        showPlan(m_found ? SshImportPlan{m_found->path, m_found->exists, {}} : SshImportPlan{});
        return;
    }
    showPlan(planSshImport(*m_found, book->hosts(), book->keys(), *tool, QSysInfo::machineHostName()));
}

void SshImportDialog::showPlan(SshImportPlan plan)
{
    m_model->setPlan(std::move(plan));
    // plan has been moved from, so the texts below are made from the model's copy.
    const SshImportPlan &p = m_model->plan();
    if (!p.exists)
        m_message->setText(m_l10n.sshImportMissing(p.path.isEmpty() ? QStringLiteral("~/.ssh/config") : p.path));
    else if (p.candidates.isEmpty())
        m_message->setText(m_l10n.sshImportNone());
    else
        m_message->setText(m_l10n.sshImportSummary(p.candidates.size(), p.readyCount()));
    m_rows->setAccessibleName(m_message->text());
    // The list's sizeHint() depends on the row count, and the layout asks for it again only after
    // this call.
    m_rows->updateGeometry();
    refresh();
}

void SshImportDialog::refresh()
{
    const SshImportPlan &p = m_model->plan();
    m_listPart->setVisible(!p.candidates.isEmpty());
    const int ready = int(p.readyCount());
    const int checked = m_model->checkedCount();
    // Checked only when each ready row is: 3 of 3 sets it, 2 of 3 does not, and with none ready it
    // stays off, although 0 equals 0.
    m_all->setValue(ready > 0 && checked == ready);
    m_grade->setValue(m_gradeValue);
    m_error->setVisible(!m_error->text().isEmpty());
    if (m_busy) {
        m_import->setLabel(m_l10n.sshImportProgress(m_stored, checked));
        m_import->setBusy(true);
    } else {
        m_import->setLabel(m_l10n.sshImportApply(checked));
        m_import->setBusy(false);
        // With nothing checked the handler is empty, so there is nothing to start.
        m_import->setOnPressed(checked > 0 ? std::function<void()>([this] { importChecked(); })
                                           : std::function<void()>());
    }
    updateGeometry();
}

void SshImportDialog::importChecked()
{
    HostBook *book = m_services.find<HostBook>();
    // Tested again here because the method starts a store and must not run twice at once or with
    // nothing to import.
    if (!book || m_busy || m_model->checkedCount() == 0)
        return;
    m_busy = true;
    m_stored = 0;
    m_error->setText(QString());
    // Locked during the import so that the checked count, shown as the total of the progress,
    // cannot change under it.
    m_rows->setEnabled(false);
    m_all->setEnabled(false);
    refresh();
    // The import runs on when the dialog is closed: it stops after the host being stored, and
    // what was stored stays.
    runFor(
        this, importSshHosts(*book, m_model->checkedCandidates(), m_gradeValue, [self = QPointer(this)](int stored) {
            // The pointer becomes null when the dialog is deleted, so it is tested before any
            // member is used; returning false is what tells the import to stop.
            if (!self)
                return false;
            self->m_stored = stored;
            self->refresh();
            return true;
        }),
        [this] { DialogRoute::pop(this, QVariant(m_stored)); },
        [this](std::exception_ptr failure) {
            qCWarning(lcSshImport).noquote() << "가져오기 실패:" << describeException(failure);
            // Has to be false before planFound() runs, because that ends in refresh(), which would
            // otherwise go on showing progress.
            m_busy = false;
            m_rows->setEnabled(true);
            m_all->setEnabled(true);
            m_error->setText(storeFailureText(m_l10n, failure));
            // What was stored before the failure is in the book now: planned again, it shows as there.
            planFound();
            refresh();
        });
}

QCoro::Task<std::optional<int>> showSshImport(QWidget *context, const Services &services)
{
    auto *dialog = new SshImportDialog(services, AppLocalizations::of(context));
    auto showing = showTermDialog(context, dialog, true);
    const QVariant result = co_await showing;
    // Only a finished import closes the dialog with an int. Cancelling passes no value and gives
    // nullopt, which callers can tell apart from a count.
    if (result.typeId() != QMetaType::Int)
        co_return std::nullopt;
    co_return result.toInt();
}

} // namespace vt
