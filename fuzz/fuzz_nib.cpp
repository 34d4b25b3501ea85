// Nib files as the kit loads them for a controller: a damaged or hostile nib
// fails with std::runtime_error and never otherwise.

#include <unistd.h>

#include <fstream>
#include <stdexcept>

#include "fuzz/FuzzSupport.h"
#include "platform/kit/Nib.h"
#include "platform/kit/UIKit.h"

namespace {

// A controller declaring outlets of several classes and actions of both forms.
class Owner : public UIViewController {
public:
    std::shared_ptr<UIView> view1;
    std::shared_ptr<UILabel> label;
    std::shared_ptr<UIButton> button;
    std::shared_ptr<UITableView> table;
    std::shared_ptr<UITextField> field;
    std::shared_ptr<UIScrollView> scroll;

    void declareNibConnections(NibConnections& c) override {
        c.outlet("view1", view1, NibDevice::Pad);
        c.outlet("label", label, NibDevice::Pad);
        c.outlet("button", button, NibDevice::Pad);
        c.outlet("table", table, NibDevice::Pad);
        c.outlet("field", field, NibDevice::Pad);
        c.outlet("scroll", scroll, NibDevice::Pad);
        c.action("OnTap", this, &Owner::OnTap);
        c.action("OnSender", this, &Owner::OnSender);
    }
    void OnTap() {}
    void OnSender(UIButton*) {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::filesystem::path file = fuzzsupport::documents().parent_path() / "Fuzz.json";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    auto owner = std::make_shared<Owner>();
    try {
        auto root = Nib::loadFile(file, owner.get());
        (void)Nib::imageNames(file);
    } catch (const std::runtime_error&) {
    }
    return 0;
}
