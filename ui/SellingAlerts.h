#pragma once
// The questions the selling screens ask the same way: before something is
// bought with account points, and before a signed-out person goes on. Both
// have no title and "取消" as cancel; the screen tags and answers them.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/kit/UIAlertView.h"

// "购买需要扣除N点，是否继续？" with "取消" and "购买" (index 1).
inline void askToBuyWithPoints(UIAlertViewDelegate* delegate, int points, int tag) {
    auto alert = std::make_shared<UIAlertView>(std::nullopt, "购买需要扣除" + std::to_string(points) + "点，是否继续？",
                                               delegate, std::string("取消"), std::vector<std::string>{"购买"});
    alert->setTag(tag);
    alert->show();
}

// "要先登录哦~" with "取消" and "登录" (index 1).
inline void askToLogInFirst(UIAlertViewDelegate* delegate, int tag) {
    auto alert = std::make_shared<UIAlertView>(std::nullopt, std::string("要先登录哦~"), delegate, std::string("取消"),
                                               std::vector<std::string>{"登录"});
    alert->setTag(tag);
    alert->show();
}
