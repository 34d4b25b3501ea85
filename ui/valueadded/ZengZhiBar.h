#pragma once
// The bar items of the value-added entry screen and its picker, on both
// devices: the title label (style 2), a left button as the phone's back
// button on its own image and title, and "确定" on "btn_two_characters"
// (system 15). Their bar is NavChrome's Bar::PhonePushed.

#include <memory>
#include <string>

#include "platform/kit/UIKit.h"
#include "ui/shell/NavChrome.h"

namespace ZengZhiBar {

// The title label, style 2.
std::shared_ptr<UIView> titleLabel(const std::string& title);

// Title label (style 2), the left button and "确定", wired to the actions.
template <class T>
void setItems(T* screen, const std::string& title, const std::string& leftImage, const std::string& leftTitle,
              void (T::*onLeft)(), void (T::*onRight)()) {
    UINavigationItem* item = screen->navigationItem();
    item->setTitleView(titleLabel(title));
    item->setLeftBarButtonItem(NavChrome::barItem(NavChrome::titledButton(leftImage, leftTitle), screen, onLeft));
    item->setRightBarButtonItem(NavChrome::barItem(NavChrome::twoCharacterButton("确定", 15), screen, onRight));
}

}  // namespace ZengZhiBar
