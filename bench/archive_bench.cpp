// Unpacking speed against the standard tools, in one run:
//   a ZIP of about 100 MB holding many files   vs  unzip -q
//   the RAR fixture large.rar (20 MB unpacked)  vs  bsdtar -xf
// Each is run several times, alternating with the tool; the best times are
// compared. Target: at most 1.2 times the tool's time. (Debian's libarchive
// 3.6.2 reports a CRC error at the end of large.rar, in bsdtar as in ours,
// after writing all its data: both sides still do the same work.) Exits 1 when a target
// is missed, 2 when something could not be run.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/archive/ArchiveUnpacker.h"
#include "tests/support/ZipWriter.h"

extern char** environ;
namespace fs = std::filesystem;

namespace {

constexpr double kTarget = 1.2;

double seconds(const std::function<void()>& work) {
    auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int runTool(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // The tools' messages (bsdtar's about large.rar) would drown the report.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool haveTool(const char* name) {
    return runTool({"sh", "-c", std::string("command -v ") + name + " >/dev/null"}) == 0;
}

// 4000 files of 32 KB in 40 folders: text from a 64-letter alphabet, which
// deflate shrinks to roughly three quarters.
void makeZip(const fs::path& file) {
    std::mt19937 rng(12345);
    const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 \n";
    testsupport::ZipWriter zip(file);
    std::string data(32 * 1024, ' ');
    for (int i = 0; i < 4000; ++i) {
        for (char& c : data) c = alphabet[rng() & 63];
        zip.add("folder" + std::to_string(i % 40) + "/file" + std::to_string(i) + ".txt", data, {.level = 1});
    }
}

struct Outcome {
    double ours = 1e9;
    double tool = 1e9;
};

// Alternates our unpacker and the tool, each into a fresh folder.
Outcome compare(const char* label, int rounds, const fs::path& out, const std::function<UnpackResult()>& ours,
                const std::function<int()>& tool) {
    Outcome o;
    for (int i = 0; i < rounds; ++i) {
        fs::remove_all(out);
        fs::create_directories(out);
        UnpackResult r;
        o.ours = std::min(o.ours, seconds([&] { r = ours(); }));
        if (i == 0)
            std::printf("%s: ours %s (%llu files, %llu bytes)%s%s\n", label, r.ok() ? "ok" : "failed",
                        static_cast<unsigned long long>(r.files), static_cast<unsigned long long>(r.bytes),
                        r.error.empty() ? "" : ": ", r.error.c_str());
        fs::remove_all(out);
        fs::create_directories(out);
        int rc = 0;
        o.tool = std::min(o.tool, seconds([&] { rc = tool(); }));
        if (i == 0) std::printf("%s: tool exit status %d\n", label, rc);
    }
    fs::remove_all(out);
    return o;
}

bool report(const char* label, const Outcome& o) {
    double ratio = o.ours / o.tool;
    bool met = ratio <= kTarget;
    std::printf("%-28s ours %8.3f s   tool %8.3f s   ratio %5.2f   %s (target <= %.1f)\n", label, o.ours, o.tool,
                ratio, met ? "met" : "MISSED", kTarget);
    return met;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    for (const char* tool : {"unzip", "bsdtar"}) {
        if (!haveTool(tool)) {
            std::fprintf(stderr, "archive_bench: %s is missing (scripts/setup installs it)\n", tool);
            return 2;
        }
    }
    const fs::path rar = fs::path(MOCHUAN_FIXTURES) / "archives" / "large.rar";
    if (!fs::exists(rar)) {
        std::fprintf(stderr, "archive_bench: %s is missing\n", rar.c_str());
        return 2;
    }
    const fs::path work = fs::temp_directory_path() / ("mochuan-archive-bench-" + std::to_string(getpid()));
    fs::create_directories(work);
    const fs::path zip = work / "many.zip";
    const fs::path out = work / "out";

    double made = seconds([&] { makeZip(zip); });
    std::printf("made %s: %.1f MB in %.1f s\n", zip.filename().c_str(), fs::file_size(zip) / 1e6, made);

    UnpackLimits limits;  // the defaults are generous enough for both
    Outcome z = compare(
        "zip", rounds, out, [&] { return ArchiveUnpacker::unpackZip(zip, out, limits); },
        [&] { return runTool({"unzip", "-q", "-o", zip.string(), "-d", out.string()}); });
    Outcome r = compare(
        "rar", rounds * 3, out, [&] { return ArchiveUnpacker::unpackRar(rar, out, limits); },
        [&] { return runTool({"bsdtar", "-xf", rar.string(), "-C", out.string()}); });
    fs::remove_all(work);

    bool ok = report("100 MB ZIP vs unzip -q", z);
    ok = report("large.rar vs bsdtar -xf", r) && ok;
    return ok ? 0 : 1;
}
