/*
 * Lays out a horizontally paging strip of remote pictures over a background image view, with page
 * dots along the bottom, and reports a tap to a delegate it does not own, as a picture index. The
 * setup method tears down any previous strip and dots before building new ones, so it can be
 * called again with new addresses. scrollViewDidScroll keeps the dots in step with the scroll
 * offset. The tap handler maps a touch back to a picture index with the same page width and
 * pictures per page as the layout.
 */
#include "ui/shell/ScrollViewWithImages.h"

#include <cmath>

#include "core/Utility.h"
#include "platform/clients/ImageCache.h"
#include "platform/kit/Nib.h"

void ScrollViewWithImages::registerNibClass() {
    Nib::registerViewClass("ScrollViewWithImages",
                           [](CGRect frame) { return std::make_shared<ScrollViewWithImages>(frame); });
}

ScrollViewWithImages::ScrollViewWithImages(CGRect frame) : UIView(frame) {
    setBackgroundColor(UIColor::clearColor());
    m_backgroundImageView = std::make_shared<UIImageView>(bounds());
    addSubview(m_backgroundImageView);
}

// Detaching the delegate stops the scroll view from calling back into a destroyed strip if
// something else still holds it.
ScrollViewWithImages::~ScrollViewWithImages() {
    if (m_scrollView) m_scrollView->setDelegate(nullptr);
}

void ScrollViewWithImages::setBNOShowPageCtrl(bool b) {
    m_bNOShowPageCtrl = b;
    if (m_pageCtrl) m_pageCtrl->setHidden(b);
}

void ScrollViewWithImages::setupImagesByArraybackImagesAaaryoffsetstartPositionOnceShow(
    const std::vector<std::optional<std::string>>& images, const std::optional<std::string>& backImage,
    CGSize offset, CGPoint start, int onceShow) {
    // A value below 1 leaves the previous strip untouched and keeps the later divisions by the
    // per-page count away from zero.
    if (onceShow < 1) return;
    m_coutbyonce = onceShow;
    m_count = static_cast<int>(images.size());

    if (m_scrollView) {
        m_scrollView->setDelegate(nullptr);
        m_scrollView->removeFromSuperview();
        m_scrollView.reset();
    }
    if (m_pageCtrl) {
        m_pageCtrl->removeFromSuperview();
        m_pageCtrl.reset();
    }

    const CGRect b = bounds();
    // The start point insets the strip on both sides: start (10, 5) in a 320 by 150 banner gives a
    // 300 by 140 strip at (10, 5).
    m_scrollView = std::make_shared<UIScrollView>(CGRectMake(b.origin.x + start.x, b.origin.y + start.y,
                                                             b.size.width - 2 * start.x,
                                                             b.size.height - 2 * start.y));
    m_scrollView->setPagingEnabled(true);
    m_scrollView->setShowsHorizontalScrollIndicator(false);
    m_scrollView->setShowsVerticalScrollIndicator(false);
    m_scrollView->setScrollsToTop(false);
    m_scrollView->setDelegate(this);
    addSubview(m_scrollView);

    const CGFloat W = m_scrollView->frame().size.width;
    const CGFloat H = m_scrollView->frame().size.height;
    const int P = m_coutbyonce;
    // Whole pages: a last page that is only partly filled still counts.
    const int pages = (m_count + P - 1) / P;
    m_scrollView->setContentSize(CGSizeMake(pages * W, H));

    // The strip may outlive the banner until the current event ends.
    auto tap = std::make_shared<UITapGestureRecognizer>([weak = weak_from_this()](UITapGestureRecognizer* g) {
        if (auto self = weak.lock()) static_cast<ScrollViewWithImages*>(self.get())->singleTapGestureCaptured(g);
    });
    tap->setCancelsTouchesInView(false);
    m_scrollView->addGestureRecognizer(tap);

    // The dots fill the banner's bottom 14 points. They take the stored flag, and
    // setBNOShowPageCtrl can change it later.
    m_pageCtrl = std::make_shared<UIPageControl>(CGRectMake(b.origin.x, b.size.height - 14, b.size.width, 14));
    m_pageCtrl->setNumberOfPages(pages);
    m_pageCtrl->setCurrentPage(0);
    m_pageCtrl->setCurrentPageIndicatorTintColor(UIColor::fromRGB255(164, 213, 249));
    addSubview(m_pageCtrl);
    m_pageCtrl->setHidden(m_bNOShowPageCtrl);

    const std::shared_ptr<UIImage> back = backImage ? Utility::GetPic(*backImage) : nullptr;
    int j = 0;
    for (int p = 0; p < pages && j < m_count; ++p) {
        for (int s = 0; s < P && j < m_count; ++s, ++j) {
            // Each page of width W is split into P equal slots, and each picture is inset by
            // offset.width on both sides: with W 300, P 3 and offset.width 5, picture 4 (page 1,
            // slot 1) sits at x 405 with width 90.
            const CGRect f =
                CGRectMake(offset.width + p * W + s * (W / P), 0, W / P - 2 * offset.width, H);
            if (backImage) {
                auto bv = std::make_shared<UIImageView>(f);
                bv->setImage(back);
                m_scrollView->addSubview(bv);
            }
            auto iv = std::make_shared<UIImageView>(f);
            // The tag is the picture's index across all pages, matching the addresses vector.
            iv->setTag(j);
            setImageWithURL(*iv, images[static_cast<size_t>(j)]);
            m_scrollView->addSubview(iv);
        }
    }
}

void ScrollViewWithImages::scrollViewDidScroll(UIScrollView* scrollView) {
    if (!m_pageCtrl || scrollView != m_scrollView.get()) return;
    const CGFloat W = m_scrollView->frame().size.width;
    if (W <= 0) return;
    // The page number switches at the halfway point: with W 300, an offset of 149 gives
    // floor(-1/300)+1 = 0 and an offset of 150 gives 1.
    const double page = std::floor((scrollView->contentOffset().x - W / 2) / W) + 1;
    m_pageCtrl->setCurrentPage(static_cast<int>(page));
}

void ScrollViewWithImages::singleTapGestureCaptured(UITapGestureRecognizer* gesture) {
    if (!m_scrollView || m_coutbyonce < 1 || !gesture) return;
    const CGFloat W = m_scrollView->frame().size.width;
    if (W <= 0) return;
    const CGFloat x = gesture->locationInView(m_scrollView.get()).x;
    if (x < 0) return;
    // The x is in content coordinates, so the page is included: with W 300 and P 1, x 650 gives
    // index 2. A tap on an inset gap counts for the slot it falls in, and an empty slot at the end
    // of the last page gives an index of at least m_count and is dropped.
    const int index = static_cast<int>(x / (W / m_coutbyonce));
    if (index >= m_count) return;
    if (m_delegate) m_delegate->ClickedAtImageIndexview(index, this);
}
