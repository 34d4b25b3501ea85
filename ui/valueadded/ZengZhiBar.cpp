#include "ui/valueadded/ZengZhiBar.h"

#include "core/Utility.h"

namespace ZengZhiBar {

void dress(UINavigationController* nav) {
    if (!nav) return;
    const bool tall = UIDevice::currentDevice().systemVersionValue() >= 7.0;
    nav->navigationBar()->setBackgroundImageforBarMetrics(
        Utility::GetPic(tall ? "bar_navigation_w_128" : "bar_navigation_w_88"), UIBarMetricsDefault);
    nav->navigationBar()->setShadowImage(Utility::GetPic("line_shadow.png"));
}

std::shared_ptr<UIButton> leftButton(const std::string& image, const std::string& title) {
    auto button = NavChrome::imageButton(image, 0.5);
    button->setTitleforState(title, UIControlStateNormal);
    button->setTitleColorforState(UIColor::whiteColor(), UIControlStateNormal);
    button->titleLabel()->setFont(UIFont::systemFontOfSize(15));
    button->setTitleEdgeInsets(UIEdgeInsets{0, 7, 0, 0});
    return button;
}

std::shared_ptr<UIView> titleLabel(const std::string& title) { return Utility::getNavigateLabelFor(title, 2); }

}  // namespace ZengZhiBar
