// H1: the host table at 1,000 / 10,000 / 50,000 hosts. "open" builds the rows from the book's
// hosts (what the search looks at, per host), the model, the filter model and the view in a
// 1280x860 window and paints it once; "filter" is one search step (a word typed) and its paint;
// "follow" is the book changing by one new host, followed in place. The reference is a bare
// QListView over a QStringListModel of the same names, filtered by a QSortFilterProxyModel with a
// fixed string: the least a list of that many rows can cost in Qt.
#include "features/hosts/host_list_model.h"
#include "l10n/app_localizations.h"
#include "qt_bench_main.h"
#include "ui/theme/term_theme.h"

#include <QApplication>
#include <QListView>
#include <QSortFilterProxyModel>
#include <QStringListModel>
#include <QVBoxLayout>

#include <memory>

namespace {

using namespace vt;

const QSize kWindow(1280, 860);

QList<Host> makeHosts(int n)
{
    QList<Host> hosts;
    hosts.reserve(n);
    for (int i = 0; i < n; ++i) {
        Host h;
        h.id = QStringLiteral("h%1").arg(i, 6, 10, QLatin1Char('0'));
        h.name = QStringLiteral("web-%1.eu-%2").arg(i, 6, 10, QLatin1Char('0')).arg(i % 7);
        h.address = QStringLiteral("10.%1.%2.%3").arg(i / 65536).arg((i / 256) % 256).arg(i % 256);
        h.port = i % 5 == 0 ? 2222 : 22;
        h.username = QStringLiteral("deploy");
        h.grade = ServerGrade(i % 3);
        h.tags = {QStringLiteral("team%1").arg(i % 11), QStringLiteral("eu")};
        if (i % 4 == 0)
            h.groupId = QStringLiteral("g%1").arg(i % 8);
        hosts << h;
    }
    return hosts;
}

QList<HostGroup> makeGroups()
{
    QList<HostGroup> groups;
    for (int g = 0; g < 8; ++g)
        groups << HostGroup{QStringLiteral("g%1").arg(g), QStringLiteral("Group %1").arg(g), std::nullopt, g};
    return groups;
}

QString pathOf(const std::optional<QString> &id)
{
    return id ? QStringLiteral("Group ") + id->mid(1) : QString();
}

const AppLocalizations &catalogue()
{
    static const std::unique_ptr<AppLocalizations> l10n = lookupAppLocalizations(QLocale(QLocale::Korean));
    return *l10n;
}

// The table as the hosts page holds it.
struct OurTable {
    QWidget window;
    HostListModel *model = nullptr;
    HostFilterModel *filtered = nullptr;
    HostTableView *view = nullptr;

    explicit OurTable(const QList<Host> &hosts, const QList<HostGroup> &groups)
    {
        installTermTheme(&window, Brightness::light);
        window.resize(kWindow);
        auto *column = new QVBoxLayout(&window);
        model = new HostListModel(&window);
        model->setEntries(hostListEntries(hosts, groups, pathOf, {}, {}));
        filtered = new HostFilterModel(&window);
        filtered->setSourceModel(model);
        auto *delegate = new HostRowDelegate(catalogue());
        delegate->setWide(true);
        view = new HostTableView(filtered, delegate, &window);
        column->addWidget(view, 1);
        window.show();
        paint();
    }
    void paint()
    {
        QApplication::processEvents();
        benchmark::DoNotOptimize(window.grab());
    }
};

struct RefTable {
    QWidget window;
    QStringListModel *model = nullptr;
    QSortFilterProxyModel *filtered = nullptr;

    explicit RefTable(const QStringList &names)
    {
        window.resize(kWindow);
        auto *column = new QVBoxLayout(&window);
        model = new QStringListModel(names, &window);
        filtered = new QSortFilterProxyModel(&window);
        filtered->setSourceModel(model);
        auto *view = new QListView(&window);
        view->setUniformItemSizes(true);
        view->setModel(filtered);
        column->addWidget(view, 1);
        window.show();
        paint();
    }
    void paint()
    {
        QApplication::processEvents();
        benchmark::DoNotOptimize(window.grab());
    }
};

QStringList namesOf(const QList<Host> &hosts)
{
    QStringList names;
    for (const Host &h : hosts)
        names << h.name;
    return names;
}

void open_ours(benchmark::State &state)
{
    const QList<Host> hosts = makeHosts(int(state.range(0)));
    const QList<HostGroup> groups = makeGroups();
    for (auto _ : state) {
        auto table = std::make_unique<OurTable>(hosts, groups);
        state.PauseTiming();
        table.reset();
        state.ResumeTiming();
    }
}

void open_ref(benchmark::State &state)
{
    const QStringList names = namesOf(makeHosts(int(state.range(0))));
    for (auto _ : state) {
        auto table = std::make_unique<RefTable>(names);
        state.PauseTiming();
        table.reset();
        state.ResumeTiming();
    }
}

// Each step types the next character of a word that matches about one host in 11 at its end
// ("team3"), then clears it, as a person narrowing and widening the list does.
const QStringList kSteps{QStringLiteral("t"),     QStringLiteral("te"),   QStringLiteral("tea"),
                         QStringLiteral("team"),  QStringLiteral("team3"), QString()};

void filter_ours(benchmark::State &state)
{
    const QList<HostGroup> groups = makeGroups();
    OurTable table(makeHosts(int(state.range(0))), groups);
    int step = 0;
    for (auto _ : state) {
        const QString word = kSteps[step++ % kSteps.size()];
        table.filtered->setFilter(HostFilter(groups, word, GroupFilter::allGroups(), std::nullopt));
        table.paint();
    }
}

void filter_ref(benchmark::State &state)
{
    RefTable table(namesOf(makeHosts(int(state.range(0)))));
    int step = 0;
    for (auto _ : state) {
        table.filtered->setFilterFixedString(kSteps[step++ % kSteps.size()]);
        table.paint();
    }
}

// The book gains one host in the middle (another machine saved it) and loses it again.
void follow_ours(benchmark::State &state)
{
    const QList<Host> hosts = makeHosts(int(state.range(0)));
    const QList<HostGroup> groups = makeGroups();
    QList<Host> more = hosts;
    Host extra = hosts[hosts.size() / 2];
    extra.id = QStringLiteral("extra");
    more.insert(hosts.size() / 2, extra);
    OurTable table(hosts, groups);
    bool added = false;
    for (auto _ : state) {
        added = !added;
        table.model->setEntries(hostListEntries(added ? more : hosts, groups, pathOf, {}, {}));
        table.paint();
    }
}

void follow_ref(benchmark::State &state)
{
    const QStringList names = namesOf(makeHosts(int(state.range(0))));
    RefTable table(names);
    const int middle = int(names.size() / 2);
    bool added = false;
    for (auto _ : state) {
        added = !added;
        if (added) {
            table.model->insertRows(middle, 1);
            table.model->setData(table.model->index(middle), names[middle]);
        } else {
            table.model->removeRows(middle, 1);
        }
        table.paint();
    }
}

} // namespace

BENCHMARK(open_ours)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(open_ref)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(filter_ours)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(filter_ref)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(follow_ours)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(follow_ref)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    return qt_bench::run(argc, argv);
}
