// Times planora-cli compare on two revisions of a drawing of 1,000,000 element records, whole
// process (both loads included), against the machine's limit for the same work: loading the two
// drawings at once (two planora-cli info processes). Reports the process's peak memory beside
// the memory of one loaded drawing.
//
//   planora_compare_bench [PLANORA-CLI]
//
// The revisions are written to the temp folder first when they are not there: the old one (the
// benchmark drawing's record mix: 70 % lines, 10 % circles, 10 % arcs, 10 % texts on 50 layers),
// a new one with 1 % of the elements moved, re-pened, deleted or added (the others kept in their
// order, as an edit leaves them), the same with every record in another order (a drawing written
// anew), and a copy of the old one, as it is and in another order (identical drawings).
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "akt_writer.h"
#include "drawing_compare.h"
#include "drawing_file.h"

namespace akt = planora::akt;

namespace {

constexpr std::int64_t kRecords = 1'000'000;
constexpr int kTexts = 30'000;
constexpr int kLayers = 50;
constexpr int kVersion = 2200;

// The records in units that stay together (an arc head with its end).
using Units = std::vector<std::vector<akt::ElementRecord>>;

Units oldUnits() {
    std::mt19937 rng(42);
    std::uniform_real_distribution<double> pos(0.0, 10000.0), len(-20.0, 20.0);
    std::uniform_int_distribution<int> layer(0, kLayers - 1), pen(1, 8), text(1, kTexts);
    Units units;
    units.reserve(kRecords);
    for (std::int64_t i = 0; i < kRecords; ++i) {
        const int slot = static_cast<int>(i % 20);
        const akt::Attributes at{layer(rng), pen(rng), 1, 100};
        const double x = pos(rng), y = pos(rng);
        if (slot < 14) {
            units.push_back({akt::lineRecord(kVersion, x, y, x + len(rng), y + len(rng), at)});
        } else if (slot < 16) {
            units.push_back({akt::circleRecord(kVersion, x, y, std::abs(len(rng)) + 0.1, at)});
        } else if (slot == 16) {
            auto [head, end] = akt::arcRecords(kVersion, x, y, 2.0, 10, 200, at);
            units.push_back({head, end});
            ++i;
        } else {
            akt::TextPlacement p;
            p.layer = at.layer;
            p.pen = at.pen;
            units.push_back({akt::textElementRecord(kVersion, x, y, text(rng), p)});
        }
    }
    return units;
}

// Every hundredth unit, in turn: moved half a unit, re-pened, deleted, or joined by a new line
// (added at the end).
Units newUnits(Units units) {
    Units added;
    for (std::size_t u = 7; u < units.size(); u += 100) {
        akt::ElementRecord& r = units[u].front();
        switch ((u / 100) % 4) {
            case 0:
                r.a += 0.5;
                r.c += 0.5;
                break;
            case 1:
                r.layerPenCode = r.layerPenCode / 100 * 100 + r.layerPenCode % 100 % 8 + 1;
                break;
            case 2:
                units[u].clear();
                break;
            default:
                added.push_back({akt::lineRecord(kVersion, r.a + 1, r.b + 1, r.a + 3, r.b + 2,
                                                 akt::Attributes{3, 2, 1, 100})});
        }
    }
    units.insert(units.end(), added.begin(), added.end());
    return units;
}

bool writeUnits(const std::string& path, const Units& units) {
    akt::FileHeader header;
    header.version = kVersion;
    std::int64_t count = 0;
    for (const auto& u : units) {
        count += static_cast<std::int64_t>(u.size());
    }
    std::ofstream file(path, std::ios::binary);
    akt::StreamWriter w(file, header, count, kTexts);
    for (const auto& u : units) {
        for (const auto& r : u) {
            w.element(r);
        }
    }
    for (int t = 0; t < kTexts; ++t) {
        w.text(akt::textRecord("Raum " + std::to_string(t), akt::TextPlacement{}));
    }
    for (int l = 0; l < kLayers; ++l) {
        w.layer(akt::LayerRecord{l, "Folie " + std::to_string(l), l % 7 != 0, std::nullopt});
    }
    return w.finish();
}

struct Paths {
    std::string oldFile, newFile, newShuffled, copy, copyShuffled;
};

Units shuffled(Units units) {
    std::shuffle(units.begin(), units.end(), std::mt19937(11));
    return units;
}

// Writes the revisions in a child process: this one must stay small, since a program it starts
// is charged with the peak memory of the process it started from.
bool writeRevisions(const Paths& p) {
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        const Units units = oldUnits();
        const Units edited = newUnits(units);
        const bool ok = writeUnits(p.oldFile, units) && writeUnits(p.copy, units) &&
                        writeUnits(p.copyShuffled, shuffled(units)) &&
                        writeUnits(p.newFile, edited) &&
                        writeUnits(p.newShuffled, shuffled(edited));
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

Paths revisions() {
    const auto dir = std::filesystem::temp_directory_path();
    auto name = [&](const char* what) {
        return (dir / ("planora-compare-" + std::string(what) + "-1m.akt")).string();
    };
    Paths p{name("old"), name("new"), name("new-shuffled"), name("copy"), name("copy-shuffled")};
    for (const std::string& f : {p.oldFile, p.newFile, p.newShuffled, p.copy, p.copyShuffled}) {
        if (!std::filesystem::exists(f)) {
            std::printf("writing the revisions to %s ...\n", dir.c_str());
            if (!writeRevisions(p)) {
                std::fprintf(stderr, "cannot write the revisions\n");
                std::exit(1);
            }
            break;
        }
    }
    return p;
}

double msSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

long rssKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

struct ProcessRun {
    double ms;
    long peakKiB;
    int status;
};

// Starts the program with its arguments, output to /dev/null; -1 when it cannot be started.
pid_t spawn(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::fflush(stdout);
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Runs the program; wall time, peak resident memory and exit status. Started with posix_spawn,
// not fork: a forked copy of this process would count into the child's peak.
ProcessRun runProcess(const std::vector<std::string>& argv) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = spawn(argv);
    if (pid < 0) {
        return {0, 0, -1};
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    return {msSince(start), usage.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// The limit: both drawings loaded at once by two processes (planora-cli info), until both end.
double twoLoadsMs(const std::string& cli, const Paths& p) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t a = spawn({cli, "info", p.oldFile});
    const pid_t b = spawn({cli, "info", p.newShuffled});
    int status = 0;
    if (a > 0) {
        waitpid(a, &status, 0);
    }
    if (b > 0) {
        waitpid(b, &status, 0);
    }
    return msSince(start);
}

struct InProcess {
    double modelMiB;
    double compareMs;
};

// The memory one loaded drawing takes, and the comparison alone (the fastest of the runs).
InProcess inProcess(const Paths& p, int runs) {
    planora::DrawingModel a, b;
    const long before = rssKiB();
    planora::loadDrawing(a, p.oldFile);
    const double modelMiB = (rssKiB() - before) / 1024.0;
    planora::loadDrawing(b, p.newFile);
    std::vector<double> cmp;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        const planora::CompareResult r = planora::compareDrawings(a, b);
        cmp.push_back(msSince(start));
        if (r.changes.empty()) {
            std::fprintf(stderr, "the revisions compare equal\n");
            std::exit(1);
        }
    }
    return {modelMiB, *std::min_element(cmp.begin(), cmp.end())};
}

}  // namespace

int main(int argc, char** argv) {
#ifdef PLANORA_CLI_PATH
    const std::string cli = argc > 1 ? argv[1] : PLANORA_CLI_PATH;
#else
    if (argc < 2) {
        std::fprintf(stderr, "usage: planora_compare_bench PLANORA-CLI\n");
        return 2;
    }
    const std::string cli = argv[1];
#endif
    const Paths p = revisions();
    // Round after round, so that the load on a shared machine falls on every case alike; the
    // fastest of each, since such load only adds.
    constexpr int kRuns = 7;
    const std::vector<std::pair<const char*, std::vector<std::string>>> cases = {
        {"edited, order kept:", {cli, "compare", p.oldFile, p.newFile}},
        {"edited, written in another order:", {cli, "compare", p.oldFile, p.newShuffled}},
        {"identical copy:", {cli, "compare", p.oldFile, p.copy}},
        {"identical, in another order:", {cli, "compare", p.oldFile, p.copyShuffled}},
        {"planora-cli info (one load):", {cli, "info", p.oldFile}},
    };
    std::vector<ProcessRun> best(cases.size(), ProcessRun{1e300, 0, 0});
    double limitMs = 1e300;
    for (int run = 0; run < kRuns; ++run) {
        limitMs = std::min(limitMs, twoLoadsMs(cli, p));
        for (std::size_t c = 0; c < cases.size(); ++c) {
            const ProcessRun r = runProcess(cases[c].second);
            best[c] = r.ms < best[c].ms ? r : best[c];
        }
    }
    const InProcess in = inProcess(p, kRuns);
    std::printf(
        "two revisions of %lld records, 1 %% of the elements different; whole process, "
        "fastest of %d:\n",
        static_cast<long long>(kRecords), kRuns);
    for (std::size_t c = 0; c < cases.size(); ++c) {
        const ProcessRun& r = best[c];
        std::printf(
            "  %-34s %7.1f ms (exit %d), ratio to the limit %.2f; peak %.1f MiB = %.2f x "
            "one loaded drawing, %.2f x planora-cli info\n",
            cases[c].first, r.ms, r.status, r.ms / limitMs, r.peakKiB / 1024.0,
            r.peakKiB / 1024.0 / in.modelMiB, static_cast<double>(r.peakKiB) / best.back().peakKiB);
    }
    std::printf("limit: two loads at once (two planora-cli info processes) %.1f ms\n", limitMs);
    std::printf("compareDrawings alone (edited, order kept): %.1f ms\n", in.compareMs);
    std::printf("memory: one loaded drawing %.1f MiB (the growth of a process by its model)\n",
                in.modelMiB);
    return 0;
}
