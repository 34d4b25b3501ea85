/*
 * Builds and lays out the category rows of the resource screen. fillTexts is the one filling path
 * for both cells: it loads the icon from TPLJ, sets the name from FWXMC and the count through
 * countText, and blanks all three for a null category. The phone cell draws one category over the
 * "each_list" background. The tablet cell holds two Slot groups at x 0 and x 512, and each slot's
 * tagged button pushes the download screen for its category on m_nav, passing the stored province
 * and subject names.
 */
#include "ui/valueadded/ResourceCell.h"

#include "core/Utility.h"
#include "platform/clients/ImageCache.h"
#include "ui/CellViews.h"
#include "ui/valueadded/QYResourceDownLoadViewController.h"

namespace {

const UIColor kGrey = UIColor::fromRGB255(100, 100, 100);

std::shared_ptr<UILabel> boldLabel(double size) {
    auto label = makeCellLabel(size, UIColor::blackColor());
    label->setFont(UIFont::boldSystemFontOfSize(size));
    return label;
}

void fillTexts(UIImageView& logo, UILabel& name, UILabel& count, const AppreciationServiceInfo* info) {
    // All three views are set on both paths, so a row reused with a null category keeps no text
    // from the category it showed before.
    setImageWithURL(logo, info ? info->TPLJ : std::nullopt);
    name.setText(info ? info->FWXMC.value_or("") : std::string());
    // A count of 3 gives "3份".
    count.setText(info ? ResourceCell::countText(info->FWNRSL) : std::string());
}

}  // namespace

// ---- Phone: one category ----

std::string ResourceCell::countText(int32_t FWNRSL) { return std::to_string(FWNRSL) + "份"; }

ResourceCell::ResourceCell(UITableViewCellStyle style, std::string reuseIdentifier)
    : UITableViewCell(style, std::move(reuseIdentifier)) {
    setBackgroundColor(UIColor::clearColor());
    setSelectionStyle(UITableViewCellSelectionStyleNone);
    // The background is the only view that setData never refills; every row shows the same image.
    m_imageBk = std::make_shared<UIImageView>(Utility::GetPic("each_list"));
    m_imageLogo = makeCellImage();
    m_labelName = boldLabel(17);
    m_labelCount = makeCellLabel(16, kGrey, 0);
    // The background is added first, so the logo and the labels draw over it.
    for (const auto& v : {std::static_pointer_cast<UIView>(m_imageBk), std::static_pointer_cast<UIView>(m_imageLogo),
                          std::static_pointer_cast<UIView>(m_labelName),
                          std::static_pointer_cast<UIView>(m_labelCount)})
        contentView()->addSubview(v);
}

void ResourceCell::setData(const std::shared_ptr<AppreciationServiceInfo>& info) {
    fillTexts(*m_imageLogo, *m_labelName, *m_labelCount, info.get());
    setNeedsLayout();
}

void ResourceCell::layoutSubviews() {
    UITableViewCell::layoutSubviews();
    const CGRect b = bounds();
    const CGFloat H = b.size.height;
    m_imageBk->setFrame(b);
    // The logo is a 66-point square, 11 points from the left and centred vertically: in a row 80
    // high its top is (80 - 66) / 2 = 7.
    const CGRect logo = CGRectMake(11, (H - 66) / 2, 66, 66);
    m_imageLogo->setFrame(logo);
    // The texts start 10 points right of the logo, at x = 11 + 66 + 10 = 87. The name fills the
    // upper half of the row and the count the lower half.
    const CGFloat x = logo.origin.x + logo.size.width + 10;
    m_labelName->setFrame(CGRectMake(x, 0, 200, H / 2));
    m_labelCount->setFrame(CGRectMake(x, H / 2, 200, H / 2));
}

// ---- Tablet: two categories ----

ResourceCell_iPad::Slot ResourceCell_iPad::makeSlot(int tag) {
    Slot s;
    s.logo = makeCellImage();
    s.name = boldLabel(21);
    s.count = makeCellLabel(20, kGrey, 0);
    // Transparent, over the whole half of the row.
    s.button = UIButton::buttonWithType(UIButtonTypeCustom);
    // btOnClick tells the halves apart by this tag: 1 for the left, 2 for the right.
    s.button->setTag(tag);
    s.button->addTargetactionforControlEvents(this, &ResourceCell_iPad::btOnClick, UIControlEventTouchUpInside);
    return s;
}

ResourceCell_iPad::ResourceCell_iPad(UITableViewCellStyle style, std::string reuseIdentifier)
    : UITableViewCell(style, std::move(reuseIdentifier)) {
    setBackgroundColor(UIColor::clearColor());
    setSelectionStyle(UITableViewCellSelectionStyleNone);
    m_slot1 = makeSlot(1);
    m_slot2 = makeSlot(2);
    const UIColor lineColor = UIColor::fromRGB255(214, 214, 214);
    m_line2 = makeCellImage();
    m_line2->setBackgroundColor(lineColor);
    m_line3 = makeCellImage();
    m_line3->setBackgroundColor(lineColor);
    UIView* content = contentView();
    for (const Slot* s : {&m_slot1, &m_slot2}) {
        content->addSubview(s->logo);
        content->addSubview(s->name);
        content->addSubview(s->count);
    }
    content->addSubview(m_line2);
    content->addSubview(m_line3);
    // The buttons are added after every other view, so they lie on top and catch touches over
    // their whole half.
    content->addSubview(m_slot1.button);
    content->addSubview(m_slot2.button);
}

void ResourceCell_iPad::fill(Slot& slot, const AppreciationServiceInfo* info) {
    fillTexts(*slot.logo, *slot.name, *slot.count, info);
    // An empty slot hides all of its views, its button included. So the empty right half of the
    // last row, when the count is odd, cannot be touched.
    for (UIView* v : {static_cast<UIView*>(slot.logo.get()), static_cast<UIView*>(slot.name.get()),
                      static_cast<UIView*>(slot.count.get()), static_cast<UIView*>(slot.button.get())})
        v->setHidden(info == nullptr);
}

void ResourceCell_iPad::setData(std::shared_ptr<AppreciationServiceInfo> info1,
                                std::shared_ptr<AppreciationServiceInfo> info2) {
    // The categories are kept because btOnClick reads them when a button is touched.
    m_info1 = std::move(info1);
    m_info2 = std::move(info2);
    fill(m_slot1, m_info1.get());
    fill(m_slot2, m_info2.get());
    setNeedsLayout();
}

void ResourceCell_iPad::layoutSubviews() {
    UITableViewCell::layoutSubviews();
    const CGFloat H = bounds().size.height;
    for (const Slot* s : {&m_slot1, &m_slot2}) {
        // The right slot is offset by a fixed 512, not by the bounds. Its logo starts at 512 + 30
        // = 542 and its texts at 542 + 110 = 652.
        const CGFloat x0 = s == &m_slot1 ? 0 : 512;
        const CGRect logo = CGRectMake(x0 + 30, (H - 100) / 2, 100, 100);
        s->logo->setFrame(logo);
        const CGFloat x = logo.origin.x + logo.size.width + 10;
        s->name->setFrame(CGRectMake(x, 0, 200, H / 2));
        s->count->setFrame(CGRectMake(x, H / 2, 200, H / 2));
        s->button->setFrame(CGRectMake(x0, 0, 512, H));
    }
    // line2 is the 1-point divider between the halves. line3 underlines both halves, or only the
    // left one when there is no right category.
    m_line2->setFrame(CGRectMake(511, 0, 1, H));
    m_line3->setFrame(CGRectMake(0, H - 1, m_info2 ? 1024 : 512, 1));
}

void ResourceCell_iPad::btOnClick(UIButton* sender) {
    if (!sender) return;
    // A tag other than 1 or 2 selects nothing, and the touch is ignored.
    const auto& info = sender->tag() == 2 ? m_info2 : sender->tag() == 1 ? m_info1 : nullptr;
    // Nothing opens without a category or a navigation controller, so touches do nothing until
    // setNav is called.
    if (!info || !m_nav) return;
    // On the tablet the contents screen is titled with the category's name alone, or with an empty
    // string when the name is absent.
    m_nav->pushViewControlleranimated(
        QYResourceDownLoadViewController::make(info, m_SFNAME, m_XKNAME, info->FWXMC.value_or("")), true);
}
