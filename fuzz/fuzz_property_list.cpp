// Property lists as the state files are read (XML or binary, libplist): a
// text either gives nothing or a value whose XML form reads back as the same
// value.

#include <cmath>

#include "fuzz/FuzzSupport.h"
#include "platform/kit/PropertyList.h"

namespace {

// Equal as property lists keep them: reals compared by value except NaN,
// which libplist writes as "nan" and reads back as NaN; a null (a data or date
// node read) is written as the empty string.
bool same(const nlohmann::json& a, const nlohmann::json& b) {
    if (a.is_null()) return b == "";
    if (a.is_number_float() && b.is_number_float()) {
        const double x = a.get<double>(), y = b.get<double>();
        return (std::isnan(x) && std::isnan(y)) || x == y;
    }
    if (a.type() != b.type() || a.size() != b.size()) return false;
    if (a.is_object()) {
        for (auto it = a.begin(); it != a.end(); ++it) {
            auto other = b.find(it.key());
            if (other == b.end() || !same(it.value(), *other)) return false;
        }
        return true;
    }
    if (a.is_array()) {
        for (size_t i = 0; i < a.size(); ++i)
            if (!same(a[i], b[i])) return false;
        return true;
    }
    return a == b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text = fuzzsupport::text(data, size);
    auto value = PropertyList::parse(text);
    if (!value) return 0;
    const std::string xml = PropertyList::toXml(*value);
    if (xml.empty()) __builtin_trap();  // a parsed value holds no NUL, so it has an XML form
    auto again = PropertyList::parse(xml);
    if (!again || !same(*value, *again)) __builtin_trap();
    return 0;
}
