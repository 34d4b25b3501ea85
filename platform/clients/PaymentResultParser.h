#pragma once
// The payment application's result, read from the query of the URL it hands
// back (percent escapes already replaced by the caller). Two shapes are read:
//
//   a JSON object:  {"memo":{"ResultStatus":"9000","memo":"...","result":"..."},"requestType":"safepay"}
//                   (the status may also stand at the top level)
//   pairs:          resultStatus={9000};memo={...};result={...}   or   resultStatus=9000&memo=...
//
// Status 9000 means paid. A text in neither shape, or without a whole decimal
// status, gives nothing.

#include <optional>
#include <string>

struct PaymentResult {
    int statusCode = 0;
    std::string statusMessage;  // the "memo" text, when given
    std::string resultString;   // the "result" text, when given

    bool isPaid() const { return statusCode == kPaid; }
    static constexpr int kPaid = 9000;
};

namespace PaymentResultParser {
std::optional<PaymentResult> parse(const std::string& query);
}
