#include "platform/archive/SharedDownload.h"

#include <algorithm>
#include <map>
#include <vector>

#include "platform/http/HttpClient.h"

namespace fs = std::filesystem;

// One transfer and everyone on it. Owned by its downloads (the registry only
// finds it), it owns the transfer: when the last download leaves, the job
// goes and the transfer is cancelled with it.
struct SharedDownload::Job : std::enable_shared_from_this<Job> {
    fs::path key;
    fs::path destination;
    DownloadPlacement::OtherFiles others = DownloadPlacement::OtherFiles::CopiedIn;
    std::shared_ptr<HttpTransfer> transfer;
    std::vector<SharedDownload*> holders;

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
        if (transfer) transfer->cancel();
    }

    // Calls `report` for each download still on the job, those that leave
    // during a report included: they are not reported to afterwards.
    template <typename Report>
    void toEach(const Report& report) {
        auto self = shared_from_this();  // the last download may leave in a report
        const std::vector<SharedDownload*> now = holders;
        for (SharedDownload* download : now) {
            if (std::find(holders.begin(), holders.end(), download) == holders.end()) continue;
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

    void finished() {
        auto self = shared_from_this();
        unregister();
        const DownloadPlacement placed = DownloadPlacement::place(
            destination.parent_path(), destination,
            [this] { toEach([](SharedDownload& d) { if (d.onUnpacking) d.onUnpacking(d); }); }, others);
        toEachLast([&placed](SharedDownload& d) {
            if (d.onFinished) d.onFinished(d, placed);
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
                                                         DownloadPlacement::OtherFiles others) {
    return std::shared_ptr<SharedDownload>(new SharedDownload(std::move(url), std::move(destination), others));
}

SharedDownload::SharedDownload(std::string url, fs::path destination, DownloadPlacement::OtherFiles others)
    : m_url(std::move(url)), m_destination(std::move(destination)), m_others(others) {}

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
            return;
        }
    }
    auto job = std::make_shared<Job>();
    job->key = key;
    job->destination = m_destination;
    job->others = m_others;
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
