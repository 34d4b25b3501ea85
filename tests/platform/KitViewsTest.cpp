// The view kit's values, views and simple controls.

#include <gtest/gtest.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#endif
#include <stb/stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#include "platform/kit/NSURL.h"
#include "platform/kit/RunLoop.h"
#include "platform/kit/UIKit.h"
#include "platform/kit/Utf8.h"

namespace {

class KitViews : public ::testing::Test {
protected:
    // Each test starts from an empty main run loop on a manual clock, so time moves only when a
    // test calls advance and no timers or deferred work leak in from an earlier test.
    void SetUp() override {
        RunLoop::main().reset();
        RunLoop::main().useManualClock();
    }
    // The clock is cleared after the reset, so tests outside this fixture get the default clock
    // back.
    void TearDown() override {
        RunLoop::main().reset();
        RunLoop::main().setClock(nullptr);
    }
};

// At size 20 an ASCII character is 10 wide, any other code point 20, and a line is 24 high. For
// example, "abcdefgh" with a limit of 35 fits three characters (30) per line, giving lines of 3, 3
// and 2 characters: 30 wide and 3 × 24 = 72 high.
TEST_F(KitViews, TextMetricIsDeterministic) {
    const UIFont f = UIFont::systemFontOfSize(20);
    // A maxWidth of 0 selects the unconstrained measure; an absent text measures like an empty
    // one, as zero by zero.
    struct Case {
        std::optional<std::string> text;
        double maxWidth;
        CGSize expected;
    } cases[] = {
        {std::nullopt, 0, {0, 0}},
        {"", 0, {0, 0}},
        {"abc", 0, {30, 24}},                // ASCII: half the size each
        {"中文", 0, {40, 24}},               // other code points: the size
        {"a中", 0, {30, 24}},
        {"ab cd", 0, {50, 24}},              // blanks count
        {"ab cd", 30, {20, 48}},             // wraps at the blank, trailing blank dropped
        {"中文中文", 50, {40, 48}},          // CJK breaks anywhere
        {"abcdefgh", 35, {30, 72}},          // a word wider than the limit breaks by characters
        {"ab\ncd", 0, {20, 48}},             // newline
    };
    for (const auto& c : cases) {
        // The constrained call is given a height of 0, which the cases treat as no height limit.
        CGSize s = c.maxWidth > 0 ? sizeWithFontconstrainedToSizelineBreakMode(c.text, f, {c.maxWidth, 0})
                                  : sizeWithFont(c.text, f);
        // The streamed text names the failing case; an absent text shows as "(absent)".
        EXPECT_DOUBLE_EQ(s.width, c.expected.width) << c.text.value_or("(absent)");
        EXPECT_DOUBLE_EQ(s.height, c.expected.height) << c.text.value_or("(absent)");
    }
    // A height limit keeps whole lines only.
    CGSize cut = sizeWithFontconstrainedToSizelineBreakMode("中文中文中文", f, {40, 50});
    EXPECT_DOUBLE_EQ(cut.height, 48);
    // Bold and named fonts measure like the system font.
    EXPECT_EQ(sizeWithFont("abc", UIFont::fontWithNamesize("Helvetica-Bold", 20)), (CGSize{30, 24}));
    EXPECT_TRUE(UIFont::fontWithNamesize("Helvetica-Bold", 20).isBold());
}

TEST_F(KitViews, PluggableMeasurer) {
    // The replacement measurer returns fixed numbers whatever the text, so any sizeWithFont result
    // of 7 by 9 can only come from it.
    struct Fixed : TextMeasurer {
        CGSize measure(const std::string&, const UIFont&, CGFloat, int) const override { return {7, 9}; }
        double lineHeight(const UIFont&) const override { return 9; }
    };
    TextMeasure::setMeasurer(std::make_shared<Fixed>());
    EXPECT_EQ(sizeWithFont("anything", UIFont::systemFontOfSize(10)), (CGSize{7, 9}));
    // Passing nullptr restores the built-in measure: "ab" at size 10 is 2 × 5 = 10 wide and 1.2 ×
    // 10 = 12 high.
    TextMeasure::setMeasurer(nullptr);
    EXPECT_EQ(sizeWithFont("ab", UIFont::systemFontOfSize(10)), (CGSize{10, 12}));
}

TEST_F(KitViews, ImagesByNameFromTheManifest) {
    auto a = UIImage::imageNamed("btn_back");
    auto b = UIImage::imageNamed("btn_back.png");
    ASSERT_TRUE(a);
    // Both spellings give the same pointer, so the cache key is the name without the ".png"
    // suffix.
    EXPECT_EQ(a, b);  // cached, with or without ".png"
    EXPECT_EQ(a->size(), (CGSize{104, 60}));
    EXPECT_EQ(a->name(), "btn_back");
    // An unknown name gives nullptr rather than an empty image.
    EXPECT_EQ(UIImage::imageNamed("no_such_image"), nullptr);
    EXPECT_TRUE(UIImage::isKnownName("line_shadow.png"));

    // Stretching returns a new image that keeps the caps and the source size; the source itself
    // stays not stretchable.
    auto stretched = a->stretchableImageWithLeftCapWidthtopCapHeight(20, 10);
    EXPECT_TRUE(stretched->isStretchable());
    EXPECT_EQ(stretched->leftCapWidth(), 20);
    EXPECT_EQ(stretched->topCapHeight(), 10);
    EXPECT_EQ(stretched->size(), a->size());
    EXPECT_FALSE(a->isStretchable());

    // A colour image with no size given is 1 by 1, and it keeps its fill colour as components in 0
    // to 1.
    auto colour = UIImage::imageWithColor(UIColor::fromRGB255(230, 230, 230));
    EXPECT_EQ(colour->size(), (CGSize{1, 1}));
    EXPECT_EQ(*colour->fillColor(), UIColor(230 / 255.0, 230 / 255.0, 230 / 255.0, 1));
}

TEST_F(KitViews, ImagesFromEncodedBytes) {
    // A 3 by 2 RGBA buffer, all zero, so every pixel except the first is fully transparent black.
    const int w = 3, h = 2;
    std::vector<unsigned char> px(w * h * 4, 0);
    // Bytes 0 and 3 are the red and alpha channels of pixel 0, giving opaque red.
    px[0] = 255;  // first pixel red
    px[3] = 255;
    int len = 0;
    // Row stride is w * 4 bytes because each pixel has four channels; the encoder returns a
    // malloc-style buffer that STBIW_FREE releases once the bytes are copied into a string.
    unsigned char* png = stbi_write_png_to_mem(px.data(), w * 4, w, h, 4, &len);
    ASSERT_TRUE(png);
    std::string bytes(reinterpret_cast<char*>(png), len);
    STBIW_FREE(png);

    auto img = UIImage::imageWithData(bytes);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->size(), (CGSize{3, 2}));
    // premultiplied holds one 32-bit value per pixel, w * h = 6, with alpha in the top byte and
    // red in the next, so opaque red reads 0xFFFF0000.
    ASSERT_TRUE(img->premultiplied());
    ASSERT_EQ(img->premultiplied()->size(), size_t(w * h));
    EXPECT_EQ((*img->premultiplied())[0], 0xFFFF0000u);  // opaque red
    EXPECT_EQ((*img->premultiplied())[1], 0u);           // transparent
    EXPECT_EQ(UIImage::imageWithData("not an image"), nullptr);
    EXPECT_EQ(UIImage::imageWithData(""), nullptr);
    // The first 20 bytes of a valid encoding are not enough to decode, so a cut-short image is
    // refused as well as garbage and empty input.
    EXPECT_EQ(UIImage::imageWithData(bytes.substr(0, 20)), nullptr);
}

TEST_F(KitViews, TreeOwnershipAndOrder) {
    // Every view here has an explicit frame, so the subview order, not position, decides what
    // bringSubviewToFront changes.
    auto root = std::make_shared<UIView>(CGRectMake(0, 0, 320, 480));
    auto a = std::make_shared<UIView>(CGRectMake(0, 0, 10, 10));
    auto b = std::make_shared<UIView>(CGRectMake(0, 0, 10, 10));
    b->setTag(7);
    root->addSubview(a);
    root->addSubview(b);
    EXPECT_EQ(a->superview(), root.get());
    // Bringing a to the front moves it to the end of subviews, the end drawn last.
    root->bringSubviewToFront(a.get());
    EXPECT_EQ(root->subviews().back(), a);
    // viewWithTag returns a raw pointer to the subview holding the tag.
    EXPECT_EQ(root->viewWithTag(7), b.get());

    // The superview owns its subviews: a removed view whose last owner was
    // the superview survives the call.
    std::weak_ptr<UIView> weakB = b;
    // After this reset the only owner of b is root's subview list.
    b.reset();
    ASSERT_FALSE(weakB.expired());
    // removeFromSuperview drops b from the list at once, but the view is not freed inside its own
    // call; its release waits for the run loop.
    weakB.lock()->removeFromSuperview();
    EXPECT_EQ(root->subviews().size(), 1u);
    // Advancing by zero time still runs the deferred release, so the weak pointer expires here.
    RunLoop::main().advance(0);
    EXPECT_TRUE(weakB.expired());

    // Moving a view to another superview detaches it from the first.
    auto other = std::make_shared<UIView>();
    // addSubview on a view that already has a superview takes it out of the old one first, so a
    // view is never in two subview lists.
    other->addSubview(a);
    EXPECT_TRUE(root->subviews().empty());
    EXPECT_EQ(a->superview(), other.get());
}

TEST_F(KitViews, GeometryAndCoordinates) {
    auto root = std::make_shared<UIView>(CGRectMake(0, 0, 320, 480));
    auto child = std::make_shared<UIView>(CGRectMake(10, 20, 100, 100));
    auto grand = std::make_shared<UIView>(CGRectMake(5, 5, 10, 10));
    root->addSubview(child);
    child->addSubview(grand);
    // Converting to nullptr gives coordinates at the top of the tree: grand's origin (5, 5) plus
    // child's (10, 20) gives (15, 25).
    EXPECT_EQ(grand->convertPointtoView({0, 0}, nullptr), (CGPoint{15, 25}));
    // The reverse direction subtracts the same offsets, so (15, 25) in root is grand's (0, 0).
    EXPECT_EQ(root->convertPointtoView({15, 25}, grand.get()), (CGPoint{0, 0}));
    EXPECT_EQ(grand->convertPointfromView({16, 27}, root.get()), (CGPoint{1, 2}));
    // A scrolled bounds origin shifts the content.
    child->setBounds(CGRectMake(0, 50, 100, 100));
    EXPECT_EQ(grand->convertPointtoView({0, 0}, nullptr), (CGPoint{15, -25}));

    // The frame origin is the centre minus half the size: 160 − 50 = 110 and 240 − 50 = 190.
    child->setCenter({160, 240});
    EXPECT_EQ(child->frame(), CGRectMake(110, 190, 100, 100));

    // Autoresizing follows a size change of the superview.
    auto fill = std::make_shared<UIView>(CGRectMake(0, 10, 320, 470));
    // fill grows with root: the 320 to 1024 change adds 704 to its width and the 480 to 768 change
    // adds 288 to its height, 470 + 288 = 758.
    fill->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    auto pinned = std::make_shared<UIView>(CGRectMake(300, 460, 20, 20));
    // pinned keeps its size and its distance from the right and bottom edges, so its origin moves
    // by the same 704 and 288: 300 + 704 = 1004, 460 + 288 = 748.
    pinned->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleTopMargin);
    root->addSubview(fill);
    root->addSubview(pinned);
    root->setFrame(CGRectMake(0, 0, 1024, 768));
    EXPECT_EQ(fill->frame(), CGRectMake(0, 10, 1024, 758));
    EXPECT_EQ(pinned->frame(), CGRectMake(1004, 748, 20, 20));
}

TEST_F(KitViews, LayoutRunsWhereMarked) {
    // Counts calls only; the override does not lay out any children.
    struct Counting : UIView {
        int layouts = 0;
        void layoutSubviews() override { ++layouts; }
    };
    auto root = std::make_shared<UIView>(CGRectMake(0, 0, 320, 480));
    auto v = std::make_shared<Counting>();
    // Adding a subview marks it for layout, so the first layoutAllPending runs it once.
    root->addSubview(v);
    UIView::layoutAllPending();
    EXPECT_EQ(v->layouts, 1);
    // Nothing is marked any more, so a second pass does no layout.
    UIView::layoutAllPending();
    EXPECT_EQ(v->layouts, 1);
    // The first setFrame changes the size and marks the view; the second only moves the origin.
    // Both marks end in one pending layout, so the count goes from 1 to 2.
    v->setFrame(CGRectMake(0, 0, 50, 50));  // a size change marks it
    v->setFrame(CGRectMake(10, 0, 50, 50));
    UIView::layoutAllPending();
    EXPECT_EQ(v->layouts, 2);
    // layoutIfNeeded runs a marked view's layout at once, without waiting for layoutAllPending.
    v->setNeedsLayout();
    v->layoutIfNeeded();
    EXPECT_EQ(v->layouts, 3);
}

// A plain struct target for buttons: onTap records the sender and onPlain takes no argument, so
// both action shapes are tested.
struct Target {
    int taps = 0;
    UIButton* last = nullptr;
    void onTap(UIButton* sender) {
        ++taps;
        last = sender;
    }
    void onPlain() { ++taps; }
};

TEST_F(KitViews, TargetActionPairsRegisterOnce) {
    auto b = UIButton::buttonWithType(UIButtonTypeCustom);
    Target t;
    b->addTargetactionforControlEvents(&t, &Target::onTap, UIControlEventTouchUpInside);
    // The same target and method for the same event is kept once, so the duplicate call leaves one
    // action.
    b->addTargetactionforControlEvents(&t, &Target::onTap, UIControlEventTouchUpInside);
    EXPECT_EQ(b->numberOfActionsForControlEvents(UIControlEventTouchUpInside), 1);
    b->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_EQ(t.taps, 1);
    EXPECT_EQ(t.last, b.get());

    // A different method on the same target is a separate pair, so one tap now runs both actions
    // and adds 2.
    b->addTargetactionforControlEvents(&t, &Target::onPlain, UIControlEventTouchUpInside);
    b->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_EQ(t.taps, 3);
    // No action is registered for value-changed, so the count stays at 3.
    b->sendActionsForControlEvents(UIControlEventValueChanged);
    EXPECT_EQ(t.taps, 3);

    // Removing one pair leaves onTap, so the next tap adds 1.
    b->removeTargetactionforControlEvents(&t, &Target::onPlain, UIControlEventTouchUpInside);
    b->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_EQ(t.taps, 4);
    // A null target with all events removes every registered action.
    b->removeTargetactionforControlEvents(nullptr, UIControlEventAllEvents);
    b->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_EQ(t.taps, 4);
}

TEST_F(KitViews, DestroyedViewTargetIsSkipped) {
    // The target is a view held by a shared_ptr, so the button can tell when it has been
    // destroyed.
    struct Owner : UIView {
        int* count;
        explicit Owner(int* c) : count(c) {}
        void act(UIButton*) { ++*count; }
    };
    int count = 0;
    auto b = UIButton::buttonWithType(UIButtonTypeCustom);
    auto owner = std::make_shared<Owner>(&count);
    b->addTargetactionforControlEvents(owner.get(), &Owner::act, UIControlEventTouchUpInside);
    b->sendActionsForControlEvents(UIControlEventTouchUpInside);
    // After the owner is freed the second send skips its action and does not call into freed
    // memory, so count stays 1.
    owner.reset();
    b->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_EQ(count, 1);
}

TEST_F(KitViews, ButtonStatesFallBackToNormal) {
    auto b = UIButton::buttonWithType(UIButtonTypeCustom);
    b->setTitleforState("返回", UIControlStateNormal);
    b->setImageforState(UIImage::imageNamed("btn_back"), UIControlStateNormal);
    // Only the selected state gets its own image; title and title colour are set for normal alone.
    b->setImageforState(UIImage::imageNamed("btn_two_characters"), UIControlStateSelected);
    b->setTitleColorforState(UIColor::whiteColor(), UIControlStateNormal);
    b->titleLabel()->setFont(UIFont::systemFontOfSize(15));
    EXPECT_EQ(b->currentTitle(), "返回");
    EXPECT_EQ(b->currentImage()->name(), "btn_back");
    // Selected: the selected image is used, and the title falls back to the normal one.
    b->setSelected(true);
    EXPECT_EQ(b->currentImage()->name(), "btn_two_characters");
    EXPECT_EQ(b->currentTitle(), "返回");
    EXPECT_EQ(b->titleLabel()->text(), "返回");
    // Changing state does not replace the font set on the title label.
    EXPECT_EQ(b->titleLabel()->font().pointSize(), 15);
    // A new title shows at once; a disabled button shows its disabled title.
    b->setTitleforState("关闭", UIControlStateSelected);
    EXPECT_EQ(b->titleLabel()->text(), "关闭");
    b->setSelected(false);
    b->setTitleforState("不可用", UIControlStateDisabled);
    // With selected off and the button enabled, the state mask is back to normal, 0.
    EXPECT_EQ(b->state(), unsigned(UIControlStateNormal));
    EXPECT_EQ(b->currentTitle(), "返回");
    b->setEnabled(false);
    // Disabling sets the disabled bit, and currentTitle picks the disabled title over the normal
    // one.
    EXPECT_EQ(b->state(), unsigned(UIControlStateDisabled));
    EXPECT_EQ(b->currentTitle(), "不可用");
    b->setEnabled(true);
    b->setBackgroundImageforState(UIImage::imageNamed("btn_two_characters"), UIControlStateNormal);
    // With these images and this title, sizeToFit gives 52 by 30.
    b->sizeToFit();
    EXPECT_EQ(b->frame().size, (CGSize{52, 30}));
}

TEST_F(KitViews, TapsReachControlsGesturesAndResponders) {
    auto root = std::make_shared<UIView>(CGRectMake(0, 0, 320, 480));
    // The button is added first, so every later subview sits above it in hit order.
    auto button = std::make_shared<UIButton>(CGRectMake(0, 0, 100, 50));
    Target t;
    button->addTargetactionforControlEvents(&t, &Target::onTap, UIControlEventTouchUpInside);
    root->addSubview(button);
    // A label over the button takes no touches: the button gets the tap.
    auto label = std::make_shared<UILabel>(CGRectMake(0, 0, 100, 50));
    root->addSubview(label);
    // deliverTap returns the view that took the tap and fires its touch-up-inside actions.
    EXPECT_EQ(UIView::deliverTap(root.get(), {10, 10}), button.get());
    EXPECT_EQ(t.taps, 1);
    // So do pictures, made either way.
    auto picture = std::make_shared<UIImageView>(UIImage::imageWithColor(UIColor::redColor(), {100, 50}));
    EXPECT_EQ(picture->frame(), CGRectMake(0, 0, 100, 50));
    root->addSubview(picture);
    // One image view is built from an image and gets that image's size as its frame; the other is
    // given a frame. Both let the tap through.
    root->addSubview(std::make_shared<UIImageView>(CGRectMake(0, 0, 100, 50)));
    EXPECT_EQ(UIView::deliverTap(root.get(), {10, 10}), button.get());
    EXPECT_EQ(t.taps, 2);
    // Reset to 1 so the disabled case shows whether the count moves.
    t.taps = 1;
    // A disabled button takes no action, so the count stays at 1.
    button->setEnabled(false);
    UIView::deliverTap(root.get(), {10, 10});
    EXPECT_EQ(t.taps, 1);
    button->setEnabled(true);
    // A hidden button is left out of the hit test; no covering view takes touches, so the tap ends
    // at root.
    button->setHidden(true);
    EXPECT_EQ(UIView::deliverTap(root.get(), {10, 10}), root.get());
    EXPECT_EQ(t.taps, 1);

    // A tap recogniser reports the location in the view it asks for.
    auto strip = std::make_shared<UIView>(CGRectMake(0, 100, 320, 100));
    // A bounds origin of (640, 0) shifts local coordinates by 640.
    strip->setBounds(CGRectMake(640, 0, 320, 100));  // scrolled by two pages
    CGPoint where{-1, -1};
    strip->addGestureRecognizer(std::make_shared<UITapGestureRecognizer>(
        [&](UITapGestureRecognizer* g) { where = g->locationInView(g->view()); }));
    root->addSubview(strip);
    // The tap at (30, 150) in root is (30, 50) in strip's frame; adding the bounds origin gives
    // (670, 50).
    UIView::deliverTap(root.get(), {30, 150});
    EXPECT_EQ(where, (CGPoint{670, 50}));

    // Switches flip and report value-changed.
    auto sw = std::make_shared<UISwitch>(CGRectMake(0, 300, 51, 31));
    int changes = 0;
    // A null target with a named closure action; the closure counts value-changed events.
    sw->addTargetactionforControlEvents(nullptr, "count", [&](UIControl*) { ++changes; }, UIControlEventValueChanged);
    root->addSubview(sw);
    // (5, 305) is inside the switch's frame at (0, 300), so the tap flips it on and sends
    // value-changed once.
    UIView::deliverTap(root.get(), {5, 305});
    EXPECT_TRUE(sw->isOn());
    EXPECT_EQ(changes, 1);
}

TEST_F(KitViews, TextFieldFocusAndReturn) {
    // Records each return press and each begin/end editing call, so the order of focus changes can
    // be checked.
    struct Delegate : UITextFieldDelegate {
        std::vector<UITextField*> returns;
        std::vector<std::string> editing;
        bool textFieldShouldReturn(UITextField* f) override {
            returns.push_back(f);
            return true;
        }
        void textFieldDidBeginEditing(UITextField*) override { editing.push_back("begin"); }
        void textFieldDidEndEditing(UITextField*) override { editing.push_back("end"); }
    } d;
    auto root = std::make_shared<UIView>(CGRectMake(0, 0, 320, 480));
    auto name = std::make_shared<UITextField>(CGRectMake(0, 0, 200, 30));
    auto psw = std::make_shared<UITextField>(CGRectMake(0, 40, 200, 30));
    psw->setSecureTextEntry(true);
    name->setDelegate(&d);
    root->addSubview(name);
    root->addSubview(psw);
    // Tapping inside a text field makes it first responder and sends begin editing to its
    // delegate.
    UIView::deliverTap(root.get(), {5, 5});
    EXPECT_TRUE(name->isFirstResponder());
    name->insertText("张三");
    name->insertText(" x");
    EXPECT_EQ(name->text(), "张三 x");
    // Deleting takes whole characters away, a Chinese one included.
    name->deleteBackward();
    name->deleteBackward();
    name->deleteBackward();
    EXPECT_EQ(name->text(), "张");
    name->insertText("三 x");
    int ended = 0;
    // Counts editing-did-end events sent to the control's own actions, apart from the delegate's
    // call.
    name->addTargetactionforControlEvents(nullptr, "ended", [&](UIControl*) { ++ended; }, UIControlEventEditingDidEnd);
    // pressReturn asks the delegate's textFieldShouldReturn and returns its answer, here true.
    EXPECT_TRUE(name->pressReturn());
    ASSERT_EQ(d.returns.size(), 1u);
    EXPECT_EQ(d.returns[0], name.get());
    // Moving focus to psw ends editing in name: the delegate gets "end" and the editing-did-end
    // action runs once.
    psw->becomeFirstResponder();
    EXPECT_FALSE(name->isFirstResponder());
    EXPECT_TRUE(psw->isFirstResponder());
    EXPECT_EQ(d.editing, (std::vector<std::string>{"begin", "end"}));
    EXPECT_EQ(ended, 1);
    // Removing the first responder from the tree clears the current first responder.
    psw->removeFromSuperview();
    EXPECT_EQ(UIResponder::currentFirstResponder(), nullptr);
}

TEST_F(KitViews, ATapFocusesAnEditableTextViewOnly) {
    auto root = std::make_shared<UIView>(CGRectMake(0, 0, 320, 480));
    auto input = std::make_shared<UITextView>(CGRectMake(0, 0, 320, 100));
    auto shown = std::make_shared<UITextView>(CGRectMake(0, 200, 320, 100));
    // A text view that is not editable does not take focus on a tap.
    shown->setEditable(false);
    root->addSubview(input);
    root->addSubview(shown);
    UIView::deliverTap(root.get(), {10, 250});
    EXPECT_FALSE(shown->isFirstResponder());
    UIView::deliverTap(root.get(), {10, 50});
    EXPECT_TRUE(input->isFirstResponder());
    input->insertText("有杂音");
    EXPECT_EQ(input->text(), "有杂音");
    // Tapping the non-editable view while input has focus leaves the focus where it is.
    UIView::deliverTap(root.get(), {10, 250});
    EXPECT_TRUE(input->isFirstResponder());
}

TEST_F(KitViews, SimpleControlsKeepTheirValues) {
    // The minimum starts at 0, so values are clamped to 0 through the maximum.
    UISlider s;
    s.setMaximumValue(61.9f);
    s.setValue(100);
    EXPECT_FLOAT_EQ(s.value(), 61.9f);
    s.setValue(-3);
    EXPECT_FLOAT_EQ(s.value(), 0);
    // A new range takes the value into it.
    s.setMinimumValue(10);
    EXPECT_FLOAT_EQ(s.value(), 10);
    s.setValue(50);
    // Lowering the maximum to 20 pulls the value 50 down to 20.
    s.setMaximumValue(20);
    EXPECT_FLOAT_EQ(s.value(), 20);

    UIPageControl p;
    p.setNumberOfPages(3);
    // A page past the end is clamped to the last page, 3 − 1 = 2.
    p.setCurrentPage(5);
    EXPECT_EQ(p.currentPage(), 2);

    // The gray style has a 20 by 20 frame, and the view is hidden whenever it is not animating.
    UIActivityIndicatorView spinner(UIActivityIndicatorViewStyleGray);
    EXPECT_EQ(spinner.frame().size, (CGSize{20, 20}));
    EXPECT_TRUE(spinner.isHidden());
    spinner.startAnimating();
    EXPECT_TRUE(spinner.isAnimating());
    EXPECT_FALSE(spinner.isHidden());
    spinner.stopAnimating();
    EXPECT_TRUE(spinner.isHidden());

    UILabel l;
    // Setting an absent text leaves an empty string, not an absent one.
    l.setText(std::nullopt);
    EXPECT_EQ(l.text(), "");
    l.setText("墨川书城");
    l.setFont(UIFont::systemFontOfSize(18));
    EXPECT_EQ(l.sizeThatFits({}), (CGSize{72, 21.6}));
    l.setNumberOfLines(0);
    // Zero lines means no line limit. Width 40 fits two characters (36), so the text takes two
    // lines: 36 wide and 2 × 21.6 = 43.2 high.
    EXPECT_EQ(l.sizeThatFits({40, 0}), (CGSize{36, 43.2}));
    // Labels are created with user interaction off, which is why taps pass through them.
    EXPECT_FALSE(l.isUserInteractionEnabled());
}

// A picker's columns: a selection stays within its column's rows, the user
// can turn a column back to its first row, and turns outside a column are
// ignored without telling the delegate.
TEST_F(KitViews, PickerSelectionsStayWithinTheirColumns) {
    // One object is both data source and delegate: column 0 has 3 rows and column 1 has none, and
    // chosen records every delegate selection as (row, column).
    struct Columns : UIPickerViewDataSource, UIPickerViewDelegate {
        int numberOfComponentsInPickerView(UIPickerView*) override { return 2; }
        int pickerViewnumberOfRowsInComponent(UIPickerView*, int c) override { return rows[c]; }
        void pickerViewdidSelectRowinComponent(UIPickerView*, int row, int c) override {
            chosen.push_back({row, c});
        }
        int rows[2] = {3, 0};
        std::vector<std::pair<int, int>> chosen;
    } columns;
    UIPickerView picker(CGRectMake(0, 0, 320, 216));
    picker.setDataSource(&columns);
    picker.setDelegate(&columns);
    // Columns load only when the picker is laid out, so layoutSubviews runs before any selection
    // is read.
    picker.layoutSubviews();  // shown: its columns load
    EXPECT_EQ(picker.selectedRowInComponent(0), 0);
    // An empty column reports −1 as its selected row.
    EXPECT_EQ(picker.selectedRowInComponent(1), -1);  // empty
    // The 320 width is split evenly between the two columns, 160 each.
    EXPECT_EQ(picker.widthForComponent(1), 160);      // the width shared out

    // Programmatic selection clamps into the column: 9 becomes the last row, 2, and −4 becomes 0.
    picker.selectRowinComponentanimated(9, 0, false);
    EXPECT_EQ(picker.selectedRowInComponent(0), 2);  // the last row
    picker.selectRowinComponentanimated(-4, 0, false);
    EXPECT_EQ(picker.selectedRowInComponent(0), 0);
    picker.selectRowinComponentanimated(1, 0, false);
    EXPECT_EQ(picker.selectedRowInComponent(0), 1);
    // In an empty column there is no row to select, so the selection stays −1.
    picker.selectRowinComponentanimated(1, 1, false);
    EXPECT_EQ(picker.selectedRowInComponent(1), -1);

    // User selections inside the column reach the delegate; a row past the end, a negative row, an
    // empty column or an unknown column is dropped without a delegate call.
    picker.userSelectRow(2, 0);
    picker.userSelectRow(0, 0);
    picker.userSelectRow(3, 0);   // past the column
    picker.userSelectRow(-1, 0);
    picker.userSelectRow(0, 1);   // an empty column
    picker.userSelectRow(0, 2);   // no such column
    EXPECT_EQ(picker.selectedRowInComponent(0), 0);
    EXPECT_EQ(columns.chosen, (std::vector<std::pair<int, int>>{{2, 0}, {0, 0}}));

    // The rows arrive: the empty column starts at its first row, and a
    // shorter column keeps its selection within it.
    picker.userSelectRow(2, 0);
    columns.rows[0] = 2;
    columns.rows[1] = 4;
    picker.reloadAllComponents();
    EXPECT_EQ(picker.selectedRowInComponent(0), 1);
    EXPECT_EQ(picker.selectedRowInComponent(1), 0);
}

TEST_F(KitViews, AnimationCompletesOnTheClock) {
    auto v = std::make_shared<UIView>(CGRectMake(320, 0, 320, 100));
    bool done = false;
    // The animations block runs at once, so the view takes its end frame before any time passes.
    UIView::animateWithDurationdelayoptionsanimationscompletion(
        0.5, 0, UIViewAnimationOptionCurveLinear, [&] { v->setFrame(CGRectMake(0, 0, 320, 100)); },
        [&](bool) { done = true; });
    EXPECT_EQ(v->frame().origin.x, 0);  // the end state is set at once
    // With the manual clock, 0.4 s is short of the 0.5 s duration, so the completion has not run.
    RunLoop::main().advance(0.4);
    EXPECT_FALSE(done);
    // The added 0.1 s reaches 0.5 s, and the completion runs with the run loop.
    RunLoop::main().advance(0.1);
    EXPECT_TRUE(done);
}

}  // namespace

// UTF-8 as the archive names and the decrypted replies are checked: the
// shortest form only, no surrogates, nothing past U+10FFFF, nothing cut short.
TEST(KitTexts, Utf8Validity) {
    // Each pair gives the bytes and whether they must pass, covering the edges of every encoding
    // length.
    const std::pair<std::string, bool> cases[] = {
        {"", true},
        {"plain ASCII", true},
        {"\xC2\x80", true},               // U+0080, the first two-byte form
        {"\xC3\xA9t\xC3\xA9", true},      // été
        {"\xE0\xA0\x80", true},           // U+0800, the first three-byte form
        {"\xE4\xB8\xAD\xE6\x96\x87", true},  // 中文
        {"\xED\x9F\xBF", true},           // U+D7FF, just below the surrogates
        {"\xEE\x80\x80", true},           // U+E000, just above them
        {"\xF0\x90\x80\x80", true},       // U+10000, the first four-byte form
        {"\xF0\x9F\x98\x80", true},       // an emoji
        {"\xF4\x8F\xBF\xBF", true},       // U+10FFFF, the last
        {"\x80", false},                  // a continuation alone
        {"\xC0\x80", false},              // overlong forms
        {"\xC1\xBF", false},
        {"\xE0\x9F\xBF", false},
        {"\xF0\x8F\xBF\xBF", false},
        {"\xED\xA0\x80", false},          // surrogates
        {"\xED\xBF\xBF", false},
        {"\xF4\x90\x80\x80", false},      // past U+10FFFF
        {"\xF8\x88\x80\x80\x80", false},  // five bytes
        {"\xFF", false},
        {"\xE4\xB8", false},              // cut short
        {"ok\xF0\x9F\x98", false},
        {"\xE4\x41\xAD", false},          // a bad continuation byte
        {"\xC3", false},
    };
    for (const auto& [bytes, valid] : cases) {
        std::string shown;
        // Bytes are shown as decimal numbers in the failure message, since invalid sequences
        // cannot be printed as text.
        for (unsigned char c : bytes) shown += std::to_string(c) + " ";
        EXPECT_EQ(isValidUtf8(bytes), valid) << shown;
    }
}

TEST(KitTexts, AddressesAreTakenApart) {
    struct Case {
        const char* text;
        const char* scheme;
        const char* host;
        std::optional<int> port;
        const char* path;
        std::optional<std::string> query;
    };
    // Each case gives the parts expected from the text, with absent port and query as nullopt.
    const Case cases[] = {
        {"http://127.0.0.1:8640/images/a.jpg", "http", "127.0.0.1", 8640, "/images/a.jpg", std::nullopt},
        {"HTTPS://Example.org", "https", "Example.org", std::nullopt, "", std::nullopt},
        {"http://host/p?a=1&b=2#part", "http", "host", std::nullopt, "/p", "a=1&b=2"},
        {"http://host/p#frag?not=query", "http", "host", std::nullopt, "/p", std::nullopt},
        {"http://user:pw@host:81/x", "http", "host", 81, "/x", std::nullopt},
        {"http://[::1]:8080/x", "http", "[::1]", 8080, "/x", std::nullopt},
        {"http://[::1]/x", "http", "[::1]", std::nullopt, "/x", std::nullopt},
        {"http://host:/x", "http", "host", std::nullopt, "/x", std::nullopt},
        {"mochuan://safepay/?ResultStatus=%7B9000%7D", "mochuan", "safepay", std::nullopt, "/",
         "ResultStatus=%7B9000%7D"},
        {"tel:123", "tel", "", std::nullopt, "123", std::nullopt},
        {"file:///tmp/a%20b.pdf", "file", "", std::nullopt, "/tmp/a%20b.pdf", std::nullopt},
    };
    for (const Case& c : cases) {
        auto url = NSURL::URLWithString(std::string(c.text));
        ASSERT_NE(url, nullptr) << c.text;
        // absoluteString gives back the input exactly, even where scheme() is lower-cased, as with
        // "HTTPS".
        EXPECT_EQ(url->absoluteString(), c.text);
        EXPECT_EQ(url->scheme(), c.scheme) << c.text;
        EXPECT_EQ(url->host(), c.host) << c.text;
        EXPECT_EQ(url->port(), c.port) << c.text;
        EXPECT_EQ(url->path(), c.path) << c.text;
        EXPECT_EQ(url->query(), c.query) << c.text;
    }
    // Rejected: no scheme, a scheme starting with a digit or holding "_", a raw blank, a bad or
    // short escape, a port past 65535 or with a letter, and raw non-ASCII bytes.
    for (const char* bad : {"", "no scheme", "/just/a/path", ":x", "1http://h", "ht_tp://h", "http://h/a b",
                            "http://h/%", "http://h/%4", "http://h/%4g", "http://h/%g4", "http://h:123456/",
                            "http://h:8x/", "http://h/\xE4\xB8\xAD"}) {
        EXPECT_EQ(NSURL::URLWithString(std::string(bad)), nullptr) << bad;
    }
    // An absent string gives nullptr, like an empty one.
    EXPECT_EQ(NSURL::URLWithString(std::nullopt), nullptr);
    // Escapes of any two hexadecimal digits, zeros too.
    EXPECT_NE(NSURL::URLWithString(std::string("http://h/%0A%00%ff")), nullptr);
}

TEST(KitTexts, PercentEscapesBothWays) {
    // Letters and digits are never escaped; the second argument lists other characters to leave as
    // they are.
    EXPECT_EQ(NSURL::percentEscape("AZaz09", ""), "AZaz09");
    // The blank and each UTF-8 byte of "中" become uppercase %XX escapes, while "/" stays because
    // it is in the kept set.
    EXPECT_EQ(NSURL::percentEscape("a b/中", "/"), "a%20b/%E4%B8%AD");
    // An embedded NUL is escaped even though the kept set holds a NUL, so the set cannot carry one
    // through.
    EXPECT_EQ(NSURL::percentEscape(std::string("x\0y", 3), std::string_view("\0", 1)), "x%00y");
    // These characters sit just outside the letter ranges, and each is escaped.
    EXPECT_EQ(NSURL::percentEscape("@[`{", ""), "%40%5B%60%7B");  // the neighbours of the letters
    // Decoding accepts lowercase hex digits and rebuilds multi-byte characters from their bytes.
    EXPECT_EQ(NSURL::stringByReplacingPercentEscapes("a%20b%E4%B8%ad"), "a b中");
    // A "%" without two hex digits after it makes the whole decode fail, giving nullopt.
    for (const char* bad : {"%", "%2", "a%g0", "%%"})
        EXPECT_EQ(NSURL::stringByReplacingPercentEscapes(bad), std::nullopt) << bad;

    // A file path goes out and comes back the same, whatever it holds.
    const std::filesystem::path path = "/tmp/书 #1?%/a b.pdf";
    auto url = NSURL::fileURLWithPath(path);
    ASSERT_NE(url, nullptr);
    EXPECT_TRUE(url->isFileURL());
    EXPECT_EQ(url->filePath(), path);
}
