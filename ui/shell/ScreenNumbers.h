#pragma once
// The screen numbers that the phone's side panels leave on the side-panel
// container's view and that the tablet's tab buttons carry as tags; the home
// screen acts on them. The first four are also the home screen's tabs.

namespace ScreenNumber {
constexpr int kTing = 100;          // listening list (tab)
constexpr int kZengZhi = 101;       // value-added books (tab, the first shown)
constexpr int kTest = 103;          // practice-test subjects (tab)
constexpr int kBookStore = 104;     // e-book store (tab)
constexpr int kSetting = 105;       // settings (phone)
constexpr int kMyTestList = 106;    // my notebook
constexpr int kMyZengZhi = 107;     // my value-added books
constexpr int kMyBookStore = 108;   // my bookshelf
constexpr int kMyiTing = 109;       // my listening
constexpr int kRecharge = 110;      // recharge price list
constexpr int kProfile = 111;       // the tablet's personal screen
}  // namespace ScreenNumber
