/*
 * The constructor builds the book head's views once. setData stores the book, province and
 * subject, then fills the cover and texts. layoutSubviews places everything from the bounds and
 * the device idiom fixed at construction, and decides whether the button shows. The button's
 * action builds the resource screen from the stored data and pushes it on the navigation
 * controller set by setNav.
 */
#include "ui/valueadded/ZengZhiDetailHeaderView.h"

#include "core/Utility.h"
#include "platform/clients/ImageCache.h"
#include "ui/CellViews.h"
#include "ui/valueadded/QYZengZhiResourceViewController.h"

// An absent province yields just the prefix.
std::string ZengZhiDetailHeaderView::areaText(const std::optional<std::string>& SF) { return "省份：" + SF.value_or(""); }

std::string ZengZhiDetailHeaderView::xuekeText(const std::optional<std::string>& XK) {
    return "学科：" + XK.value_or("");
}

// m_pad is read once, so a header keeps its phone or tablet layout for its whole life. The
// background is added first so it stays behind every other view.
ZengZhiDetailHeaderView::ZengZhiDetailHeaderView(CGRect frame)
    : UIView(frame), m_pad(UIDevice::currentDevice().isPad()) {
    m_bkview = std::make_shared<UIImageView>(Utility::GetPic("current_display_item"));
    m_bkview->setBackgroundColor(UIColor::clearColor());
    addSubview(m_bkview);
    m_imageFengmian = makeCellImage();
    addSubview(m_imageFengmian);
    m_labelname = makeCellLabel(m_pad ? 22 : 18, UIColor::blackColor(), 2);
    addSubview(m_labelname);
    const UIColor grey = UIColor::fromRGB255(100, 100, 100);
    m_labelarea = makeCellLabel(m_pad ? 18 : 14, grey);
    addSubview(m_labelarea);
    m_labelXueke = makeCellLabel(m_pad ? 18 : 14, grey);
    addSubview(m_labelXueke);

    m_button = UIButton::buttonWithType(UIButtonTypeCustom);
    // This frame is fixed here; layoutSubviews never moves the button, it only shows or hides it.
    m_button->setFrame(CGRectMake(890, 90, 110, 50));
    if (auto image = Utility::GetPic("ipad_btn_determine"))
        m_button->setBackgroundImageforState(image->stretchableImageWithLeftCapWidthtopCapHeight(20, 20),
                                             UIControlStateNormal);
    m_button->setTitleforState(std::string(kButtonTitle), UIControlStateNormal);
    m_button->setTitleColorforState(UIColor::whiteColor(), UIControlStateNormal);
    m_button->titleLabel()->setFont(UIFont::systemFontOfSize(20));
    m_button->setContentEdgeInsets(UIEdgeInsets{5, 0, 0, 0});
    m_button->addTargetactionforControlEvents(this, &ZengZhiDetailHeaderView::btOnButton,
                                              UIControlEventTouchUpInside);
    // Stays hidden until layoutSubviews checks the device and m_bShowButton.
    m_button->setHidden(true);
    addSubview(m_button);
}

void ZengZhiDetailHeaderView::setData(std::shared_ptr<AppreciationBookInfo> info, std::optional<std::string> SF,
                                     std::optional<std::string> XK) {
    m_info = std::move(info);
    m_SF = std::move(SF);
    m_XK = std::move(XK);
    // A null book clears the cover and the name, so a reused header shows nothing of a previous
    // book.
    setImageWithURL(*m_imageFengmian, m_info ? m_info->TSFM : std::nullopt);
    m_labelname->setText(m_info ? m_info->TSMC.value_or("") : std::string());
    m_labelXueke->setText(xuekeText(m_XK));
    m_labelarea->setText(areaText(m_SF));
    setNeedsLayout();
}

void ZengZhiDetailHeaderView::setBShowButton(bool show) {
    m_bShowButton = show;
    setNeedsLayout();
}

void ZengZhiDetailHeaderView::layoutSubviews() {
    UIView::layoutSubviews();
    const CGRect b = bounds();
    m_bkview->setFrame(b);
    const CGFloat W = b.size.width;
    // The phone cover is 65 by 90, centred vertically: a height of 110 puts it at y 10.
    const CGRect cover = m_pad ? CGRectMake(30, 25, 130, 180) : CGRectMake(10, (b.size.height - 90) / 2, 65, 90);
    m_imageFengmian->setFrame(cover);
    const CGFloat coverRight = cover.origin.x + cover.size.width;
    // The name runs from 10 past the cover to 15 before the right edge. On the phone it takes the
    // top half of the cover's height (45).
    const CGRect name = CGRectMake(coverRight + 10, cover.origin.y, W - coverRight - 15,
                                   m_pad ? 35 : cover.size.height / 2);
    m_labelname->setFrame(name);
    // Each of the two info rows is a quarter of the cover's height: 45 on the tablet, 22.5 on the
    // phone.
    const CGFloat lineHeight = cover.size.height / 4;
    const CGFloat nameBottom = name.origin.y + name.size.height;
    // On the tablet the name ends at 25 + 35 = 60, so the province sits at 120 and the subject at
    // 165. Both widths fit their text.
    const CGRect area = CGRectMake(name.origin.x, nameBottom + (m_pad ? 60 : 0),
                                   sizeWithFont(m_labelarea->text(), m_labelarea->font()).width, lineHeight);
    m_labelarea->setFrame(area);
    m_labelXueke->setFrame(CGRectMake(area.origin.x, area.origin.y + area.size.height,
                                      sizeWithFont(m_labelXueke->text(), m_labelXueke->font()).width, lineHeight));
    // The phone hides the button whatever setBShowButton was given.
    m_button->setHidden(!(m_pad && m_bShowButton));
}

void ZengZhiDetailHeaderView::btOnButton() {
    // Without a navigation controller, a tap does nothing. An absent province or subject is passed
    // on as an empty string.
    if (!m_nav) return;
    auto screen = QYZengZhiResourceViewController::make(m_info, m_SF.value_or(""), m_XK.value_or(""));
    m_nav->pushViewControlleranimated(std::move(screen), true);
}
