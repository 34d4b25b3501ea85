#pragma once
// The bar of the value-added entry screen and its picker, on both devices:
// the phone's pushed-screen background ("bar_navigation_w_128" from system 7,
// else "bar_navigation_w_88") over "line_shadow.png", a left button of half
// the image's size with a white title (system 15, left title inset 7) and
// the right button "确定" on "btn_two_characters" (system 15).

#include <memory>
#include <string>

#include "platform/kit/UIKit.h"
#include "ui/shell/NavChrome.h"

namespace ZengZhiBar {

void dress(UINavigationController* nav);
std::shared_ptr<UIButton> leftButton(const std::string& image, const std::string& title);
// The title label, style 2.
std::shared_ptr<UIView> titleLabel(const std::string& title);

// Title label (style 2), the left button and "确定", wired to the actions.
template <class T>
void setItems(T* screen, const std::string& title, const std::string& leftImage, const std::string& leftTitle,
              void (T::*onLeft)(), void (T::*onRight)()) {
    UINavigationItem* item = screen->navigationItem();
    item->setTitleView(titleLabel(title));
    item->setLeftBarButtonItem(NavChrome::barItem(leftButton(leftImage, leftTitle), screen, onLeft));
    item->setRightBarButtonItem(NavChrome::barItem(NavChrome::twoCharacterButton("确定", 15), screen, onRight));
}

}  // namespace ZengZhiBar
