/*
 * Phone row of a value-added book. The constructor builds the background, dotted line, cover and
 * name once. SetInfo only changes the image and the text. layoutSubviews derives every frame from
 * the current bounds.
 */
#include "ui/valueadded/iMyZengZhiListCell.h"

#include "core/Utility.h"
#include "platform/clients/ImageCache.h"
#include "ui/CellViews.h"


iMyZengZhiListCell::iMyZengZhiListCell(UITableViewCellStyle style, std::string reuseIdentifier)
    : UITableViewCell(style, std::move(reuseIdentifier)) {
    setBackgroundColor(UIColor::clearColor());
    setSelectionStyle(UITableViewCellSelectionStyleNone);
    m_bkview = makeCellImage("bg_page_gray.png");
    m_lineview = makeCellImage("class_dotline_az");
    m_imageFengmian = makeCellImage(nullptr);
    m_labelname = makeCellLabel(18, UIColor::blackColor(), 2);
    // The order sets the stacking: the background is at the bottom, then the line, then the cover,
    // and the name is on top.
    for (const std::shared_ptr<UIView>& v : std::initializer_list<std::shared_ptr<UIView>>{
             m_bkview, m_lineview, m_imageFengmian, m_labelname})
        contentView()->addSubview(v);
}

void iMyZengZhiListCell::SetInfo(const std::shared_ptr<AppreciationCodeInfo>& info) {
    // A null info clears the cover and the name so a reused row keeps nothing of the earlier book.
    setImageWithURL(*m_imageFengmian, info ? info->TSFM : std::nullopt);
    m_labelname->setText(info ? info->TSMC.value_or("") : std::string());
    setNeedsLayout();
}

void iMyZengZhiListCell::layoutSubviews() {
    UITableViewCell::layoutSubviews();
    const CGRect b = bounds();
    const CGFloat w = b.size.width, h = b.size.height;
    m_bkview->setFrame(b);
    m_lineview->setFrame(CGRectMake(0, h - 1, w, 1));
    // The 65 by 90 cover is centred vertically. With a width of 320 the name starts at 85, is 230
    // wide, and is 45 tall.
    const CGRect cover = CGRectMake(10, (h - 90) / 2, 65, 90);
    m_imageFengmian->setFrame(cover);
    const CGFloat nameX = CGRectGetMaxX(cover) + 10;
    m_labelname->setFrame(CGRectMake(nameX, cover.origin.y, w - nameX - 5, cover.size.height / 2));
}
