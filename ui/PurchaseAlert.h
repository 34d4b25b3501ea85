#pragma once
// The question before something is bought with account points, asked the
// same way by every screen that sells: no title, "购买需要扣除N点，是否继续？",
// "取消" (cancel) and "购买" (index 1), tagged and answered by the screen.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/kit/UIAlertView.h"

inline void askToBuyWithPoints(UIAlertViewDelegate* delegate, int points, int tag) {
    auto alert = std::make_shared<UIAlertView>(std::nullopt, "购买需要扣除" + std::to_string(points) + "点，是否继续？",
                                               delegate, std::string("取消"), std::vector<std::string>{"购买"});
    alert->setTag(tag);
    alert->show();
}
