// Opening and scrolling 100,000 records in a TDBGrid (over a data source and a data set) against
// a plain QTableView over a bare QAbstractTableModel (the baseline, ratio 1.0) and over a
// QStandardItemModel, in the same run, offscreen. Each step is timed up to its painted frame.
// Usage: bench_grid_scroll [--rows N] [--runs N]   (QT_QPA_PLATFORM=offscreen is set if unset)
#include <QAbstractTableModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "host/data/TDataSource.h"
#include "host/data/TMemoryDataSet.h"
#include "host/widgets/TDBGrid.h"

namespace {

// Also the number of values makeRecords puts in each record; the models index records by column
// without a check, so the two must change together.
constexpr int kColumns = 4;
const char *const kNames[kColumns] = {"NRINSJURFORN", "NMRAZSOCFORN", "NMFANTFORN", "NMMUNICIPIO"};

// Values follow the order of kNames. All three subjects show these same records, so their timings
// differ by view and model, not by data.
std::vector<TDataSet::Record> makeRecords(int rows)
{
    std::vector<TDataSet::Record> records;
    records.reserve(size_t(rows));
    for (int i = 0; i < rows; ++i)
        records.push_back({QStringLiteral("%1000181").arg(i, 7, 10, QLatin1Char('0')),
                           QStringLiteral("Fornecedor %1 Comércio Ltda").arg(i), QStringLiteral("Fantasia %1").arg(i),
                           QStringLiteral("São José dos Campos")});
    return records;
}

// The least a view needs: texts straight from the records.
class BareModel : public QAbstractTableModel {
public:
    // Keeps only the pointer: the records must outlive the model and must not be resized while a
    // view uses it.
    explicit BareModel(const std::vector<TDataSet::Record> *records) : records_(records) {}
    // A valid parent is a cell, and cells of a table have no children, hence 0 for both counts.
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(records_->size()); }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : kColumns; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // A view also asks each cell for font, alignment, colours and more; an empty value makes
        // it use its defaults.
        if (role != Qt::DisplayRole)
            return {};
        return (*records_)[size_t(index.row())][index.column()];
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (role == Qt::DisplayRole && orientation == Qt::Horizontal)
            return QString::fromLatin1(kNames[section]);
        // Vertical sections get an empty value too, so this model shows no row numbers.
        return {};
    }

private:
    const std::vector<TDataSet::Record> *records_;
};

// repaint() paints at once, where update() would only queue a paint that could merge with later
// ones. The events handled afterwards bring work the step had posted into its own timing. The view
// must be visible, or nothing is painted.
void paintNow(QAbstractItemView *view)
{
    view->viewport()->repaint();
    QCoreApplication::processEvents();
}

// sendEvent delivers straight to the view and returns when it is handled, so neither window focus
// nor the event queue plays a part. Each key press ends in one painted frame.
void press(QAbstractItemView *view, int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QKeyEvent down(QEvent::KeyPress, key, mods);
    QCoreApplication::sendEvent(view, &down);
    QKeyEvent up(QEvent::KeyRelease, key, mods);
    QCoreApplication::sendEvent(view, &up);
    paintNow(view);
}

// A view set up as the grid is: fixed row height, nothing sized over the rows.
void plainViewSetup(QTableView *view)
{
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
    view->setWordWrap(false);
    view->resize(900, 600);
}

// All in milliseconds: open is the whole step, the others are the mean of one key press or scroll
// step.
struct Timings {
    double open = 0, pageDown = 0, toEnd = 0, wheel = 0;
};

// One kind of view: open (data in memory to first painted frame), 100 Page Down, Ctrl+End and
// Ctrl+Home, 100 wheel-sized scroll-bar steps. The view lives until the next run.
struct Subject {
    const char *name;
    std::function<QAbstractItemView *()> open; // builds and shows the view, returns it
    std::function<void()> close;
};

// The steps share one view and their order matters: Page Down starts at the top, and Ctrl+Home
// brings the view back there for the scroll-bar steps.
Timings measure(const Subject &s)
{
    Timings t;
    QElapsedTimer clock;
    clock.start();
    QAbstractItemView *view = s.open();
    paintNow(view);
    t.open = clock.nsecsElapsed() / 1e6;

    clock.restart();
    for (int i = 0; i < 100; ++i)
        press(view, Qt::Key_PageDown);
    // Nanoseconds to milliseconds, then per key press: 250 ms for the 100 presses gives 2.5.
    t.pageDown = clock.nsecsElapsed() / 1e6 / 100;

    clock.restart();
    press(view, Qt::Key_End, Qt::ControlModifier);
    press(view, Qt::Key_Home, Qt::ControlModifier);
    t.toEnd = clock.nsecsElapsed() / 1e6 / 2;

    clock.restart();
    for (int i = 0; i < 100; ++i) {
        // 100 steps of 997 add up to 99,700, just short of the default 100,000 rows when the bar
        // counts rows. With fewer rows setValue stops at the maximum and the remaining steps
        // repaint the same place.
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->value() + 997);
        paintNow(view);
    }
    t.wheel = clock.nsecsElapsed() / 1e6 / 100;
    // Comes after the last clock reading, so tearing down the view and its data is not timed.
    s.close();
    return t;
}

// Sorts its own copy. For an even count it takes the upper middle value, the third smallest of
// four; v must not be empty, which the minimum of one run ensures.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    // Has to be set before QApplication is constructed, as that is when the platform plug-in is
    // chosen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    // A missing name or value gives the fallback; zero, a negative number or text that is no
    // number gives 1.
    auto option = [&](const char *name, int fallback) {
        const int i = args.indexOf(QLatin1String(name));
        return i >= 0 && i + 1 < args.size() ? std::max(1, args[i + 1].toInt()) : fallback;
    };
    const int rows = option("--rows", 100000);
    const int runs = option("--runs", 5);
    const std::vector<TDataSet::Record> records = makeRecords(rows);

    // Declared from the data up to the view, so that at scope exit, as in closeAll, the view goes
    // before the objects it points to.
    std::unique_ptr<TMemoryDataSet> ds;
    std::unique_ptr<TDataSource> source;
    std::unique_ptr<QAbstractItemModel> model;
    std::unique_ptr<QAbstractItemView> view;
    auto closeAll = [&] {
        view.reset();
        model.reset();
        source.reset();
        ds.reset();
    };
    auto showPlainView = [&](std::unique_ptr<QAbstractItemModel> m) -> QAbstractItemView * {
        auto *v = new QTableView;
        view.reset(v);
        plainViewSetup(v);
        model = std::move(m);
        v->setModel(model.get());
        v->show();
        // Without a current cell the first Page Down would only select the first one instead of
        // moving a page.
        v->setCurrentIndex(model->index(0, 0));
        return v;
    };

    const Subject subjects[] = {
        {"QTableView + QAbstractTableModel mínimo (base)",
         [&]() { return showPlainView(std::make_unique<BareModel>(&records)); }, closeAll},
        {"QTableView + QStandardItemModel",
         [&]() {
             // Filling the items is part of this subject's open time: 400,000 of them for 100,000
             // rows.
             auto items = std::make_unique<QStandardItemModel>(rows, kColumns);
             for (int r = 0; r < rows; ++r)
                 for (int c = 0; c < kColumns; ++c)
                     items->setItem(r, c, new QStandardItem(records[size_t(r)][c].toString()));
             return showPlainView(std::move(items));
         },
         closeAll},
        {"TDBGrid + TDataSource + TMemoryDataSet",
         [&]() -> QAbstractItemView * {
             ds = std::make_unique<TMemoryDataSet>();
             for (const char *name : kNames)
                 ds->AddField(QString::fromLatin1(name), TFieldType::ftString, 40);
             ds->SetRecords(records);
             source = std::make_unique<TDataSource>();
             source->setDataSet(ds.get());
             auto *grid = new TDBGrid;
             view.reset(grid);
             grid->resize(900, 600);
             grid->setDataSource(source.get());
             // Opened with the grid already attached, so whatever the grid does in response counts
             // as opening.
             ds->Open();
             grid->show();
             return grid;
         },
         closeAll},
    };

    std::vector<std::vector<Timings>> all(std::size(subjects));
    for (int r = 0; r < runs + 1; ++r) // the first round warms up and is not counted
        for (size_t s = 0; s < std::size(subjects); ++s) {
            const Timings t = measure(subjects[s]);
            if (r > 0)
                all[s].push_back(t);
        }

    std::printf("## %d linhas, %d colunas, mediana de %d rodadas (offscreen)\n\n", rows, kColumns, runs);
    std::printf("| visão | abrir ms | Page Down ms | Ctrl+End/Home ms | barra de rolagem ms |\n|---|---|---|---|---|\n");
    Timings base;
    for (size_t s = 0; s < std::size(subjects); ++s) {
        // Each figure gets its own median, so one table row can combine values from different
        // rounds.
        auto pick = [&](double Timings::*m) {
            std::vector<double> v;
            for (const Timings &t : all[s])
                v.push_back(t.*m);
            return median(v);
        };
        const Timings m{pick(&Timings::open), pick(&Timings::pageDown), pick(&Timings::toEnd), pick(&Timings::wheel)};
        // The first subject is the base of every ratio and must stay first: 12 ms against its 8 ms
        // prints 12.00 (1.50).
        if (s == 0)
            base = m;
        std::printf("| %s | %.2f (%.2f) | %.3f (%.2f) | %.3f (%.2f) | %.3f (%.2f) |\n", subjects[s].name, m.open,
                    m.open / base.open, m.pageDown, m.pageDown / base.pageDown, m.toEnd, m.toEnd / base.toEnd, m.wheel,
                    m.wheel / base.wheel);
    }
    return 0;
}
