/*
 * Dresses navigation bars and builds bar buttons for every screen. dressBar picks the background
 * and shadow from the bar family, the device and the system version (taller bars from 7.0). The
 * button makers all start from imageButton, which sizes a custom button to its image; the titled,
 * two-character and back buttons add titles on top. Device and version are read again on each
 * call.
 */
#include "ui/shell/NavChrome.h"

#include "core/Utility.h"

namespace NavChrome {

namespace {

bool pad() { return UIDevice::currentDevice().isPad(); }
bool tallBars() { return UIDevice::currentDevice().systemVersionValue() >= 7.0; }

}  // namespace

void dressBar(UINavigationController* nav, Bar bar) {
    if (!nav) return;
    const bool tall = tallBars();
    const char* background = nullptr;
    // The clear shadow stays for Home and for the tablet's Pushed bars.
    const char* shadow = "bkclear.png";
    if (bar == Bar::Home) {
        background = pad() ? (tall ? "nav_64_mochuan" : "nav_44_mochuan")
                           : (tall ? "bar_navigation_128" : "bar_navigation_88");
    } else if (pad() && bar != Bar::PhonePushed) {
        background = tall ? "nav64_iPad" : "nav44_iPad";
    } else {
        background = tall ? "bar_navigation_w_128" : "bar_navigation_w_88";
        // Only the phone-style pushed bars get the shadow line.
        shadow = "line_shadow.png";
    }
    nav->navigationBar()->setBackgroundImageforBarMetrics(Utility::GetPic(background), UIBarMetricsDefault);
    // Replaces the chosen shadow for PushedList on the tablet only.
    if (bar == Bar::PushedList && pad())
        nav->navigationBar()->setShadowImage(Utility::createImageWithColor(UIColor::fromRGB255(230, 230, 230)));
    else
        nav->navigationBar()->setShadowImage(Utility::GetPic(shadow));
}

std::shared_ptr<UIButton> imageButton(const std::string& image, double scale) {
    auto picture = Utility::GetPic(image);
    // A missing image gives a 0 × 0 button rather than a failure.
    const CGSize size = picture ? picture->size() : CGSizeMake(0, 0);
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    // A scale of 0.5 halves the image: a 120 × 60 image gives a 60 × 30 button.
    button->setFrame(CGRectMake(0, 0, size.width * scale, size.height * scale));
    for (unsigned state : {UIControlStateNormal, UIControlStateHighlighted, UIControlStateSelected})
        button->setBackgroundImageforState(picture, state);
    return button;
}

std::shared_ptr<UIButton> twoCharacterButton(const std::string& title, double fontSize) {
    auto button = imageButton("btn_two_characters", 1);
    button->setTitleforState(title, UIControlStateNormal);
    button->titleLabel()->setFont(UIFont::systemFontOfSize(fontSize));
    return button;
}

std::shared_ptr<UIButton> titledButton(const std::string& image, const std::string& title) {
    auto button = imageButton(image, 0.5);
    button->setTitleforState(title, UIControlStateNormal);
    button->setTitleColorforState(UIColor::whiteColor(), UIControlStateNormal);
    button->titleLabel()->setFont(UIFont::systemFontOfSize(15));
    button->setTitleEdgeInsets(UIEdgeInsets{0, 7, 0, 0});
    return button;
}

std::shared_ptr<UIButton> backButton() {
    // The tablet's back button is the image alone, with no title.
    if (pad()) return imageButton("bt_nav_mochuan_back_pad", 1);
    return titledButton("btn_back", "返回");
}

}  // namespace NavChrome
