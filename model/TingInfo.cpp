/*
 * Fills listening records: parse reads a list entry, parseDetail adds the detail reply's captions,
 * audio and questions, and TingResultInfo holds a past result.
 */
#include "model/TingInfo.h"

#include "model/ReplyValue.h"

void TingInfo::parse(const nlohmann::json& d) {
    title = ReplyValue::text(d, "title");
    audio = ReplyValue::text(d, "audio");
    subtitle = ReplyValue::text(d, "subtitle");
    ID = ReplyValue::integer(d, "id");
    point = ReplyValue::integer(d, "point");
    down = ReplyValue::integer(d, "down");
}

void TingInfo::parseDetail(const nlohmann::json& d) {
    // The detail overwrites subtitle and audio, clearing them when absent, and leaves ID, title,
    // point and down as the list set them.
    subtitle = ReplyValue::text(d, "captions");
    audio = ReplyValue::text(d, "audio");
    testInfos = ReplyValue::list<TestInfo>(d, "question");
}

void TingResultInfo::parse(const nlohmann::json& d) {
    title = ReplyValue::text(d, "title");
    listenid = ReplyValue::text(d, "listenid");
    count = ReplyValue::integer(d, "count");
    rightnum = ReplyValue::integer(d, "rightnum");
}
