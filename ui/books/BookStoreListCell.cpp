/*
 * Builds and lays out the grid rows from one of two fixed metric sets. The constructor makes a
 * cover, a name label and a button for each slot with empty frames. SetInfos fills or hides them,
 * and layoutSubviews places them from the cell's width each time the cell is laid out. The phone
 * and tablet classes only choose the metrics and wrap SetInfos in setters with a fixed number of
 * arguments.
 */
#include "ui/books/BookStoreListCell.h"

#include "core/Utility.h"
#include "platform/clients/ImageCache.h"

// Fields in order: slots, row height, cover width, cover height, cover top. The phone row holds 3
// covers of 77 by 107, the tablet row 4 covers of 154 by 214.
const BookGridMetrics BookGridMetrics::kPhone{3, 160, 77, 107, 15, BookStoreListCell::kIdentifier};
const BookGridMetrics BookGridMetrics::kPad{4, 276, 154, 214, 30, BookStoreListCell4Pad::kIdentifier};

CGFloat BookGridMetrics::coverX(int k, CGFloat width) const {
    if (slots == 3) {
        // Three equal gaps between and around the covers.
        const CGFloat g = (width - 231) / 4;
        return g * (k + 1) + coverWidth * k;
    }
    // A 25-point margin on both sides and equal gaps between the covers.
    const CGFloat g = (width - 666) / 3;
    return 25 + (g + coverWidth) * k;
}

BookStoreGridCell::BookStoreGridCell(const BookGridMetrics& metrics, UITableViewCellStyle style,
                                     std::string reuseIdentifier)
    : UITableViewCell(style, std::move(reuseIdentifier)), m_metrics(metrics) {
    setBackgroundColor(UIColor::clearColor());
    setSelectionStyle(UITableViewCellSelectionStyleNone);
    UIView* content = contentView();
    m_lineview = std::make_shared<UIImageView>(Utility::GetPic("bkclear"));
    m_lineview->setBackgroundColor(UIColor::clearColor());
    content->addSubview(m_lineview);
    // One cover, name and button per slot; the buttons are added last, so each lies above its
    // cover.
    const auto n = size_t(metrics.slots);
    m_cover.resize(n);
    m_name.resize(n);
    m_button.resize(n);
    for (auto& cover : m_cover) {
        cover = std::make_shared<UIImageView>(CGRectZero);
        content->addSubview(cover);
    }
    for (auto& name : m_name) {
        name = std::make_shared<UILabel>(CGRectZero);
        name->setFont(UIFont::systemFontOfSize(16));
        name->setTextColor(UIColor::fromRGB255(43, 43, 43));
        name->setBackgroundColor(UIColor::clearColor());
        name->setTextAlignment(NSTextAlignmentLeft);
        name->setNumberOfLines(1);
        content->addSubview(name);
    }
    // The buttons lie invisibly over their covers.
    for (auto& button : m_button) {
        button = UIButton::buttonWithType(UIButtonTypeCustom);
        content->addSubview(button);
    }
}

void BookStoreGridCell::SetInfos(const std::vector<std::shared_ptr<BookStoreInfo>>& infos) {
    for (size_t k = 0; k < m_cover.size(); ++k) {
        // Slots past the end of `infos` are treated like nullptr entries.
        const BookStoreInfo* info = k < infos.size() ? infos[k].get() : nullptr;
        const bool present = info != nullptr;
        if (present) {
            setImageWithURL(*m_cover[k], info->image);
            // An absent book name shows as empty text. An emptied slot keeps its old text and
            // image but is hidden.
            m_name[k]->setText(info->bookname.value_or(""));
        }
        m_cover[k]->setHidden(!present);
        m_name[k]->setHidden(!present);
        m_button[k]->setHidden(!present);
    }
    setNeedsLayout();
}

void BookStoreGridCell::layoutSubviews() {
    UITableViewCell::layoutSubviews();
    const CGRect b = bounds();
    // The separator is a strip one point high along the bottom of the cell.
    m_lineview->setFrame(CGRectMake(b.origin.x, b.origin.y + b.size.height - 1, b.size.width, 1));
    for (size_t k = 0; k < m_cover.size(); ++k) {
        const CGRect cover = CGRectMake(m_metrics.coverX(int(k), b.size.width), m_metrics.coverTop,
                                        m_metrics.coverWidth, m_metrics.coverHeight);
        m_cover[k]->setFrame(cover);
        // The name sits directly under its cover, as wide as the cover and 27 points high.
        m_name[k]->setFrame(CGRectMake(cover.origin.x, cover.origin.y + cover.size.height, cover.size.width, 27));
        m_button[k]->setFrame(cover);
    }
}

BookStoreListCell::BookStoreListCell(UITableViewCellStyle style, std::string reuseIdentifier)
    : BookStoreGridCell(BookGridMetrics::kPhone, style, std::move(reuseIdentifier)) {}

void BookStoreListCell::SetInfo1Info2Info3(const std::shared_ptr<BookStoreInfo>& info1,
                                           const std::shared_ptr<BookStoreInfo>& info2,
                                           const std::shared_ptr<BookStoreInfo>& info3) {
    SetInfos({info1, info2, info3});
}

BookStoreListCell4Pad::BookStoreListCell4Pad(UITableViewCellStyle style, std::string reuseIdentifier)
    : BookStoreGridCell(BookGridMetrics::kPad, style, std::move(reuseIdentifier)) {}

void BookStoreListCell4Pad::SetInfo1Info2Info3Info4(const std::shared_ptr<BookStoreInfo>& info1,
                                                    const std::shared_ptr<BookStoreInfo>& info2,
                                                    const std::shared_ptr<BookStoreInfo>& info3,
                                                    const std::shared_ptr<BookStoreInfo>& info4) {
    SetInfos({info1, info2, info3, info4});
}
