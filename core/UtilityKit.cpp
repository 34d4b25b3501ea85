// Utility's operations that use the view kit.

#include <cmath>

#include "core/Utility.h"
#include "platform/kit/TextMeasure.h"
#include "platform/kit/UIApplication.h"
#include "platform/kit/UIImage.h"
#include "platform/kit/UILabel.h"

// Looks up the bundle image by name through UIImage::imageNamed and returns its result unchanged.
std::shared_ptr<UIImage> Utility::GetPic(const std::string& name) {
    return UIImage::imageNamed(name);
}

bool Utility::is4InchRetina() {
    // The height is truncated to an integer before comparing, so 548.9 still counts as 548.
    const int h = static_cast<int>(UIScreen::mainScreen().applicationFrame().size.height);
    const bool statusShown = !UIApplication::sharedApplication().isStatusBarHidden();
    // A 568-point screen shows a 548-point frame when the 20-point status bar is visible, and 568
    // points when it is hidden.
    return statusShown ? h == 548 : h == 568;
}

std::shared_ptr<UILabel> Utility::getNavigateLabelFor(const std::optional<std::string>& title, int style) {
    UIFont font;
    UIColor color;
    // Styles 0 and 2 are bold Helvetica, 1 and 3 are the system font, all at 20 points, and any
    // other style is plain Helvetica at 18.
    switch (style) {
        case 0:
            font = UIFont::fontWithNamesize("Helvetica-Bold", 20);
            color = UIColor::whiteColor();
            break;
        case 1:
            font = UIFont::systemFontOfSize(20);
            color = UIColor::fromRGB255(66, 66, 66);
            break;
        case 2:
            font = UIFont::fontWithNamesize("Helvetica-Bold", 20);
            color = UIColor::fromRGB255(73, 73, 73);
            break;
        case 3:
            font = UIFont::systemFontOfSize(20);
            color = UIColor::whiteColor();
            break;
        default:
            font = UIFont::fontWithNamesize("Helvetica", 18);
            color = UIColor::fromRGB255(57, 57, 57);
            break;
    }
    // Measured on one line, so the label is exactly as large as the text.
    const CGSize s = sizeWithFont(title, font);
    // Centred in a 320 x 44 bar: a 100 x 24 title lands at (110, 10).
    auto label = std::make_shared<UILabel>(CGRectMake((320 - s.width) / 2, (44 - s.height) / 2, s.width, s.height));
    label->setBackgroundColor(UIColor::clearColor());
    label->setText(title);
    label->setTextColor(color);
    label->setFont(font);
    return label;
}

// Builds the 1 x 1 image through UIImage::imageWithColor.
std::shared_ptr<UIImage> Utility::createImageWithColor(const UIColor& color) {
    return UIImage::imageWithColor(color, CGSize{1, 1});
}
