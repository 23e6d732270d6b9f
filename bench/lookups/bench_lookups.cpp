// Opening, filtering and marking in the multi-choice lookup over 5,564 and 100,000 rows whose
// number column goes through a get-text handler (as the registration display does), against a
// bare loop that builds and searches the same texts (the baseline printed as the ratio's 1.0).
#include <QApplication>
#include <QLineEdit>
#include <benchmark/benchmark.h>

#include "host/core/EditMask.h"
#include "host/data/TMemoryDataSet.h"
#include "host/ui/LookupRowsModel.h"
#include "host/ui/TListLookupDialog.h"

namespace {

// In edit-mask notation the 0 after the first semicolon means that the stored text has no
// separators: "12345678000195" is shown as "12.345.678/0001-95".
const QString kMask = QStringLiteral("AA.AAA.AAA/AAAA-00;0;_");

// Builds an open in-memory data set of count rows. The caller owns it and must keep it alive
// longer than the dialogs, which get only a raw pointer.
std::unique_ptr<TMemoryDataSet> suppliers(int count)
{
    auto ds = std::make_unique<TMemoryDataSet>();
    ds->AddField("CDFORNECED", TFieldType::ftString, 21)->setVisible(false);
    // The field stores the bare number; the mask is applied each time its text is asked for, and
    // parsed again each time.
    ds->AddField("NRINSJURFORN", TFieldType::ftString, 20)->OnGetText = [](TField *f, QString &text, bool) {
        text = FormatMaskText(kMask, f->AsString());
    };
    ds->AddField("NMRAZSOCFORN", TFieldType::ftString, 40);
    std::vector<TDataSet::Record> rows;
    rows.reserve(size_t(count));
    // The values follow the order of the AddField calls: 0 is the key, 1 the number, 2 the name.
    // The benchmarks read columns 1 and 2 by these positions. Keys run from "1" to count.
    for (int i = 1; i <= count; ++i)
        rows.push_back({QString::number(i), QStringLiteral("%1000181").arg(i, 7, 10, QLatin1Char('0')),
                        QStringLiteral("Fornecedor %1 Comércio Ltda").arg(i)});
    ds->SetRecords(std::move(rows));
    ds->Open();
    return ds;
}

// Baseline: the texts a user sees, built and searched in a plain loop.
void BM_BareScan(benchmark::State &state)
{
    auto ds = suppliers(int(state.range(0)));
    for (auto _ : state) {
        int hits = 0;
        for (int row = 0; row < ds->RecordCount(); ++row) {
            // valueAt gives the stored value without the get-text handler, so the mask is applied
            // by hand here. The tab keeps the columns apart: digits at the end of the number and
            // the start of the name cannot join into a false "99".
            const QString text = FoldForSearch(FormatMaskText(kMask, ds->valueAt(row, 1).toString()) + '\t'
                                               + ds->valueAt(row, 2).toString());
            hits += text.contains(QLatin1String("99")) ? 1 : 0;
        }
        // Makes the result count as used; otherwise the compiler could drop the whole scan.
        benchmark::DoNotOptimize(hits);
    }
}

// What the get-text handler costs per row: the mask parsed at each call, and parsed once.
void BM_FormatMaskText(benchmark::State &state)
{
    auto ds = suppliers(int(state.range(0)));
    for (auto _ : state)
        for (int row = 0; row < ds->RecordCount(); ++row)
            benchmark::DoNotOptimize(FormatMaskText(kMask, ds->valueAt(row, 1).toString()));
}

// Reads the same rows as BM_FormatMaskText, but the mask is built once before the timed loop. The
// difference between the two is therefore the cost of parsing the mask for each row.
void BM_ParsedMaskDisplayText(benchmark::State &state)
{
    auto ds = suppliers(int(state.range(0)));
    const EditMask mask(kMask);
    for (auto _ : state)
        for (int row = 0; row < ds->RecordCount(); ++row)
            benchmark::DoNotOptimize(mask.displayText(ds->valueAt(row, 1).toString()));
}

// Construction, showing, one pass of the event loop and destruction are all timed. The key list
// names three keys that exist in the data set for either row count.
void BM_OpenDialog(benchmark::State &state)
{
    auto ds = suppliers(int(state.range(0)));
    for (auto _ : state) {
        TListLookupDialog dialog(ds.get(), "CDFORNECED", "Fornecedor", "'1','2','3'");
        dialog.show();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(dialog.rows()->checkedCount());
    }
}

// First filter builds each row's search text; the following ones reuse it.
void BM_FirstFilter(benchmark::State &state)
{
    auto ds = suppliers(int(state.range(0)));
    for (auto _ : state) {
        // Each iteration needs a new dialog, because a used one already has its search texts.
        // Building it is kept out of the measured time.
        state.PauseTiming();
        auto dialog = std::make_unique<TListLookupDialog>(ds.get(), "CDFORNECED", "Fornecedor", QString());
        state.ResumeTiming();
        dialog->filterEdit()->setText("99");
        benchmark::DoNotOptimize(dialog->filterModel()->rowCount());
    }
}

// The filter set before the loop makes the dialog build its search texts outside the timing, so
// the loop measures only the filtering.
void BM_NextKeystroke(benchmark::State &state)
{
    auto ds = suppliers(int(state.range(0)));
    TListLookupDialog dialog(ds.get(), "CDFORNECED", "Fornecedor", QString());
    dialog.filterEdit()->setText("9");
    bool flip = false;
    for (auto _ : state) {
        // The text alternates "99", "9", "99" and so on. Setting the same text twice would not
        // emit textChanged, and nothing would be filtered.
        dialog.filterEdit()->setText(flip ? "9" : "99");
        flip = !flip;
        benchmark::DoNotOptimize(dialog.filterModel()->rowCount());
    }
}

// No filter is set, so marking covers all rows. Unmarking at the end brings each iteration back to
// the same start, and its time is part of the result.
void BM_MarkAllAndKeyList(benchmark::State &state)
{
    auto ds = suppliers(int(state.range(0)));
    TListLookupDialog dialog(ds.get(), "CDFORNECED", "Fornecedor", QString());
    for (auto _ : state) {
        dialog.markShown(true);
        benchmark::DoNotOptimize(dialog.keyList().size());
        dialog.markShown(false);
    }
}

} // namespace

// One iteration handles the whole data set, so the reported milliseconds are for all 5,564 or
// 100,000 rows, not per row.
BENCHMARK(BM_BareScan)->Arg(5564)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormatMaskText)->Arg(5564)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParsedMaskDisplayText)->Arg(5564)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenDialog)->Arg(5564)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstFilter)->Arg(5564)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NextKeystroke)->Arg(5564)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarkAllAndKeyList)->Arg(5564)->Arg(100000)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // Must come before QApplication, which picks its platform plug-in while being constructed. A
    // value already set is kept, so the run can still be made on a real display.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
