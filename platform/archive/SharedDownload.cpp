#include "platform/archive/SharedDownload.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <list>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/archive/DownloadName.h"
#include "platform/http/HttpClient.h"
#include "platform/kit/InFlightCount.h"
#include "platform/kit/RunLoop.h"

namespace fs = std::filesystem;

namespace {

// A placement counts from its start until its result has been handled on
// the main loop, or dropped with the loop's tasks.
InFlightCount g_placements;

std::mutex g_hookMutex;
std::function<void()> g_hook;  // guarded by g_hookMutex

// The placing threads, one per placement under way. A thread that has ended
// is joined when the next one starts; at exit every placement is cancelled
// and its thread joined (the main loop, made first, outlives them).
class Placers {
public:
    static Placers& shared() {
        RunLoop::main();
        static Placers placers;
        return placers;
    }

    ~Placers() {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (Worker& w : m_workers) w.cancel->store(true);
        for (Worker& w : m_workers)
            if (w.thread.joinable()) w.thread.join();
    }

    void start(std::shared_ptr<std::atomic<bool>> cancel, std::function<void()> work) {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto it = m_workers.begin(); it != m_workers.end();) {
            if (!it->done->load()) {
                ++it;
                continue;
            }
            it->thread.join();
            it = m_workers.erase(it);
        }
        auto done = std::make_shared<std::atomic<bool>>(false);
        m_workers.push_back({std::thread([work = std::move(work), done] {
                                 // Below the main thread: the window comes first
                                 // when the processors are busy.
                                 ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
                                 work();
                                 done->store(true);
                             }),
                             std::move(cancel), done});
    }

private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> cancel;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::mutex m_mutex;
    std::list<Worker> m_workers;
};

}  // namespace

// One transfer and everyone on it. Owned by its downloads (the registry only
// finds it), it owns the transfer: when the last download leaves, the job
// goes, the transfer is cancelled with it and an unpacking under way stops.
struct SharedDownload::Job : std::enable_shared_from_this<Job> {
    fs::path key;
    fs::path destination;
    DownloadPlacement::OtherFiles others = DownloadPlacement::OtherFiles::CopiedIn;
    UnpackLimits limits;
    std::shared_ptr<HttpTransfer> transfer;
    std::vector<SharedDownload*> holders;
    bool placing = false;
    bool unpacking = false;
    std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);

    ~Job() { cancel->store(true); }

    static std::map<fs::path, std::weak_ptr<Job>>& registry() {
        static std::map<fs::path, std::weak_ptr<Job>> jobs;
        return jobs;
    }

    void unregister() {
        auto& jobs = registry();
        if (auto it = jobs.find(key); it != jobs.end() && it->second.lock().get() == this) jobs.erase(it);
    }

    void leave(SharedDownload* download) {
        holders.erase(std::remove(holders.begin(), holders.end(), download), holders.end());
        if (!holders.empty()) return;
        unregister();
        cancel->store(true);
        if (transfer) transfer->cancel();
    }

    bool holds(SharedDownload* download) const {
        return std::find(holders.begin(), holders.end(), download) != holders.end();
    }

    // Calls `report` for each download still on the job, those that leave
    // during a report included: they are not reported to afterwards.
    template <typename Report>
    void toEach(const Report& report) {
        auto self = shared_from_this();  // the last download may leave in a report
        const std::vector<SharedDownload*> now = holders;
        for (SharedDownload* download : now) {
            if (!holds(download)) continue;
            auto keep = download->weak_from_this().lock();
            report(*download);
        }
    }

    // The last report: each download leaves the job before it hears it.
    template <typename Report>
    void toEachLast(const Report& report) {
        while (!holders.empty()) {
            SharedDownload* download = holders.front();
            holders.erase(holders.begin());
            auto keep = download->weak_from_this().lock();
            auto job = std::move(download->m_job);
            report(*download);
        }
    }

    // The transfer is over: the file is placed on a thread of its own. The
    // job stays registered meanwhile, so that a download of the same file
    // joins the placement instead of fetching the file again.
    void finished() {
        auto self = shared_from_this();
        placing = true;
        const auto name = DownloadName::fromAddress(destination.string());
        unpacking = name && name->kind() != DownloadName::Kind::Other;
        if (unpacking) toEach([](SharedDownload& d) { if (d.onUnpacking) d.onUnpacking(d); });
        if (holders.empty()) return;  // everyone left on hearing it

        std::function<void()> hook;
        {
            std::lock_guard<std::mutex> lock(g_hookMutex);
            hook = g_hook;
        }
        auto count = g_placements.hold();
        std::weak_ptr<Job> weak = self;
        UnpackLimits bounded = limits;
        bounded.cancelled = nullptr;  // set on the thread, from `stop`
        Placers::shared().start(cancel, [weak, count, hook, bounded, stop = cancel, destination = destination,
                                         others = others]() mutable {
            if (hook) hook();
            bounded.cancelled = stop.get();
            DownloadPlacement placed;
            if (!stop->load()) placed = DownloadPlacement::place(destination.parent_path(), destination, {}, others, bounded);
            RunLoop::main().post([weak = std::move(weak), count = std::move(count), placed = std::move(placed)] {
                if (auto job = weak.lock()) job->placed(placed);
            });
        });
    }

    void placed(const DownloadPlacement& result) {
        auto self = shared_from_this();
        unregister();
        placing = false;
        toEachLast([&result](SharedDownload& d) {
            if (d.onFinished) d.onFinished(d, result);
        });
    }

    void failed(const std::string& error) {
        auto self = shared_from_this();
        unregister();
        toEachLast([&error](SharedDownload& d) {
            d.m_error = error;
            if (d.onFailed) d.onFailed(d);
        });
    }
};

std::shared_ptr<SharedDownload> SharedDownload::download(std::string url, fs::path destination,
                                                         DownloadPlacement::OtherFiles others, UnpackLimits limits) {
    return std::shared_ptr<SharedDownload>(
        new SharedDownload(std::move(url), std::move(destination), others, limits));
}

int SharedDownload::placementsInFlight() { return g_placements.count(); }

void SharedDownload::setPlacementHook(std::function<void()> hook) {
    std::lock_guard<std::mutex> lock(g_hookMutex);
    g_hook = std::move(hook);
}

SharedDownload::SharedDownload(std::string url, fs::path destination, DownloadPlacement::OtherFiles others,
                               UnpackLimits limits)
    : m_url(std::move(url)), m_destination(std::move(destination)), m_others(others), m_limits(limits) {
    m_limits.cancelled = nullptr;
}

SharedDownload::~SharedDownload() { cancel(); }

void SharedDownload::start() {
    if (m_started) return;
    m_started = true;
    const fs::path key = fs::absolute(m_destination).lexically_normal();
    auto& jobs = Job::registry();
    if (auto it = jobs.find(key); it != jobs.end()) {
        if (auto job = it->second.lock()) {
            m_job = std::move(job);
            m_job->holders.push_back(this);
            if (m_job->unpacking) {
                // Joined while the file is unpacked: told so on the loop,
                // unless it left or the placement ended first.
                std::weak_ptr<Job> weakJob = m_job;
                RunLoop::main().post([weakJob, weakSelf = weak_from_this()] {
                    auto job = weakJob.lock();
                    auto self = weakSelf.lock();
                    if (job && self && job->placing && job->holds(self.get()) && self->onUnpacking)
                        self->onUnpacking(*self);
                });
            }
            return;
        }
    }
    auto job = std::make_shared<Job>();
    job->key = key;
    job->destination = m_destination;
    job->others = m_others;
    job->limits = m_limits;
    job->holders.push_back(this);
    job->transfer = HttpTransfer::download(m_url, m_destination);
    Job* raw = job.get();
    // The job owns the transfer, so none of these outlives it.
    job->transfer->onProgress = [raw](HttpTransfer&, int64_t received, int64_t total) {
        raw->toEach([&](SharedDownload& d) { if (d.onProgress) d.onProgress(d, received, total); });
    };
    job->transfer->onFinished = [raw](HttpTransfer&) { raw->finished(); };
    job->transfer->onFailed = [raw](HttpTransfer& t) { raw->failed(t.errorDescription()); };
    jobs[key] = job;
    m_job = job;
    job->transfer->start();
}

void SharedDownload::cancel() {
    m_started = true;
    if (!m_job) return;
    auto job = std::move(m_job);
    job->leave(this);
}
