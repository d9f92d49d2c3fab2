// A stand-in for the part of Google Benchmark that the C++ benchmarks use, for a build
// that has no Google Benchmark for its target (the Windows cross build: Debian ships the library
// for Linux only, and its source is not to be had here). The same benchmark sources build
// against it unchanged. What it does, plainly:
//   - each benchmark runs a batch of iterations timed with steady_clock: a fixed count where
//     Iterations(n) says so, else as many as fill about 0.2 s (found by growing the count ten
//     times from 1 until a batch takes 10 ms);
//   - UseManualTime: the times given to SetIterationTime are summed instead;
//   - --benchmark_repetitions=N repeats the batch, and the median and coefficient of variation
//     of the per-iteration times follow as aggregates; --benchmark_report_aggregates_only=true
//     prints only those; --benchmark_filter=REGEX picks benchmarks by name.
// No CPU time, no statistics beyond median and cv, no JSON output.
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace benchmark
{

// The values index the units array in ConsoleReporter::ReportRuns, so both must keep the same
// order.
enum TimeUnit { kNanosecond, kMicrosecond, kMillisecond };

// The empty asm claims to read value and to touch memory, so the compiler must really compute the
// value.
template <class T>
inline void DoNotOptimize(T const& value) { asm volatile("" : : "r,m"(value) : "memory"); }
// For a non-const value the asm also claims to write it, so nothing known about it before can be
// reused after.
template <class T>
inline void DoNotOptimize(T& value) { asm volatile("" : "+r,m"(value) : : "memory"); }

// Lives for one batch: runBatch passes in the iteration count, the body loops over the object, and
// runBatch reads the results.
class State
{
public:
    State(int64_t iterations, std::vector<int64_t> args) : wanted(iterations), args(std::move(args)) {}

    int64_t range(size_t i = 0) const { return i < args.size() ? args[i] : 0; }
    int64_t iterations() const { return done; }
    // Accepted and dropped, so that benchmark sources calling it compile; no throughput is
    // reported.
    void SetBytesProcessed(int64_t) {}
    void SetIterationTime(double seconds) { manualSeconds += seconds; }
    // Only marks the batch. The body has to return by itself; if it goes on looping, keepRunning
    // ends the loop at its next check.
    void SkipWithError(const char* why) { error = why; skipped = true; }

    std::map<std::string, double> counters;

    // The range-for of the benchmark body: counts iterations and times the whole batch. Its value
    // is marked unused, so the unused loop variable is no warning (as in the library).
    struct __attribute__((unused)) Value
    {
    };
    // The comparison does all the work: != ignores its operand and asks keepRunning, while ++ and
    // * do nothing.
    struct Iterator
    {
        State* s;
        bool operator!=(const Iterator&) const { return s->keepRunning(); }
        void operator++() {}
        Value operator*() const { return {}; }
    };
    // The clock starts here and stops in the check that ends the loop, so set-up before the loop
    // and clean-up after it are not timed.
    Iterator begin() { started = std::chrono::steady_clock::now(); return {this}; }
    Iterator end() { return {this}; }

    // Filled by the run.
    double wallSeconds = 0, manualSeconds = 0;
    std::string error;
    bool skipped = false;

private:
    // With wanted = 3 it returns true three times, done going 1, 2, 3; the fourth call takes the
    // time and returns false. A body that returns from inside its loop never gets there, and
    // wallSeconds stays 0.
    bool keepRunning()
    {
        if (!skipped && done < wanted)
        {
            ++done;
            return true;
        }
        wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        return false;
    }

    int64_t wanted, done = 0;
    std::vector<int64_t> args;
    std::chrono::steady_clock::time_point started;
};

namespace internal
{

struct Benchmark
{
    // name and fn must stay the first two members, in this order: registerBenchmark fills them by
    // position and leaves the rest at their defaults.
    std::string name;
    void (*fn)(State&);
    // Each value makes a run of its own, read there as range(0); two Arg calls give two runs, not
    // one run with two arguments.
    std::vector<int64_t> argList;
    // 0 means that calibrate finds the count.
    int64_t fixedIterations = 0;
    bool manualTime = false;
    TimeUnit unit = kNanosecond;

    Benchmark* Name(const std::string& n) { name = n; return this; }
    Benchmark* Arg(int64_t a) { argList.push_back(a); return this; }
    Benchmark* Iterations(int64_t n) { fixedIterations = n; return this; }
    Benchmark* UseManualTime() { manualTime = true; return this; }
    Benchmark* Unit(TimeUnit u) { unit = u; return this; }
};

// A static inside the function is built on first use, so registering works from the static
// initializers of any source file, whatever their order.
inline std::vector<std::unique_ptr<Benchmark>>& registry()
{
    static std::vector<std::unique_ptr<Benchmark>> all;
    return all;
}

// The returned pointer stays valid while more benchmarks are added: the vector may move its
// unique_ptrs but not the objects they own.
inline Benchmark* registerBenchmark(const char* name, void (*fn)(State&))
{
    registry().push_back(std::make_unique<Benchmark>(Benchmark {name, fn}));
    return registry().back().get();
}

struct Flags
{
    int repetitions = 1;
    bool aggregatesOnly = false;
    std::string filter = ".";
};

inline Flags& flags()
{
    static Flags f;
    return f;
}

} // namespace internal

class BenchmarkReporter
{
public:
    struct Run
    {
        enum RunType { RT_Iteration, RT_Aggregate };
        struct Name
        {
            std::string text;
            std::string str() const { return text; }
        };
        Name run_name;
        RunType run_type = RT_Iteration;
        std::string aggregate_name;
        double real_accumulated_time = 0; // per-iteration time in the unit; for "cv" the fraction
        int64_t iterations = 0;
        TimeUnit time_unit = kNanosecond;
        std::map<std::string, double> counters;
        std::string error;
        double GetAdjustedRealTime() const { return real_accumulated_time; }
    };
    virtual ~BenchmarkReporter() = default;
    // Called once for each benchmark and argument set that passes the filter: repetitions first,
    // then the median and cv if there are any.
    virtual void ReportRuns(const std::vector<Run>& runs) = 0;
};

class ConsoleReporter : public BenchmarkReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        static const char* const units[] = {"ns", "us", "ms"};
        for (const Run& r : runs)
        {
            std::string name = r.run_name.str();
            if (r.run_type == Run::RT_Aggregate)
                name += "_" + r.aggregate_name;
            // A run with an error has a time below zero, so the error is printed in place of the
            // numbers.
            if (!r.error.empty())
            {
                std::printf("%-40s ERROR: %s\n", name.c_str(), r.error.c_str());
                continue;
            }
            // cv is a fraction: 0.025 is printed as 2.50 %, with no iteration count.
            if (r.aggregate_name == "cv")
                std::printf("%-40s %12.2f %%", name.c_str(), r.real_accumulated_time * 100);
            else
                std::printf("%-40s %12.1f %s %12lld", name.c_str(), r.real_accumulated_time, units[r.time_unit],
                            static_cast<long long>(r.iterations));
            for (const auto& [key, value] : r.counters)
                std::printf(" %s=%g", key.c_str(), value);
            std::printf("\n");
        }
        std::fflush(stdout);
    }
};

// Takes out the flags it knows and moves the others to the front of argv, so that
// ReportUnrecognizedArguments sees only what is left.
inline void Initialize(int* argc, char** argv)
{
    auto& f = internal::flags();
    int kept = 1;
    for (int i = 1; i < *argc; ++i)
    {
        const std::string a = argv[i];
        // Empty both for another flag and for a flag with nothing after the =; the latter is
        // therefore kept and reported as unknown.
        auto value = [&](const char* prefix) { return a.rfind(prefix, 0) == 0 ? a.substr(std::strlen(prefix)) : std::string(); };
        // atoi gives 0 for text that is no number, so "abc", "0" and "-3" all become 1.
        if (const std::string v = value("--benchmark_repetitions="); !v.empty())
            f.repetitions = std::max(1, std::atoi(v.c_str()));
        else if (const std::string v = value("--benchmark_report_aggregates_only="); !v.empty())
            f.aggregatesOnly = v == "true";
        else if (const std::string v = value("--benchmark_filter="); !v.empty())
            f.filter = v;
        else
            argv[kept++] = argv[i];
    }
    *argc = kept;
}

inline bool ReportUnrecognizedArguments(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        std::fprintf(stderr, "%s: unknown argument %s\n", argv[0], argv[i]);
    return argc > 1;
}

namespace internal
{

// One batch; seconds per iteration (manual or wall), or < 0 with the error set.
inline double runBatch(const Benchmark& b, const std::vector<int64_t>& args, int64_t iterations,
                       BenchmarkReporter::Run& run)
{
    State s(iterations, args);
    b.fn(s);
    // Copied out before the check below, so that a failed batch still brings its error to the
    // reporter.
    run.counters = s.counters;
    run.error = s.error;
    run.iterations = s.iterations();
    // Also covers a body that never entered its loop, which would otherwise divide by zero.
    if (s.skipped || s.iterations() == 0)
        return -1;
    return (b.manualTime ? s.manualSeconds : s.wallSeconds) / double(s.iterations());
}

// For a body of 50 us, batches of 1, 10 and 100 take 0.05, 0.5 and 5 ms; 1000 take 50 ms, which is
// enough, and the result is about 0.2 / 0.00005 = 4000. The whole benchmark function, set-up
// included, runs once per batch tried.
inline int64_t calibrate(const Benchmark& b, const std::vector<int64_t>& args)
{
    if (b.fixedIterations > 0)
        return b.fixedIterations;
    BenchmarkReporter::Run scratch;
    for (int64_t n = 1;; n *= 10)
    {
        const double perIteration = runBatch(b, args, n, scratch);
        // The error in scratch is thrown away; the caller runs the benchmark again with this n and
        // records the error there.
        if (perIteration < 0)
            return n;
        // The upper bound on n ends the search for bodies that show almost no time, and 1e-12
        // avoids a division by zero. A body of 0.5 s gives int64_t(0.4) = 0, raised to 1.
        if (perIteration * double(n) >= 0.01 || n >= 1000000000)
            return std::max<int64_t>(1, int64_t(0.2 / std::max(perIteration, 1e-12)));
    }
}

} // namespace internal

// Returns how many benchmark and argument pairs matched the filter, failed ones included.
inline size_t RunSpecifiedBenchmarks(BenchmarkReporter* reporter = nullptr)
{
    ConsoleReporter console;
    if (!reporter)
        reporter = &console;
    const auto& f = internal::flags();
    const std::regex pick(f.filter);
    size_t ran = 0;
    for (const auto& b : internal::registry())
    {
        std::vector<std::vector<int64_t>> argSets;
        for (int64_t a : b->argList)
            argSets.push_back({a});
        // One empty set makes the loop below run once for a benchmark without arguments.
        if (argSets.empty())
            argSets.push_back({});
        for (const auto& args : argSets)
        {
            using Run = BenchmarkReporter::Run;
            Run base;
            // Arg(64) on BM_X gives "BM_X/64", and manual time makes it "BM_X/64/manual_time". The
            // filter searches this full name, so it can pick a single argument.
            base.run_name.text = b->name + (args.empty() ? "" : "/" + std::to_string(args[0]));
            base.time_unit = b->unit;
            if (b->manualTime)
                base.run_name.text += "/manual_time";
            if (!std::regex_search(base.run_name.text, pick))
                continue;
            ++ran;
            const double scale = b->unit == kNanosecond ? 1e9 : b->unit == kMicrosecond ? 1e6 : 1e3;
            // Found once and used for all repetitions, so that their times can be compared.
            const int64_t n = internal::calibrate(*b, args);
            std::vector<Run> runs;
            std::vector<double> times;
            for (int r = 0; r < f.repetitions; ++r)
            {
                Run run = base;
                const double perIteration = internal::runBatch(*b, args, n, run);
                run.real_accumulated_time = perIteration * scale;
                if (perIteration >= 0)
                    times.push_back(run.real_accumulated_time);
                // With aggregates only, a repetition is still reported if it is the sole one,
                // which has no aggregates, or if it failed, as its error would be lost.
                if (!f.aggregatesOnly || f.repetitions == 1 || perIteration < 0)
                    runs.push_back(run);
                if (perIteration < 0)
                    break;
            }
            // A failed repetition leaves times too short and so no aggregates. At least two are
            // needed, since the variance divides by the count minus one.
            if (f.repetitions > 1 && times.size() == size_t(f.repetitions))
            {
                std::vector<double> sorted = times;
                std::sort(sorted.begin(), sorted.end());
                const size_t m = sorted.size() / 2;
                // Sorted times 1, 2, 4, 9 give m = 2 and (2 + 4) / 2 = 3; for an odd count the
                // middle one is taken.
                const double median = sorted.size() % 2 ? sorted[m] : (sorted[m - 1] + sorted[m]) / 2;
                double mean = 0, var = 0;
                for (double t : times)
                    mean += t / double(times.size());
                // Times of 9, 10 and 11 have mean 10 and variance (1 + 0 + 1) / 2 = 1, so cv is
                // 0.1.
                for (double t : times)
                    var += (t - mean) * (t - mean) / double(times.size() - 1);
                Run med = base, cv = base;
                med.run_type = cv.run_type = Run::RT_Aggregate;
                med.aggregate_name = "median";
                med.real_accumulated_time = median;
                med.iterations = n;
                cv.aggregate_name = "cv";
                cv.real_accumulated_time = mean > 0 ? std::sqrt(var) / mean : 0;
                runs.push_back(med);
                runs.push_back(cv);
            }
            reporter->ReportRuns(runs);
        }
    }
    return ran;
}

inline void Shutdown() {}

} // namespace benchmark

// Two steps are needed: arguments next to ## are not expanded, so pasting directly would give a
// name ending in __LINE__ instead of the line's number.
#define TOLVA_MINIBENCH_CONCAT2(a, b) a##b
#define TOLVA_MINIBENCH_CONCAT(a, b) TOLVA_MINIBENCH_CONCAT2(a, b)
// Registers before main runs. The macro ends in a call that returns the Benchmark, so ->Unit(...)
// can follow it. The variable is named by line, so a source line can hold only one.
#define BENCHMARK(fn)                                                                                          \
    static ::benchmark::internal::Benchmark* TOLVA_MINIBENCH_CONCAT(minibench_, __LINE__) [[maybe_unused]] = \
        ::benchmark::internal::registerBenchmark(#fn, fn)

// Ends in a bare declaration of main, so that the semicolon written after the macro has something
// to close.
#define BENCHMARK_MAIN()                                                                                       \
    int main(int argc, char** argv)                                                                            \
    {                                                                                                          \
        ::benchmark::Initialize(&argc, argv);                                                                  \
        if (::benchmark::ReportUnrecognizedArguments(argc, argv))                                              \
            return 1;                                                                                          \
        ::benchmark::RunSpecifiedBenchmarks();                                                                 \
        ::benchmark::Shutdown();                                                                               \
        return 0;                                                                                              \
    }                                                                                                          \
    int main(int, char**)
