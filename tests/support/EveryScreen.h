#pragma once
// The 20 screens a user opens from the home screen and its panels, each made
// as the screen that opens it makes it (shared by the release test and the
// memory benchmark).

#include <functional>
#include <memory>
#include <string>
#include <vector>

class UIViewController;

namespace testsupport {

struct NamedScreen {
    std::string name;
    std::function<std::shared_ptr<UIViewController>()> make;
};

// `noticeAddress`: the page the web page screen shows.
std::vector<NamedScreen> everyScreen(const std::string& noticeAddress);

}  // namespace testsupport
