// Encode and decode of supplier packets (1,000 and 100,000 rows) against a bare pugixml parse
// (and save) of the same document in the same run, and the whole-set operations of
// TClientDataSet on 100,000 rows. Counters: rows/s (items_per_second), heap bytes per row
// held by the result (mallinfo2 delta), document bytes per row. Ratios are printed at the end.
// Usage: bench_packet [--cold-heap] [Google Benchmark flags, e.g. --benchmark_filter=Decode]
#include "bench/packet/SupplierPacket.h"
#include "host/data/TClientDataSet.h"
#include "host/packet/PacketCodec.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>

using packetbench::heapInUse;

namespace {

// Both the registrations and printRatios() take their row counts from these two constants, so a
// changed value reaches the benchmark names and the ratio lookups together.
constexpr int kSmall = 1000;
constexpr int kLarge = 100000;

struct Document {
    DataPacket packet;
    QByteArray bytes; // as writePacket produced it
    QString text;     // the same XML as a string, the form a JSON-RPC answer delivers
};

// Builds the document on the first request for a row count and keeps it until exit, so the
// returned reference stays valid. Callers fetch it before they read the heap or enter the timed
// loop, which keeps the building out of both figures.
const Document &document(int rows)
{
    static std::map<int, std::unique_ptr<Document>> cache;
    // operator[] adds an empty pointer for a new row count, and that null is what marks the
    // document as not built yet.
    auto &slot = cache[rows];
    if (!slot) {
        slot = std::make_unique<Document>();
        slot->packet = packetbench::supplierPacket(rows);
        slot->bytes = writePacket(slot->packet);
        slot->text = QString::fromUtf8(slot->bytes);
    }
    return *slot;
}

void setCounters(benchmark::State &state, int rows, std::size_t heapBytes, qsizetype docBytes)
{
    // The totals cover all iterations because the library divides them by the measured time. The
    // two counters below are plain values: 25,000,000 heap bytes over 100,000 rows show as 250.
    state.SetItemsProcessed(state.iterations() * rows);
    state.SetBytesProcessed(state.iterations() * docBytes);
    state.counters["heap_B/row"] = double(heapBytes) / rows;
    state.counters["doc_B/row"] = double(docBytes) / rows;
}

// Heap held by what make() returns, measured once outside the timed loop.
template <typename Make>
std::size_t retainedBytes(Make make)
{
    const std::size_t before = heapInUse();
    auto result = make();
    // result is still alive at this reading, so temporaries that make() has already freed are left
    // out and what the result holds is counted.
    const std::size_t after = heapInUse();
    benchmark::DoNotOptimize(result);
    // The sizes are unsigned, so a heap that shrank during make() gives 0 here and not a wrapped,
    // huge number.
    return after > before ? after - before : 0;
}

// ---- the bare parser -------------------------------------------------------------------------

// Times parse() over the document of state.range(0) rows; state.range(1) = 1 also times
// freeing the result, 0 frees it untimed. parse() returns an owning pointer.
template <typename Parse>
void timeParse(benchmark::State &state, Parse parse)
{
    const int rows = int(state.range(0));
    const bool timeFree = state.range(1) != 0;
    const QByteArray &bytes = document(rows).bytes;
    // This extra parse is finished and its result freed before the loop starts, so the measurement
    // neither adds to the time nor leaves a second copy alive.
    const std::size_t heap = retainedBytes([&] { return parse(bytes); });
    for (auto _ : state) {
        auto result = parse(bytes);
        benchmark::DoNotOptimize(result);
        if (!timeFree)
            state.PauseTiming();
        // The result is released here in both modes, so the destructor at the end of the iteration
        // has nothing left to free. Only the clock differs: with free:0 it is stopped around this
        // call.
        result.reset();
        if (!timeFree)
            state.ResumeTiming();
    }
    setCounters(state, rows, heap, bytes.size());
}

void BM_PugiParse(benchmark::State &state)
{
    timeParse(state, [&](const QByteArray &bytes) {
        auto doc = std::make_unique<pugi::xml_document>();
        // load_buffer parses a copy of its own, so the shared cached bytes stay intact for the
        // next iteration. A refusal marks the run as failed, and RatioReporter then leaves it out
        // of the ratios.
        if (!doc->load_buffer(bytes.constData(), size_t(bytes.size())))
            state.SkipWithError("pugixml refused the document");
        return doc;
    });
}

// pugixml hands over its output in successive chunks, so write() appends each one and out holds
// the whole document only after save() has returned.
struct StringWriter : pugi::xml_writer {
    std::string out;
    void write(const void *data, size_t size) override { out.append(static_cast<const char *>(data), size); }
};

void BM_PugiSave(benchmark::State &state)
{
    const int rows = int(state.range(0));
    const QByteArray &bytes = document(rows).bytes;
    pugi::xml_document doc;
    doc.load_buffer(bytes.constData(), size_t(bytes.size()));
    for (auto _ : state) {
        StringWriter w;
        // Reserving the source size keeps repeated growth of the string out of the timing; the
        // single allocation and the freeing of w are still part of each iteration.
        w.out.reserve(size_t(bytes.size()));
        doc.save(w, "", pugi::format_raw);
        benchmark::DoNotOptimize(w.out);
    }
    // The heap figure here is the document's size, used for the output string, and not a
    // heapInUse() reading as in BM_Encode.
    setCounters(state, rows, size_t(bytes.size()), bytes.size());
}

// ---- the codec -------------------------------------------------------------------------------

void BM_Decode(benchmark::State &state)
{
    // readPacket() returns a value; wrapping it in a unique_ptr gives timeParse() something it can
    // free at a chosen moment with reset().
    timeParse(state, [](const QByteArray &bytes) { return std::make_unique<DataPacket>(readPacket(bytes)); });
}

void BM_Encode(benchmark::State &state)
{
    const int rows = int(state.range(0));
    const Document &d = document(rows);
    const std::size_t heap = retainedBytes([&] { return writePacket(d.packet); });
    for (auto _ : state) {
        // out is destroyed at the end of every iteration with the clock running, so the encode
        // time includes freeing the bytes, just as BM_PugiSave includes freeing its string.
        QByteArray out = writePacket(d.packet);
        benchmark::DoNotOptimize(out);
    }
    setCounters(state, rows, heap, d.bytes.size());
}

// ---- TClientDataSet --------------------------------------------------------------------------

std::unique_ptr<TClientDataSet> supplierSet()
{
    auto cds = std::make_unique<TClientDataSet>();
    cds->setObjectName(QStringLiteral("cdsFornCmpExtra"));
    // Only field names and widths are needed, so the small document supplies them whatever row
    // count is measured later.
    for (const PacketField &f : document(kSmall).packet.fields)
        cds->AddField(f.name, TFieldType::ftString, f.width);
    // The product is 536,870,912, which still fits a 32-bit int.
    cds->setMaxPacketBytes(512 * 1024 * 1024);
    return cds;
}

void appendSuppliers(TClientDataSet &cds, int count)
{
    for (int i = 0; i < count; ++i) {
        cds.Append();
        // Values are assigned by position, so their order must match the field order taken over by
        // supplierSet(). The fourth differs from row to row within a call: i = 7 gives 900007
        // padded with zeros to 21 digits.
        const QStringList values = {"1058", "SP", "7107", QString::number(900000 + i).rightJustified(21, u'0'),
                                    "J", "11222333000181", "Auto Peças Conceição Ltda", "Conceição Peças"};
        for (int c = 0; c < values.size(); ++c)
            cds.Fields()[size_t(c)]->setAsString(values[c]);
        cds.Post();
    }
}

void BM_CdsSetData(benchmark::State &state)
{
    const int rows = int(state.range(0));
    const Document &d = document(rows);
    auto cds = supplierSet();
    const std::size_t before = heapInUse();
    // The first load runs outside the loop to measure heap growth from an empty set. Every timed
    // load below therefore acts on a set that already holds the rows.
    cds->setData(QVariant(d.text));
    const std::size_t heap = heapInUse() - before;
    for (auto _ : state)
        cds->setData(QVariant(d.text));
    setCounters(state, rows, heap, d.bytes.size());
}

void BM_CdsData(benchmark::State &state)
{
    const int rows = int(state.range(0));
    const Document &d = document(rows);
    auto cds = supplierSet();
    cds->setData(QVariant(d.text));
    for (auto _ : state) {
        QVariant v = cds->Data();
        benchmark::DoNotOptimize(v);
    }
    // The heap figure is computed from the text length at two bytes per QChar, so 1,000 characters
    // count as 2,000 bytes, while the document figure counts UTF-8 bytes.
    setCounters(state, rows, size_t(cds->Data().toString().size()) * sizeof(QChar), d.bytes.size());
}

void BM_CdsDeltaAfter100Inserts(benchmark::State &state)
{
    const int rows = int(state.range(0));
    const Document &d = document(rows);
    auto cds = supplierSet();
    cds->setData(QVariant(d.text));
    appendSuppliers(*cds, 100);
    for (auto _ : state) {
        QVariant v = cds->Delta();
        benchmark::DoNotOptimize(v);
    }
    // The rate is based on the loaded rows, not on the 100 inserted ones, so it shows what the
    // call costs relative to the size of the set.
    state.SetItemsProcessed(state.iterations() * rows);
}

// 100 inserts, 10 edits and 10 deletes (made untimed), then CancelUpdates.
void BM_CdsCancelUpdates(benchmark::State &state)
{
    const int rows = int(state.range(0));
    const Document &d = document(rows);
    auto cds = supplierSet();
    cds->setData(QVariant(d.text));
    for (auto _ : state) {
        state.PauseTiming();
        appendSuppliers(*cds, 100);
        for (int i = 0; i < 10; ++i) {
            // The edits and deletes are spread over the loaded rows: with 100,000 rows, i = 3
            // edits record 30001 and deletes 30002. The last pair, 90001 and 90002, still lies
            // before the appended rows, so no insert is edited or deleted and each change counts
            // separately.
            cds->setRecNo(1 + i * (rows / 10));
            cds->Edit();
            cds->FieldByName(QStringLiteral("NMFANTFORN"))->setAsString(QStringLiteral("Alterado %1").arg(i));
            cds->Post();
            cds->setRecNo(2 + i * (rows / 10));
            cds->Delete();
        }
        // 100 inserts, 10 edits and 10 deletes make 120. The check runs while the clock is
        // stopped, so it costs no measured time.
        if (cds->ChangeCount() != 120)
            state.SkipWithError("unexpected change count");
        state.ResumeTiming();
        cds->CancelUpdates();
    }
    // Each iteration relies on CancelUpdates having brought back the loaded rows; otherwise
    // changes would pile up from one iteration to the next.
    if (cds->RecordCount() != rows || cds->ChangeCount() != 0)
        state.SkipWithError("CancelUpdates did not restore the loaded rows");
    state.SetItemsProcessed(state.iterations() * rows);
}

// ArgsProduct runs all four combinations, and ArgNames yields names such as
// BM_Decode/rows:1000/free:0. printRatios() builds the same strings, so renaming a benchmark or an
// argument here makes its ratio line vanish without an error.
BENCHMARK(BM_PugiParse)->ArgsProduct({{kSmall, kLarge}, {0, 1}})->ArgNames({"rows", "free"})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode)->ArgsProduct({{kSmall, kLarge}, {0, 1}})->ArgNames({"rows", "free"})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PugiSave)->Arg(kSmall)->Arg(kLarge)->ArgName("rows")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encode)->Arg(kSmall)->Arg(kLarge)->ArgName("rows")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CdsSetData)->Arg(kLarge)->ArgName("rows")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CdsData)->Arg(kLarge)->ArgName("rows")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CdsDeltaAfter100Inserts)->Arg(kLarge)->ArgName("rows")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CdsCancelUpdates)->Arg(kLarge)->ArgName("rows")->Unit(benchmark::kMillisecond);

// Console output plus the seconds per iteration of every run, for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // The base class call keeps the normal console table; the loop after it only records times.
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.error_occurred)
                continue;
            std::string name = run.benchmark_name();
            if (run.run_type == Run::RT_Aggregate) {
                if (run.aggregate_name != "median")
                    continue;
                // With repetitions the median is stored under the name of the plain run, so the
                // "_median" suffix is cut off; mean, deviation and other aggregates are passed
                // over.
                name = name.substr(0, name.size() - std::string("_median").size());
            }
            // The adjusted time is per iteration in the run's own unit, and the multiplier is
            // units per second: 250 ms / 1000 gives 0.25 s.
            seconds_[name] = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        }
    }

    void printRatios() const
    {
        std::printf("\nRatios (real time, same run):\n");
        for (int rows : {kSmall, kLarge}) {
            const std::string r = "/rows:" + std::to_string(rows);
            ratio("decode / pugixml parse         ", "BM_Decode" + r + "/free:0", "BM_PugiParse" + r + "/free:0", rows);
            ratio("decode+free / parse+free       ", "BM_Decode" + r + "/free:1", "BM_PugiParse" + r + "/free:1", rows);
            ratio("encode / pugixml save          ", "BM_Encode" + r, "BM_PugiSave" + r, rows);
        }
    }

private:
    void ratio(const char *label, const std::string &ours, const std::string &base, int rows) const
    {
        const auto a = seconds_.find(ours);
        const auto b = seconds_.find(base);
        // A filter such as --benchmark_filter=Decode leaves no pugixml time to compare with, so
        // the line is dropped. The last test also prevents a division by zero.
        if (a == seconds_.end() || b == seconds_.end() || b->second <= 0)
            return;
        std::printf("  %s %7d rows: %6.2fx  (%.3f ms vs %.3f ms)\n", label, rows, a->second / b->second,
                    a->second * 1e3, b->second * 1e3);
    }

    std::map<std::string, double> seconds_;
};

} // namespace

int main(int argc, char **argv)
{
    // By default the heap stays mapped between iterations, so the figures are the codec's work
    // and not the kernel's page faults on memory freed and mapped again; --cold-heap measures those too.
    bool coldHeap = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--cold-heap") == 0) {
            coldHeap = true;
            // The flag is removed by moving the later arguments one place left, because
            // ReportUnrecognizedArguments() would otherwise reject it and end the program.
            std::copy(argv + i + 1, argv + argc, argv + i);
            --argc;
            break;
        }
    }
    if (!coldHeap) {
        // Up to 1 GiB of free memory may stay at the top of the heap, and blocks below 32 MiB come
        // from the heap instead of their own mapping. Setting these also stops glibc from
        // adjusting the thresholds itself, so they must be in place before the benchmarks
        // allocate.
        mallopt(M_TRIM_THRESHOLD, 1 << 30);
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
