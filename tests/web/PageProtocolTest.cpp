// The frames between the program and its page process: what one side writes
// the other reads back, and a payload cut short or claiming more than it
// holds reads as failed, never past its end.

#include <cstring>

#include <gtest/gtest.h>

#include "platform/web/host/PageProtocol.h"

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

}  // namespace
