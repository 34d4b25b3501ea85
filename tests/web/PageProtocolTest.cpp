// The frames between the program and its page process: what one side writes
// the other reads back, and a payload cut short or claiming more than it
// holds reads as failed, never past its end.

#include <cstring>

#include <gtest/gtest.h>

#include "platform/web/host/PageMessageReader.h"
#include "platform/web/host/PageProtocol.h"
#include "platform/web/host/PageReferences.h"

namespace {

using web::PageMessage;
using web::PageReader;
using web::PageWriter;

std::string payloadOf(const std::string& frame) {
    return frame.substr(web::kFrameHeaderBytes);
}

TEST(PageProtocol, WhatIsWrittenReadsBack) {
    const std::string frame =
        PageWriter(PageMessage::Resource).text("http://a/b.png").u32(1).text(std::string("\0\1\2", 3)).f64(2.5).frame();
    uint32_t type = 0;
    uint64_t length = 0;
    std::memcpy(&type, frame.data(), 4);
    std::memcpy(&length, frame.data() + 4, 8);
    EXPECT_EQ(type, uint32_t(PageMessage::Resource));
    EXPECT_EQ(length, frame.size() - web::kFrameHeaderBytes);

    const std::string payload = payloadOf(frame);
    PageReader r(payload);
    EXPECT_EQ(r.text(), "http://a/b.png");
    EXPECT_EQ(r.u32(), 1u);
    EXPECT_EQ(r.text(), std::string("\0\1\2", 3));
    EXPECT_EQ(r.f64(), 2.5);
    EXPECT_TRUE(r.ok());
}

TEST(PageProtocol, PayloadsCutShortOrClaimingMoreFail) {
    const std::string whole = payloadOf(PageWriter(PageMessage::Resource).text("abcdef").u32(7).frame());
    // Every cut of a valid payload.
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        const std::string part = whole.substr(0, cut);
        PageReader r(part);
        const std::string t = r.text();
        const uint32_t n = r.u32();
        EXPECT_FALSE(r.ok());
        EXPECT_EQ(n, 0u);
        EXPECT_TRUE(t.empty() || t == "abcdef");
    }
    // A text claiming more bytes than follow, up to the largest length.
    for (uint64_t claimed : {uint64_t(7), uint64_t(1) << 32, ~uint64_t(0), ~uint64_t(0) - 7}) {
        SCOPED_TRACE(claimed);
        const std::string payload = payloadOf(PageWriter(PageMessage::Resource).u64(claimed).u32(0x41414141).frame());
        PageReader r(payload);
        EXPECT_TRUE(r.bytes().empty());
        EXPECT_FALSE(r.ok());
        EXPECT_EQ(r.u32(), 0u);  // nothing more is read once failed
    }
}

// The addresses the program fetches for a page: those its text or its
// style sheets refer to, resolved as the page process resolves them.
TEST(PageReferences, OnlyWhatThePageOrItsSheetsReferToIsFetched) {
    web::PageReferences refs;
    refs.addPage("<link rel=stylesheet href=\"css/s.css\"><IMG SRC = 'a.png?x=1&amp;y=2'>"
                 "<p style=\"background:url(&quot;b.png&quot;)\"></p><style>div { background: url( c.png ) }</style>"
                 "<table background=/t.png><a href='#top'>t</a><img src=\"HTTP://Other.example/o.png#f\">",
                 "http://h.example/dir/page.html");
    refs.addSheet("@import 'more.css'; p { list-style-image: url(\"../l.png\") }", "http://h.example/dir/css/s.css");
    struct Case {
        const char* address;
        bool referred;
    };
    const Case cases[] = {
        {"http://h.example/dir/css/s.css", true},
        {"http://h.example/dir/a.png?x=1&y=2", true},
        {"http://h.example/dir/b.png", true},
        {"http://h.example/dir/c.png", true},
        {"http://h.example/t.png", true},
        {"http://Other.example/o.png", true},  // (the host as written)
        {"http://h.example/dir/css/more.css", true},
        {"http://h.example/dir/l.png", true},
        {"http://h.example/dir/page.html", true},  // (the page itself, by its fragment link)
        {"http://h.example/dir/secret", false},
        {"http://127.0.0.1:8080/a.png", false},
        {"http://h.example/a.png", false},
        {"http://h.example/dir/more.css", false},
    };
    for (const Case& c : cases) EXPECT_EQ(refs.contains(c.address), c.referred) << c.address;

    // A <base> moves what relative addresses resolve to.
    web::PageReferences based;
    based.addPage("<base href='http://cdn.example/img/'><img src=x.png>", "http://h.example/p.html");
    EXPECT_TRUE(based.contains("http://cdn.example/img/x.png"));
}

// The reader takes frames split anywhere and refuses the first that breaks
// a rule, and nothing after it.
TEST(PageMessageReader, FramesSplitAnywhereReadAsWholeAndARuleBrokenStopsIt) {
    web::PageLimits limits;
    web::PageMessageReader reader(limits);
    reader.sent(PageWriter(PageMessage::Load).text("http://h.example/p.html").text("<img src=a.png>").frame());
    const std::string good = PageWriter(PageMessage::Want).u32(1).text("http://h.example/a.png").frame() +
                             PageWriter(PageMessage::Laid).u64(1).f64(320).f64(40).u32(1).u64(0).u32(0).frame();
    std::vector<web::PageReport> reports;
    for (char c : good) ASSERT_TRUE(reader.read(std::string_view(&c, 1), reports));
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].addresses, std::vector<std::string>{"http://h.example/a.png"});
    ASSERT_TRUE(reports[1].laid);
    EXPECT_EQ(reports[1].laid->size, CGSizeMake(320, 40));

    reports.clear();
    const std::string bad = PageWriter(PageMessage::Laid).u64(0).f64(320).f64(40).u32(1).u64(0).u32(0).frame() +
                            PageWriter(PageMessage::Laid).u64(2).f64(320).f64(40).u32(1).u64(0).u32(0).frame();
    EXPECT_FALSE(reader.read(bad, reports));
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(reader.why(), "a layout older than the last");
    EXPECT_FALSE(reader.read(good, reports));
    EXPECT_TRUE(reports.empty());
}

}  // namespace
