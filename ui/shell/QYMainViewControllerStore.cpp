// The home screen's store tab (104): the index request, the layout built into
// `bookStoreView` (banner, then one block per category with its "更多" link
// and first covers), the phone banner and the tablet carousel.

#include <algorithm>

#include "core/Utility.h"
#include "net/NetWorkLearning.h"
#include "net/Send.h"
#include "platform/clients/ImageCache.h"
#include "ui/shell/QYMainViewController.h"

namespace {

// The numbers of the layout on each device.
struct StoreMetrics {
    double margin;         // name and "更多" labels from the edges
    double header;         // header height
    double line;           // separator height
    double coverGap;       // header bottom + 1 to the cover row
    int covers;            // covers per category
    CGSize cover;
    double blockHeight;    // cover row top to the next block, less 15
};

// Each category block moves y down by header + 1 + coverGap + blockHeight + 15: 368 points on the
// tablet and 192 on the phone.
constexpr StoreMetrics kPad{30, 64, 1, 24, 4, {158, 210}, 264};
constexpr StoreMetrics kPhone{15, 32, 0.5, 12, 3, {79, 105}, 132};

// The caller sizes the frame to the text with the same 18-point font, so the label fits its one
// line exactly.
std::shared_ptr<UILabel> headerLabel(const std::string& text, CGRect frame) {
    auto label = std::make_shared<UILabel>(frame);
    label->setText(text);
    label->setFont(UIFont::systemFontOfSize(18));
    label->setTextColor(UIColor::fromRGB255(42, 42, 42));
    label->setBackgroundColor(UIColor::clearColor());
    return label;
}

}  // namespace

// The overlay is shown before sending. initBookStore later reads datas and arrayAdv from this same
// request object.
void QYMainViewController::ReqBookStore() {
    showWaitOverlay();
    send(m_netWorkGetBookStoreIndex, this);
}

// The views were recorded weakly by initBookStore's add, so any already released are skipped, and
// views this method did not record stay in bookStoreView. The carousel loses its data source and
// delegate before release, so it stops calling back into this controller.
void QYMainViewController::clearStoreLayout() {
    for (const auto& weak : m_storeViews)
        if (auto view = weak.lock()) view->removeFromSuperview();
    m_storeViews.clear();
    if (bannerCarousel) {
        bannerCarousel->setDataSource(nullptr);
        bannerCarousel->setDelegate(nullptr);
        bannerCarousel.reset();
    }
}

void QYMainViewController::initBookStore() {
    // The index this layout shows; taps and banners read it until the next
    // successful reply.
    if (m_netWorkGetBookStoreIndex) {
        m_storeCategories = m_netWorkGetBookStoreIndex->datas;
        m_storeBanner = m_netWorkGetBookStoreIndex->arrayAdv;
    }
    // Clearing comes after the copy and before any new view, so the rebuilt carousel's reloadData
    // counts the new banner list.
    clearStoreLayout();

    const bool pad = isPad();
    const StoreMetrics& m = pad ? kPad : kPhone;
    const CGRect B = bookStoreView->bounds();
    // Every view added through here can be removed by the next clearStoreLayout.
    auto add = [this](std::shared_ptr<UIView> view) {
        m_storeViews.push_back(view);
        bookStoreView->addSubview(std::move(view));
    };

    double y = 0;
    if (pad) {
        // The delegate and data source must be set before reloadData, or the carousel would not
        // ask numberOfItemsInCarousel; the blocks start at y 300 below it.
        auto carousel = std::make_shared<CarouselView>(CGRectMake(0, 0, 1024, 300));
        carousel->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        carousel->setBackgroundColor(UIColor::fromRGB255(240, 240, 240));
        carousel->setType(CarouselTypeCoverFlow);
        carousel->setPagingEnabled(false);
        bannerCarousel = carousel;
        carousel->setDelegate(this);
        carousel->setDataSource(this);
        add(carousel);
        carousel->reloadData();
        y = carousel->frame().origin.y + carousel->frame().size.height;
    } else {
        // On the phone the blocks start below bookad1, which is not recorded by add and so
        // survives clearing.
        y = bookad1->frame().origin.y + bookad1->frame().size.height;
    }

    const UIFont headerFont = UIFont::systemFontOfSize(18);
    const UIColor lineColor = UIColor::fromRGB255(157, 157, 160);
    const double moreWidth = sizeWithFont(std::string("更多"), headerFont).width;
    // On the tablet 680 is four 158-point covers plus 24 at each side, and the rest is split over
    // the three gaps: a width of 1024 gives about 114.67, so the last cover ends at 1000. On the
    // phone 237 is three covers, split over four gaps: a width of 320 gives 20.75 on each side and
    // between covers.
    const double gap = pad ? (B.size.width - 680) / 3 : (B.size.width - 237) / 4;

    for (size_t i = 0; i < m_storeCategories.size(); ++i) {
        const auto& category = m_storeCategories[i];
        // A null category still takes a block with an empty name and no covers; its "更多" tap is
        // ignored by btOnBookCategory.
        const std::string name = category ? category->name.value_or("") : "";

        add(headerLabel(name, CGRectMake(B.origin.x + m.margin, y, sizeWithFont(name, headerFont).width, m.header)));
        const CGRect moreFrame =
            CGRectMake(B.origin.x + B.size.width - m.margin - moreWidth, y, moreWidth, m.header);
        add(headerLabel("更多", moreFrame));
        auto more = std::make_shared<UIButton>(moreFrame);
        more->setBackgroundColor(UIColor::clearColor());
        // The tag is the category's index in m_storeCategories, which btOnBookCategory checks
        // again before use.
        more->setTag(int(i));
        more->addTargetactionforControlEvents(this, &QYMainViewController::btOnBookCategory,
                                              UIControlEventTouchUpInside);
        add(more);

        auto separator = [&](double lineY) {
            auto line = std::make_shared<UIView>(CGRectMake(0, lineY, B.size.width, m.line));
            line->setBackgroundColor(lineColor);
            add(line);
        };
        separator(y + m.header);
        // The first block has a line only under its header; later blocks also get one at their top
        // edge.
        if (i > 0) separator(y);

        // With block top Y on the phone, the cover row starts at Y + 32 + 1 + 12 = Y + 45.
        const double t = y + m.header + 1 + m.coverGap;
        const size_t shown = category ? std::min<size_t>(category->bookStoreInfos.size(), size_t(m.covers)) : 0;
        for (size_t k = 0; k < shown; ++k) {
            const auto& book = category->bookStoreInfos[k];
            // A null book is skipped but k still advances, so its slot stays empty rather than
            // shifting the covers left.
            if (!book) continue;
            const double x = pad ? 24 + k * (m.cover.width + gap) : gap * (k + 1) + k * m.cover.width;
            const CGRect coverFrame = CGRectMake(x, t, m.cover.width, m.cover.height);

            auto shadow = std::make_shared<UIImageView>(Utility::GetPic("bookstore_shadow"));
            shadow->setFrame(pad ? CGRectMake(x - 22, t - 2, 197, 244) : CGRectMake(x - 11, t - 1, 98.5, 122));
            add(shadow);
            auto cover = std::make_shared<UIImageView>(coverFrame);
            cover->setBackgroundColor(UIColor::clearColor());
            setImageWithURL(*cover, book->image);
            add(cover);
            // The frame image is added after the cover so it lies on top, and the button last so
            // it takes the taps.
            auto frameView = std::make_shared<UIImageView>(Utility::GetPic("bookstore_topview"));
            frameView->setFrame(coverFrame);
            add(frameView);
            auto bookName = std::make_shared<UILabel>(
                CGRectMake(x, t + m.cover.height, m.cover.width, m.blockHeight - m.cover.height));
            bookName->setText(book->bookname.value_or(""));
            bookName->setFont(UIFont::systemFontOfSize(16));
            bookName->setTextColor(UIColor::fromRGB255(43, 43, 43));
            bookName->setTextAlignment(NSTextAlignmentCenter);
            bookName->setBackgroundColor(UIColor::clearColor());
            add(bookName);
            auto button = std::make_shared<UIButton>(coverFrame);
            // The tag is the book ID, not an index; openBookDetail opens the first book found with
            // that ID.
            button->setTag(book->ID);
            button->addTargetactionforControlEvents(this, &QYMainViewController::btOnBookDetail,
                                                    UIControlEventTouchUpInside);
            add(button);
        }
        y = t + m.blockHeight + 15;
    }

    // The content is never shorter than the view, plus 10 points of bottom padding.
    bookStoreView->setContentSize(CGSizeMake(B.size.width, std::max(y, B.size.height) + 10));

    if (!pad) {
        // A banner book without a picture keeps its place with an empty image.
        std::vector<std::optional<std::string>> addresses;
        for (const auto& book : m_storeBanner) addresses.push_back(book ? book->image_adv : std::nullopt);
        // One picture per page, with no picture under each and no insets.
        bookad1->setupImagesByArraybackImagesAaaryoffsetstartPositionOnceShow(addresses, std::nullopt,
                                                                             CGSizeMake(0, 0), CGPointMake(0, 0), 1);
    }
}

void QYMainViewController::btOnBookCategory(UIButton* sender) {
    if (!sender) return;
    const int index = sender->tag();
    // The tag may outlast a reply that shrank the list, so it is checked against the current
    // categories.
    if (index < 0 || index >= int(m_storeCategories.size()) || !m_storeCategories[index]) return;
    pushScreen(makeBookStoreListViewController(m_storeCategories[index]));
}

void QYMainViewController::btOnBookDetail(UIButton* sender) {
    if (sender) openBookDetail(sender->tag());
}

// Categories and books are searched in order, and an unknown ID opens nothing.
void QYMainViewController::openBookDetail(int bookId) {
    for (const auto& category : m_storeCategories) {
        if (!category) continue;
        for (const auto& book : category->bookStoreInfos)
            if (book && book->ID == bookId) {
                pushScreen(makeBookStoreDetailViewController(book));
                return;
            }
    }
}

void QYMainViewController::ClickedAtImageIndexview(int index, ScrollViewWithImages* banner) {
    if (!banner || banner != bookad1.get()) return;
    // Banner indexes map straight onto m_storeBanner, because the addresses were built one per
    // entry in the same order, null entries included.
    if (index < 0 || index >= int(m_storeBanner.size()) || !m_storeBanner[index]) return;
    pushScreen(makeBookStoreDetailViewController(m_storeBanner[index]));
}

// Null entries count too; they show an empty rounded item.
int QYMainViewController::numberOfItemsInCarousel(CarouselView*) { return int(m_storeBanner.size()); }

std::shared_ptr<UIView> QYMainViewController::carouselviewForItemAtIndexreusingView(CarouselView*, int index,
                                                                                   std::shared_ptr<UIView>) {
    // The reusing view is ignored, and each item is a new 527 by 258 picture with corners rounded
    // to 20.
    auto item = std::make_shared<UIImageView>(CGRectMake(0, 0, 527, 258));
    if (index >= 0 && index < int(m_storeBanner.size()) && m_storeBanner[index])
        setImageWithURL(*item, m_storeBanner[index]->image_adv);
    item->layer().setMasksToBounds(true);
    item->layer().setCornerRadius(20);
    item->layer().setBorderWidth(0);
    item->layer().setBorderColor(UIColor::blackColor());
    return item;
}

double QYMainViewController::carouselvalueForOptionwithDefault(CarouselView*, CarouselOption option, double value) {
    switch (option) {
        // Only spacing and tilt are changed; every other option keeps the carousel's own default.
        case CarouselOptionSpacing: return 0.7;
        case CarouselOptionTilt: return 0.2222;
        default: return value;
    }
}
