// Every screen's navigation bar as drawn, on both devices and both system
// versions: its title and its buttons are readable against what lies under
// them (a contrast of at least 4.5 : 1, measured on the drawn pixels), the
// title keeps clear of the buttons, and the screen's content starts below
// the bar.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "platform/kit/UIKit.h"
#include "platform/render/Canvas.h"
#include "platform/render/Text.h"
#include "core/Utility.h"
#include "tests/support/ScreenHarness.h"
#include "ui/ScreenRegistry.h"
#include "ui/shell/NavChrome.h"

namespace {

constexpr double kScale = 2;
constexpr double kMinimumContrast = 4.5;

double linear(uint8_t c) {
    const double s = c / 255.0;
    return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
}
double luminance(render::Pixel p) { return 0.2126 * linear(p.r) + 0.7152 * linear(p.g) + 0.0722 * linear(p.b); }
double contrast(render::Pixel a, render::Pixel b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
bool differs(render::Pixel a, render::Pixel b) {
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 24;
}

// The contrast an element of the bar reaches: the pixels its drawing changed
// (drawn with it, then without it), each against the pixel beneath it; the
// value reached by the strongest tenth of them (the cores of the strokes,
// not their softened edges). 0 when it changed nothing.
double drawnContrast(UINavigationBar* bar, UIView* element, const std::function<void()>& remove,
                     const std::function<void()>& restore) {
    render::FrameOptions options;
    options.scale = kScale;
    options.overlays = false;
    options.background = UIColor::clearColor();
    const auto with = render::renderView(bar, options);
    remove();
    const auto without = render::renderView(bar, options);
    restore();
    const CGRect f = element->convertRecttoView(element->bounds(), bar);
    std::vector<double> values;
    for (int y = std::max(0, int(f.origin.y * kScale)); y < std::min(with->height(), int((f.origin.y + f.size.height) * kScale)); ++y)
        for (int x = std::max(0, int(f.origin.x * kScale)); x < std::min(with->width(), int((f.origin.x + f.size.width) * kScale)); ++x) {
            const render::Pixel a = with->pixel(x, y), b = without->pixel(x, y);
            if (differs(a, b)) values.push_back(contrast(a, b));
        }
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() * 9 / 10];
}

// The screens of the nibs the registry knows, made for the device as the
// application makes them (a "_iPad" nib on the tablet, its sibling on the
// phone, a shared nib on both).
std::vector<std::string> nibsFor(UIUserInterfaceIdiom idiom) {
    std::vector<std::string> out;
    for (const auto& [name, factory] : Nib::controllers()) {
        const bool padNib = name.size() > 5 && name.compare(name.size() - 5, 5, "_iPad") == 0;
        const bool phoneNib = !padNib && Nib::controllers().count(name + "_iPad") > 0;
        if ((padNib && idiom != UIUserInterfaceIdiomPad) || (phoneNib && idiom != UIUserInterfaceIdiomPhone)) continue;
        out.push_back(name);
    }
    return out;
}

class Bars : public testsupport::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        registerScreens();
        // Frames measured as the window and the screenshots draw them.
        render::usePangoTextMeasurement(true);
    }
    void TearDown() override {
        render::usePangoTextMeasurement(false);
        ScreenTest::TearDown();
    }

    // Checks the bar of the screen on top.
    void checkBar(const std::string& where, bool content = true) {
        UINavigationController* nav = navigation();
        ASSERT_TRUE(nav) << where;
        UINavigationBar* bar = nav->navigationBar();
        if (bar->isHidden()) return;
        UINavigationItem* item = nav->topViewController()->navigationItem();
        std::vector<UIView*> buttons;
        for (auto* barItem : {item->leftBarButtonItem().get(), item->rightBarButtonItem().get()})
            if (barItem && barItem->customView() && !barItem->customView()->isHidden())
                buttons.push_back(barItem->customView().get());

        if (auto* title = dynamic_cast<UILabel*>(item->titleView().get()); title && !title->text().empty()) {
            const double c = drawnContrast(bar, title, [&] { title->setHidden(true); }, [&] { title->setHidden(false); });
            EXPECT_GE(c, kMinimumContrast) << where << ": title \"" << title->text() << "\"";
            const CGRect t = title->frame();
            for (UIView* b : buttons)
                EXPECT_FALSE(CGRectIntersectsRect(t, b->frame()))
                    << where << ": title \"" << title->text() << "\" runs under a bar button";
            EXPECT_GE(t.origin.x, 0) << where;
            EXPECT_LE(t.origin.x + t.size.width, bar->bounds().size.width) << where;
        }
        for (UIView* view : buttons) {
            auto* button = dynamic_cast<UIButton*>(view);
            if (!button) continue;
            const auto title = button->titleForState(UIControlStateNormal);
            double c = 0;
            std::string what;
            if (title && !title->empty()) {
                what = "button \"" + *title + "\"";
                c = drawnContrast(bar, button, [&] { button->setTitleforState(std::string(), UIControlStateNormal); },
                                  [&] { button->setTitleforState(title, UIControlStateNormal); });
            } else {
                what = "picture button";
                c = drawnContrast(bar, button, [&] { button->setHidden(true); }, [&] { button->setHidden(false); });
            }
            EXPECT_GE(c, kMinimumContrast) << where << ": " << what;
        }

        // Nothing of the screen lies under the bar: its view starts below
        // it, or its scroll view is inset by it.
        if (!content) return;
        UIView* content = nav->topViewController()->view().get();
        const double barBottom = bar->frame().origin.y + bar->frame().size.height;
        if (content->frame().origin.y + 0.5 < barBottom) {
            auto* scroll = dynamic_cast<UIScrollView*>(content);
            if (!scroll && !content->subviews().empty()) scroll = dynamic_cast<UIScrollView*>(content->subviews().front().get());
            EXPECT_TRUE(scroll && scroll->contentInset().top + content->frame().origin.y + 0.5 >= barBottom)
                << where << ": the screen starts under the bar";
        }
    }

    // Every screen the registry makes for the device, pushed and checked.
    void checkEveryScreen(UIUserInterfaceIdiom idiom, int system) {
        useDevice(idiom, system);
        for (const std::string& nib : nibsFor(idiom)) {
            std::ostringstream where;
            where << nib << " (" << (idiom == UIUserInterfaceIdiomPad ? "tablet" : "phone") << ", system " << system
                  << ")";
            SCOPED_TRACE(where.str());
            pushScreen(Nib::controllers().at(nib)());
            checkBar(where.str());
            waitForTransfers();
        }
    }
};

// One suite per device, so that each runs in a process of its own.
using PhoneBars = Bars;
using TabletBars = Bars;
TEST_F(PhoneBars, System6) { checkEveryScreen(UIUserInterfaceIdiomPhone, 6); }
TEST_F(PhoneBars, System7) { checkEveryScreen(UIUserInterfaceIdiomPhone, 7); }
TEST_F(TabletBars, System6) { checkEveryScreen(UIUserInterfaceIdiomPad, 6); }
TEST_F(TabletBars, System7) { checkEveryScreen(UIUserInterfaceIdiomPad, 7); }

TEST_F(Bars, ALongTitleEndsBetweenTheButtons) {
    for (UIUserInterfaceIdiom idiom : {UIUserInterfaceIdiomPhone, UIUserInterfaceIdiomPad}) {
        useDevice(idiom, 7);
        auto screen = std::make_shared<UIViewController>();
        auto nav = pushScreen(screen);
        screen->navigationItem()->setTitleView(
            Utility::getNavigateLabelFor(std::string("初中语文同步练习：课文朗读与讲义资料包（第一单元至第六单元全套）"), 2));
        screen->navigationItem()->setLeftBarButtonItem(std::make_shared<UIBarButtonItem>(NavChrome::backButton()));
        settle();
        UINavigationBar* bar = nav->navigationBar();
        bar->layoutIfNeeded();
        const CGRect title = screen->navigationItem()->titleView()->frame();
        const CGRect back = screen->navigationItem()->leftBarButtonItem()->customView()->frame();
        EXPECT_GE(title.origin.x, back.origin.x + back.size.width);
        EXPECT_LE(title.origin.x + title.size.width, bar->bounds().size.width);
        checkBar(idiom == UIUserInterfaceIdiomPad ? "long title, tablet" : "long title, phone", false);
    }
}

}  // namespace
