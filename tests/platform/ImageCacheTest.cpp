#include <sys/stat.h>
// The image download-and-cache component against a loopback server.

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>

#include <gtest/gtest.h>

#include <functional>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#endif
#include <stb/stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#include "platform/clients/ImageCache.h"
#include "platform/kit/RunLoop.h"
#include "platform/kit/UIKit.h"
#include "tests/support/TestHttpServer.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

void appendBytes(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<size_t>(size));
}

std::string picture(int w, int h, bool jpeg) {
    std::vector<unsigned char> px(static_cast<size_t>(w) * h * 3, 200);
    std::string out;
    if (jpeg) stbi_write_jpg_to_func(appendBytes, &out, w, h, 3, px.data(), 90);
    else stbi_write_png_to_func(appendBytes, &out, w, h, 3, px.data(), w * 3);
    return out;
}

// Serves pictures; "/slow/..." answers only once released.
class PictureServer {
public:
    PictureServer() {
        auto& s = m_http.server();
        s.Get(R"(/img/(\d+)x(\d+)\.(png|jpg))", [this](const httplib::Request& req, httplib::Response& res) {
            count(req.path);
            int w = std::stoi(req.matches[1]), h = std::stoi(req.matches[2]);
            bool jpeg = req.matches[3] == "jpg";
            res.set_content(picture(w, h, jpeg), jpeg ? "image/jpeg" : "image/png");
        });
        s.Get("/slow/late.png", [this](const httplib::Request& req, httplib::Response& res) {
            count(req.path);
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_cv.wait_for(lock, std::chrono::seconds(20), [this] { return m_released; });
            }
            res.set_content(picture(7, 7, false), "image/png");
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_slowServed;
            m_cv.notify_all();
        });
        s.Get("/bad.png", [this](const httplib::Request& req, httplib::Response& res) {
            count(req.path);
            res.set_content("not a picture", "image/png");
        });
        s.Get("/huge.png", [this](const httplib::Request& req, httplib::Response& res) {
            count(req.path);
            // A valid PNG header claiming 100000 x 100000 pixels.
            std::string png = picture(1, 1, false);
            png[16] = 0, png[17] = 1, png[18] = static_cast<char>(0x86), png[19] = static_cast<char>(0xa0);
            png[20] = 0, png[21] = 1, png[22] = static_cast<char>(0x86), png[23] = static_cast<char>(0xa0);
            res.set_content(png, "image/png");
        });
        m_http.start();
    }
    ~PictureServer() { release(); }

    std::string url(const std::string& path) const { return m_http.url(path); }
    int requests(const std::string& path) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_counts[path];
    }
    void release() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_released = true;
        m_cv.notify_all();
    }
    bool waitSlowServed(int n) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::seconds(20), [&] { return m_slowServed >= n; });
    }

private:
    void count(const std::string& path) {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_counts[path];
        m_cv.notify_all();
    }
    testsupport::TestHttpServer m_http;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::map<std::string, int> m_counts;
    bool m_released = false;
    int m_slowServed = 0;
};

class ImageCacheTest : public testsupport::DocumentsTest {
protected:
    bool settle() {
        return RunLoop::main().runUntil([] { return ImageCache::fetchesInFlight() == 0; }, 20);
    }
    // Turns the loop a few times so that any late report would have arrived.
    void drain() {
        for (int i = 0; i < 20; ++i) RunLoop::main().runOnce(0.01);
    }
    PictureServer server;
};

CGSize sizeOf(const std::shared_ptr<UIImageView>& v) {
    return v->image() ? v->image()->size() : CGSize{0, 0};
}

}  // namespace

TEST_F(ImageCacheTest, FetchesCachesAndSets) {
    auto cover = std::make_shared<UIImageView>(CGRectMake(0, 0, 60, 80));
    cover->setImage(UIImage::imageWithColor(UIColor::redColor()));  // what a reused cell showed
    const std::string a = server.url("/img/3x2.png");
    setImageWithURL(*cover, a);
    EXPECT_EQ(cover->image(), nullptr);  // no placeholder: cleared at once
    EXPECT_EQ(cover->imageAddress(), a);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return cover->image() != nullptr; }, 20));
    EXPECT_EQ(sizeOf(cover), (CGSize{3, 2}));

    // The cache file is named by a hash inside the cache folder.
    fs::path file = ImageCache::cacheFileFor(a);
    EXPECT_EQ(file.parent_path(), ImageCache::cacheFolder());
    EXPECT_EQ(file.filename().string().size(), 64u);
    EXPECT_TRUE(fs::is_regular_file(file));
    // The hash is the address's SHA-256 (printf %s ADDRESS | sha256sum): files
    // cached by an earlier run are found again.
    EXPECT_EQ(ImageCache::cacheFileFor("http://127.0.0.1/x.png").filename(),
              "677bd5ecbe4c576748cc374ee5af6c8a0c5c5f556ad1f3d44db858de5cd3cb90");

    // From memory at once; from the folder once the decoding thread has
    // read it (the main loop never reads a picture file): without asking
    // the server again either way.
    auto second = std::make_shared<UIImageView>();
    setImageWithURL(*second, a);
    EXPECT_EQ(sizeOf(second), (CGSize{3, 2}));
    ImageCache::clearMemory();
    auto third = std::make_shared<UIImageView>();
    setImageWithURL(*third, a);
    EXPECT_EQ(third->image(), nullptr);
    EXPECT_EQ(ImageCache::fetchesInFlight(), 1u);
    ASSERT_TRUE(settle());
    EXPECT_EQ(sizeOf(third), (CGSize{3, 2}));
    EXPECT_EQ(server.requests("/img/3x2.png"), 1);
    EXPECT_EQ(ImageCache::fetchesStarted(), 0u);  // none since clearMemory

    // JPEG too; two views waiting for one address share one fetch.
    const std::string j = server.url("/img/5x4.jpg");
    auto left = std::make_shared<UIImageView>(), right = std::make_shared<UIImageView>();
    setImageWithURL(*left, j);
    setImageWithURL(*right, j);
    EXPECT_EQ(ImageCache::fetchesInFlight(), 1u);
    ASSERT_TRUE(settle());
    EXPECT_EQ(sizeOf(left), (CGSize{5, 4}));
    EXPECT_EQ(sizeOf(right), (CGSize{5, 4}));
    EXPECT_EQ(server.requests("/img/5x4.jpg"), 1);
}

TEST_F(ImageCacheTest, NothingForFailuresAndOtherSchemes) {
    auto view = std::make_shared<UIImageView>();
    const char* paths[] = {"/missing.png", "/bad.png", "/huge.png"};
    for (const char* p : paths) {
        setImageWithURL(*view, server.url(p));
        ASSERT_TRUE(settle()) << p;
        drain();
        EXPECT_EQ(view->image(), nullptr) << p;
        EXPECT_FALSE(fs::exists(ImageCache::cacheFileFor(server.url(p)))) << p;
    }
    // A failure is not remembered: the next call asks again.
    setImageWithURL(*view, server.url("/bad.png"));
    ASSERT_TRUE(settle());
    EXPECT_EQ(server.requests("/bad.png"), 2);

    size_t started = ImageCache::fetchesStarted();
    for (std::optional<std::string> address : {std::optional<std::string>(), std::optional<std::string>(""),
                                               std::optional<std::string>("file:///etc/passwd"),
                                               std::optional<std::string>("ftp://127.0.0.1/a.png"),
                                               std::optional<std::string>("/img/3x2.png"),
                                               std::optional<std::string>("javascript:alert(1)")}) {
        view->setImage(UIImage::imageWithColor(UIColor::redColor()));
        setImageWithURL(*view, address);
        EXPECT_EQ(view->image(), nullptr);
    }
    EXPECT_EQ(ImageCache::fetchesStarted(), started);
    EXPECT_EQ(ImageCache::fetchesInFlight(), 0u);

    // Without a cache folder nothing is fetched.
    ImageCache::setCacheFolder({});
    setImageWithURL(*view, server.url("/img/2x2.png"));
    EXPECT_EQ(ImageCache::fetchesStarted(), started);
}

// A FIFO or a link in place of a cache file is neither waited on nor
// followed: the picture is fetched again. A cache folder that is a link or a
// FIFO is refused with its reason, and nothing is cached nor fetched.
TEST_F(ImageCacheTest, FifosAndLinksInTheCacheAreRefused) {
    const std::string a = server.url("/img/3x2.png");
    fs::create_directories(ImageCache::cacheFolder());
    ASSERT_EQ(::mkfifo(ImageCache::cacheFileFor(a).c_str(), 0600), 0);
    testsupport::TempDir elsewhere;
    testsupport::writeFile(elsewhere.path() / "picture", "not this address's picture");
    const std::string j = server.url("/img/5x4.jpg");
    fs::create_symlink(elsewhere.path() / "picture", ImageCache::cacheFileFor(j));
    for (const std::string& address : {a, j}) {
        auto view = std::make_shared<UIImageView>();
        setImageWithURL(*view, address);
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return view->image() != nullptr; }, 20)) << address;
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(ImageCache::cacheFileFor(address))));
    }
    EXPECT_EQ(server.requests("/img/3x2.png"), 1);
    EXPECT_EQ(server.requests("/img/5x4.jpg"), 1);
    EXPECT_TRUE(fs::exists(elsewhere.path() / "picture"));

    const fs::path folder = ImageCache::cacheFolder();
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> plant;
        const char* said;
    };
    const Case cases[] = {
        {"a link", [&](const fs::path& f) { fs::create_directory_symlink(elsewhere.path(), f); }, "is a link"},
        {"a FIFO", [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }, "is a FIFO"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path planted = folder.parent_path() / (std::string("planted-") + c.what[2]);
        c.plant(planted);
        std::string error;
        EXPECT_FALSE(ImageCache::setCacheFolder(planted, &error));
        EXPECT_NE(error.find(c.said), std::string::npos) << error;
        auto view = std::make_shared<UIImageView>();
        ImageCache::clearMemory();
        setImageWithURL(*view, server.url("/img/2x2.png"));
        EXPECT_EQ(ImageCache::fetchesStarted(), 0u);
    }
    EXPECT_EQ(fs::directory_iterator(elsewhere.path())->path().filename(), "picture");
    EXPECT_TRUE(ImageCache::setCacheFolder(folder));
}

TEST_F(ImageCacheTest, NewerAddressCancelsTheOlderFetch) {
    auto view = std::make_shared<UIImageView>();
    const std::string late = server.url("/slow/late.png");
    setImageWithURL(*view, late);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return server.requests("/slow/late.png") == 1; }, 20));

    const std::string now = server.url("/img/4x4.png");
    setImageWithURL(*view, now);
    EXPECT_EQ(ImageCache::fetchesInFlight(), 1u);  // the older one is gone
    ASSERT_TRUE(settle());
    EXPECT_EQ(sizeOf(view), (CGSize{4, 4}));

    // The late picture is served after all, but never reaches the view.
    server.release();
    ASSERT_TRUE(server.waitSlowServed(1));
    drain();
    EXPECT_EQ(sizeOf(view), (CGSize{4, 4}));
    EXPECT_EQ(view->imageAddress(), now);
    EXPECT_FALSE(fs::exists(ImageCache::cacheFileFor(late)));
}

TEST_F(ImageCacheTest, DestroyedViewCancelsItsFetch) {
    const std::string late = server.url("/slow/late.png");
    auto keeper = std::make_shared<UIImageView>();
    auto gone = std::make_shared<UIImageView>();
    auto alone = std::make_shared<UIImageView>();
    setImageWithURL(*alone, late);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return server.requests("/slow/late.png") == 1; }, 20));
    alone.reset();
    EXPECT_EQ(ImageCache::fetchesInFlight(), 0u);  // its only waiter went: cancelled at once

    // A fetch shared with a view that lives on goes on for that view.
    setImageWithURL(*keeper, late);
    setImageWithURL(*gone, late);
    gone.reset();
    EXPECT_EQ(ImageCache::fetchesInFlight(), 1u);
    server.release();
    ASSERT_TRUE(settle());
    EXPECT_EQ(sizeOf(keeper), (CGSize{7, 7}));
    ASSERT_TRUE(server.waitSlowServed(2));
    drain();
    EXPECT_EQ(server.requests("/slow/late.png"), 2);
}

// Pictures stay decoded for the next view that shows them, the most recently
// shown first, up to a count and a budget of pixel bytes; beyond them the
// oldest go, and are read from their files again.
TEST_F(ImageCacheTest, MemoryKeepsTheMostRecentPicturesWithinItsBounds) {
    ImageCache::clearMemory();
    fs::create_directories(ImageCache::cacheFolder());
    auto address = [](int i) { return "http://127.0.0.1:9/cover/" + std::to_string(i) + ".png"; };
    std::map<std::pair<int, int>, std::string> pictures;  // each size made once
    auto place = [&](const std::string& a, int w, int h) {
        auto& bytes = pictures[{w, h}];
        if (bytes.empty()) bytes = picture(w, h, false);
        testsupport::writeFile(ImageCache::cacheFileFor(a), bytes);
    };
    constexpr int kPictures = 130;  // more than the memory keeps
    const size_t started = ImageCache::fetchesStarted();
    for (int i = 0; i < kPictures; ++i) place(address(i), 2, 2);

    // What a view shows for the address: from memory at once, from its file
    // once decoded.
    auto again = [this](const std::string& a) {
        auto view = std::make_shared<UIImageView>();
        setImageWithURL(*view, a);
        EXPECT_TRUE(settle());
        return view->image();
    };
    std::vector<std::shared_ptr<UIImage>> shown;
    for (int i = 0; i < kPictures; ++i) {
        shown.push_back(again(address(i)));
        ASSERT_NE(shown.back(), nullptr) << i;
    }
    EXPECT_EQ(again(address(kPictures - 1)), shown.back());  // kept
    EXPECT_EQ(again(address(kPictures - 100)), shown[kPictures - 100]);
    const auto first = again(address(0));  // gone from memory: read again
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, shown.front());
    EXPECT_EQ(ImageCache::fetchesStarted(), started);

    // By bytes: four pictures of 9 MB each overflow the 32 MB budget, and
    // the oldest of them goes.
    std::vector<std::shared_ptr<UIImage>> large;
    for (int i = 0; i < 4; ++i) {
        place(address(1000 + i), 1500, 1500);
        large.push_back(again(address(1000 + i)));
        ASSERT_NE(large.back(), nullptr);
    }
    EXPECT_NE(again(address(1000)), large[0]);
    EXPECT_EQ(again(address(1003)), large[3]);

    // A picture larger than the whole budget is never kept.
    place(address(2000), 2900, 2900);  // 33.6 MB of pixels
    const auto huge = again(address(2000));
    ASSERT_NE(huge, nullptr);
    EXPECT_NE(again(address(2000)), huge);
    EXPECT_EQ(again(address(1003)), large[3]);
}
