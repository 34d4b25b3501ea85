// Unpacking speed, whole process against whole process: unpack_tool (our
// ArchiveUnpacker in a small program: ZIP with minizip, RAR with libarchive,
// writing through SafeFolderWriter) against the standard tools, each timed
// from its spawn to its exit while unpacking into a fresh folder:
//
//   a ZIP of about 100 MB of mixed content made here (deflated text,
//   incompressible deflated data, stored entries, thousands of small files in
//   nested folders)                     vs  unzip -q -o   and  bsdtar -xf
//   the RAR fixture compressed.rar     vs  bsdtar -xf
//
// compressed.rar is the largest fixture that libarchive unpacks without error
// (52 KB unpacked; large.rar fails its CRC check, so the sides would stop at
// different points): its figure is dominated by starting the process and
// opening the archive, which is what can be measured for RAR here. Its
// symbolic-link entry is made by bsdtar and left out by ours (the unpacker
// never makes links). In the warm-up round every side is checked to write
// the same folders and regular files, of the same sizes (each tool checks the
// entries' CRCs itself).
//
// The programs take turns (the order rotates every round) after one untimed
// warm-up round; the output folder is emptied and the disk synced before every
// run, outside the timing. Compared: the median of 7 runs per program for the
// ZIP, of 7 x 25 runs for the RAR. Goal: at most 1.05 times the faster tool.
// One RESULT line per measure (bench/BenchReport.h); exits 1 when a goal is
// missed, 2 when something could not be run or the outputs differ.
//
//   archive_bench [ROUNDS]   (default 7)

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench/BenchReport.h"
#include "tests/support/ZipWriter.h"

extern char** environ;
namespace fs = std::filesystem;

#ifndef MOCHUAN_UNPACK_TOOL
#define MOCHUAN_UNPACK_TOOL "unpack_tool"
#endif

namespace {

constexpr double kMaxRatio = 1.05;
constexpr int kRarRunsPerRound = 25;

std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs a program from spawn to exit, its output to `log`; the wall time in
// seconds, or a negative value when it could not be run or failed.
double timedRun(const std::vector<std::string>& args, const fs::path& log) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? s : -1;
}

bool haveTool(const char* name) {
    return timedRun({"sh", "-c", std::string("command -v ") + name}, "/dev/null") >= 0;
}

// ------------------------------------------------------------ the ZIP

// Words for text that deflates like prose (to about a third).
std::string textOf(std::mt19937& rng, size_t size) {
    static const char* words[] = {"the",     "of",     "and",   "learning", "listening", "practice", "chapter",
                                  "answer",  "question", "book", "student",  "teacher",   "lesson",   "grammar",
                                  "reading", "writing", "exam",  "score",    "unit",      "word",     "sentence",
                                  "page",    "notes",   "review", "school",  "class",     "test",     "english"};
    std::string s;
    s.reserve(size + 16);
    while (s.size() < size) {
        s += words[rng() % (sizeof words / sizeof *words)];
        s += (rng() % 12 == 0) ? ".\n" : " ";
    }
    s.resize(size);
    return s;
}

std::string randomOf(std::mt19937& rng, size_t size) {
    std::string s(size, '\0');
    for (size_t i = 0; i + 4 <= size; i += 4) {
        const uint32_t v = rng();
        std::memcpy(&s[i], &v, 4);
    }
    return s;
}

// About 100 MB as a file, 160 MB unpacked, 6500-odd entries, listed folder
// by folder as archivers walk a tree:
//   text/       1600 deflated text files of 40 KB in 32 folders     (64 MB)
//   media/      32 deflated files of 2 MB of random bytes            (64 MB)
//   stored/     8 stored files of 2 MB, half text, half random       (16 MB)
//   small/      4800 deflated files of 0.5 to 4 KB in 40 x 6 folders (11 MB)
//   empty/...   20 folder entries
void makeZip(const fs::path& file) {
    std::mt19937 rng(12345);
    testsupport::ZipWriter zip(file);
    for (int i = 0; i < 1600; ++i)
        zip.add("text/part" + std::to_string(i / 50) + "/chapter" + std::to_string(i) + ".txt",
                textOf(rng, 40 * 1024));
    for (int i = 0; i < 32; ++i) zip.add("media/clip" + std::to_string(i) + ".mp3", randomOf(rng, 2 << 20));
    for (int i = 0; i < 8; ++i)
        zip.add("stored/file" + std::to_string(i) + ".bin",
                i % 2 ? randomOf(rng, 2 << 20) : textOf(rng, 2 << 20), {.store = true});
    for (int i = 0; i < 4800; ++i) {
        const size_t size = 512 + rng() % 3585;
        zip.add("small/d" + std::to_string(i / 120) + "/e" + std::to_string(i % 120 / 20) + "/note" +
                    std::to_string(i) + ".txt",
                textOf(rng, size));
    }
    for (int i = 0; i < 20; ++i) zip.add("empty/folder" + std::to_string(i) + "/", "");
    zip.close();
}

// ------------------------------------------------------------ checking

// Every regular file (with its size) and folder below `root`, sorted;
// links and other kinds are left out.
std::vector<std::string> listing(const fs::path& root, size_t& files, uintmax_t& bytes) {
    std::vector<std::string> out;
    files = 0;
    bytes = 0;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const auto status = it->symlink_status();
        const std::string rel = fs::relative(it->path(), root).string();
        if (fs::is_regular_file(status)) {
            const auto size = it->file_size();
            out.push_back(rel + " " + std::to_string(size));
            ++files;
            bytes += size;
        } else if (fs::is_directory(status)) {
            out.push_back(rel + "/");
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

// ------------------------------------------------------------ the runs

struct Program {
    std::string name;  // as shown in the report
    std::vector<std::string> args;
    std::vector<double> times;
};

// Runs each program `perRound` times per round, in turns whose order rotates,
// into a fresh `out`; round 0 is a warm-up whose outputs are compared.
bool race(const char* what, std::vector<Program>& programs, int rounds, int perRound, const fs::path& out,
          const fs::path& log) {
    const size_t n = programs.size();
    std::vector<std::string> reference;  // what the first program of the warm-up round wrote
    for (int round = 0; round <= rounds; ++round) {
        for (int rep = 0; rep < perRound; ++rep) {
            for (size_t k = 0; k < n; ++k) {
                Program& p = programs[(k + round + rep) % n];
                std::error_code ec;
                fs::remove_all(out, ec);
                fs::create_directories(out);
                ::sync();
                const double s = timedRun(p.args, log);
                if (s < 0) {
                    std::fprintf(stderr, "archive_bench: %s failed on %s:\n%s\n", p.name.c_str(), what,
                                 readAll(log).c_str());
                    return false;
                }
                if (round > 0) p.times.push_back(s);
                if (round == 0 && rep == 0) {
                    size_t files = 0;
                    uintmax_t bytes = 0;
                    auto list = listing(out, files, bytes);
                    std::printf("%s: %s wrote %zu files, %ju bytes\n", what, p.name.c_str(), files, bytes);
                    if (k == 0) {
                        reference = std::move(list);
                    } else if (list != reference) {
                        std::fprintf(stderr, "archive_bench: %s unpacked %s differently from %s\n", p.name.c_str(),
                                     what, programs[0].name.c_str());
                        return false;
                    }
                }
            }
        }
    }
    std::error_code ec;
    fs::remove_all(out, ec);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    for (const char* tool : {"unzip", "bsdtar", MOCHUAN_UNPACK_TOOL}) {
        if (!haveTool(tool)) {
            std::fprintf(stderr, "archive_bench: %s is missing (scripts/setup installs the tools)\n", tool);
            return 2;
        }
    }
    const fs::path rar = fs::path(MOCHUAN_FIXTURES) / "archives" / "compressed.rar";
    if (!fs::exists(rar)) {
        std::fprintf(stderr, "archive_bench: %s is missing\n", rar.c_str());
        return 2;
    }
    const fs::path work = fs::temp_directory_path() / ("mochuan-archive-bench-" + std::to_string(getpid()));
    fs::create_directories(work);
    const fs::path zip = work / "mixed.zip";
    const fs::path out = work / "out";
    const fs::path log = work / "log.txt";

    const auto madeStart = std::chrono::steady_clock::now();
    makeZip(zip);
    std::printf("made %s: %.1f MB in %.1f s\n", zip.filename().c_str(), fs::file_size(zip) / 1e6,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - madeStart).count());

    const std::string tool = MOCHUAN_UNPACK_TOOL;
    std::vector<Program> zipRace = {
        {"unpack_tool", {tool, zip.string(), out.string()}, {}},
        {"unzip -q", {"unzip", "-q", "-o", zip.string(), "-d", out.string()}, {}},
        {"bsdtar -xf", {"bsdtar", "-xf", zip.string(), "-C", out.string()}, {}},
    };
    std::vector<Program> rarRace = {
        {"unpack_tool", {tool, rar.string(), out.string()}, {}},
        {"bsdtar -xf", {"bsdtar", "-xf", rar.string(), "-C", out.string()}, {}},
    };
    const bool ran = race("mixed.zip", zipRace, rounds, 1, out, log) &&
                     race("compressed.rar", rarRace, rounds, kRarRunsPerRound, out, log);
    std::error_code ec;
    fs::remove_all(work, ec);
    if (!ran) return 2;

    std::printf("medians of %d runs (ZIP) and %d runs (RAR), load average %s", rounds, rounds * kRarRunsPerRound,
                readAll("/proc/loadavg").c_str());
    for (const auto& p : zipRace) std::printf("  mixed.zip       %-12s %8.3f s\n", p.name.c_str(), bench::median(p.times));
    for (const auto& p : rarRace)
        std::printf("  compressed.rar  %-12s %8.2f ms\n", p.name.c_str(), bench::median(p.times) * 1000);

    // At most 1.05 times the faster tool: at most 1.05 times each of them.
    const double ours = bench::median(zipRace[0].times);
    bool ok = bench::reportRatio("ZIP 100 MB mixed, unpack_tool vs unzip -q", ours, bench::median(zipRace[1].times), "s",
                                 kMaxRatio, 3);
    ok = bench::reportRatio("ZIP 100 MB mixed, unpack_tool vs bsdtar -xf", ours, bench::median(zipRace[2].times), "s",
                            kMaxRatio, 3) &&
         ok;
    ok = bench::reportRatio("RAR compressed.rar, unpack_tool vs bsdtar -xf", bench::median(rarRace[0].times) * 1000,
                            bench::median(rarRace[1].times) * 1000, "ms", kMaxRatio, 2) &&
         ok;
    return ok ? 0 : 1;
}
