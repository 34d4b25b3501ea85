/*
 * Fills practice questions: each text keeps only the images that carry an address and scales wide
 * ones to 290 points, and a question reads its title, options, answer position and its id as
 * received.
 */
#include "model/TestInfo.h"

#include "model/ReplyValue.h"

void TestItemInfo::parse(const nlohmann::json& d) {
    text = ReplyValue::text(d, "text");
    images.clear();
    imageWidths.clear();
    imageHeights.clear();
    for (const auto& e : ReplyValue::array(d, "images")) {
        // An image without an address cannot be shown: it is left out, so
        // the three lists stay equally long.
        auto address = ReplyValue::text(e, "image");
        if (!address) continue;
        int32_t w = ReplyValue::integer(e, "width");
        int32_t h = ReplyValue::integer(e, "height");
        // Width 640, height 480 gives 480 / (640 / 290) = 217.5, kept as 217, and width 290;
        // widths 291 to 320 stay unscaled.
        if (w > 320) {
            h = static_cast<int32_t>(static_cast<float>(h) / (static_cast<float>(w) / 290.0f));
            w = 290;
        }
        images.push_back(*address);
        imageWidths.push_back(w);
        imageHeights.push_back(h);
    }
}

void TestInfo::parse(const nlohmann::json& d) {
    // A new title each time, so a parse never changes a title object read before; a missing
    // "title" gives an item with no text and no images.
    title = std::make_shared<TestItemInfo>();
    title->parse(ReplyValue::received(d, "title"));
    explain = ReplyValue::text(d, "explain");
    result = ReplyValue::integer(d, "result");
    type = ReplyValue::integer(d, "type");
    answers = ReplyValue::list<TestItemInfo>(d, "answer");
    qID = ReplyValue::received(d, "id");
}
