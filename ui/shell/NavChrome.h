#pragma once
// The navigation-bar dressing every screen shares: bar backgrounds per device
// and system version, custom buttons showing one image in all states, and the
// back button "返回". A missing image gives an empty (0 x 0) picture and button,
// never a crash.

#include <memory>
#include <string>

#include "platform/kit/UIKit.h"

namespace NavChrome {

// The bar background of a screen family: the home screen's own images, or
// those of the screens pushed above it ("bar_navigation_w_88/128" on the
// phone, "nav44_iPad"/"nav64_iPad" on the tablet), taller from system 7 on.
// PushedList: as Pushed, but on the tablet the bar's shadow is a 1 x 1 line
// of grey (230, 230, 230) (the list screens pushed from the personal screen
// and the value-added road). PhonePushed: the phone's Pushed images on both
// devices (the practice test, the value-added entry and its picker).
enum class Bar { Home, Pushed, PushedList, PhonePushed };
void dressBar(UINavigationController* nav, Bar bar);

// A custom button as large as `scale` times the image, showing it as the
// background for the normal, highlighted and selected states.
std::shared_ptr<UIButton> imageButton(const std::string& image, double scale);

// The back button: on the phone half the size of "btn_back" with the title
// "返回" in white, system font 15, left title inset 7; on the tablet the
// whole "bt_nav_mochuan_back_pad".
std::shared_ptr<UIButton> backButton();
// A left bar button as the phone's back button, on another image and title.
std::shared_ptr<UIButton> titledButton(const std::string& image, const std::string& title);

// The right bar button of two characters: as large as "btn_two_characters",
// showing it in all states, with the title in the system font of that size.
std::shared_ptr<UIButton> twoCharacterButton(const std::string& title, double fontSize);

// `button` wired to the action, as a bar item.
template <class T, class Action>
std::shared_ptr<UIBarButtonItem> barItem(std::shared_ptr<UIButton> button, T* target, Action action) {
    button->addTargetactionforControlEvents(target, action, UIControlEventTouchUpInside);
    return std::make_shared<UIBarButtonItem>(std::move(button));
}

// Puts the back button, wired to the action, on the screen's left.
template <class T, class Action>
void setBackButton(UIViewController* screen, T* target, Action action) {
    screen->navigationItem()->setLeftBarButtonItem(barItem(backButton(), target, action));
}

}  // namespace NavChrome
