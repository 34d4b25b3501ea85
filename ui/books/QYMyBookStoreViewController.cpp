/*
 * Lays out the user's shelf by hand inside a scroll view. viewDidLoad asks for the whole list in a
 * single request, and each good reply makes initviews rebuild the shelf from the request's own
 * data; no separate copy of the list is kept. ShelfMetrics places a cover image, a name label and
 * a transparent button for each book, using fixed positions on the tablet and gaps worked out from
 * the view's width on the phone. Button tags carry book IDs. btOnBookDetail looks those IDs up in
 * the same reply and pushes the detail on the controller given by setNav on the tablet, or on the
 * screen's own navigation controller on the phone.
 */
#include "ui/books/QYMyBookStoreViewController.h"

#include <algorithm>

#include "core/Utility.h"
#include "net/NetWorkLearning.h"
#include "net/Send.h"
#include "ui/books/QYBookStoreDetailViewController.h"
#include "platform/clients/ImageCache.h"
#include "ui/shell/NavChrome.h"

namespace {

bool isPad() { return UIDevice::currentDevice().isPad(); }

// Where the books of one device stand on the shelf.
struct ShelfMetrics {
    // Also selects the layout: a value of 4 takes the fixed tablet grid, and any other value takes
    // the phone formula.
    int perRow;
    // The vertical distance from the top of one row to the top of the next.
    CGFloat rowPitch;
    CGFloat coverWidth, coverHeight;
    CGFloat fontSize;
    NSTextAlignment alignment;

    // The cover of book i in a scroll view with these bounds. Rows start at
    // the top of the content, not of the part in view: a scroll view
    // inset below the bar would otherwise put the first row under it.
    CGRect cover(int i, CGRect b) const {
        // For example, book 7 at 3 per row sits in column 1 of row 2.
        const int c = i % perRow, r = i / perRow;
        // Tablet columns are 256 points apart, starting at x = 53, and rows start at y = 40. Book
        // 5 lands at (53 + 256, 40 + 280) = (309, 320).
        if (perRow == 4) return CGRectMake(53 + 256 * c, 40 + rowPitch * r, coverWidth, coverHeight);
        // 231 is three 77-point phone covers; the width that is left over is split into four equal
        // gaps, at each edge and between covers. At width 320, g = 22.25, so column 1 starts at
        // 22.25 × 2 + 77 = 121.5.
        const CGFloat g = (b.size.width - 231) / 4;
        return CGRectMake(g * (c + 1) + coverWidth * c, 13 + rowPitch * r, coverWidth, coverHeight);
    }
    CGRect label(CGRect cover) const {
        // On the tablet the label sits 5 points below the 200-point cover; on the phone it sits
        // right under the 107-point cover.
        if (perRow == 4) return CGRectMake(cover.origin.x, cover.origin.y + 200 + 5, 150, 35);
        return CGRectMake(cover.origin.x, cover.origin.y + 107, 77, 27);
    }
    // The content height for `n` books.
    CGFloat contentHeight(int n, CGRect b) const {
        const int rows = (n + perRow - 1) / perRow;
        // The content is never shorter than the view, plus a 10-point margin. For example, 9
        // tablet books make 3 rows × 280 = 840 points if the view is shorter.
        if (perRow == 4) return std::max(CGFloat(rows) * rowPitch, b.size.height) + 10;
        // The phone keeps the room of one row when the shelf is empty.
        return std::max(rowPitch * std::max(rows, 1), b.size.height) + 10;
    }

    static const ShelfMetrics kPad, kPhone;
};

// Fields in order: perRow, rowPitch, coverWidth, coverHeight, fontSize, alignment. The phone's
// 77-point cover width is the one the 231 in cover() assumes.
const ShelfMetrics ShelfMetrics::kPad{4, 280, 150, 200, 20, NSTextAlignmentLeft};
const ShelfMetrics ShelfMetrics::kPhone{3, 147, 77, 107, 16, NSTextAlignmentCenter};

}  // namespace

void QYMyBookStoreViewController::registerNib() {
    // Both device nibs are registered, and each factory passes its own name on to the screen.
    for (const char* nib : {"QYMyBookStoreViewController", "QYMyBookStoreViewController_iPad"})
        Nib::registerController(nib, [nib] { return std::make_shared<QYMyBookStoreViewController>(nib); });
}

std::shared_ptr<QYMyBookStoreViewController> QYMyBookStoreViewController::make(UINavigationController* nav) {
    // The nav stored here is read only on the tablet, by btOnBookDetail.
    auto screen = std::make_shared<QYMyBookStoreViewController>(isPad() ? "QYMyBookStoreViewController_iPad"
                                                                        : "QYMyBookStoreViewController");
    screen->setNav(nav);
    return screen;
}

QYMyBookStoreViewController::QYMyBookStoreViewController(std::string nibName) : UIViewController(std::move(nibName)) {}

QYMyBookStoreViewController::~QYMyBookStoreViewController() = default;

void QYMyBookStoreViewController::declareNibConnections(NibConnections& c) { c.outlet("scrollview", scrollview); }

void QYMyBookStoreViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    // The overlay stays up until NetWorkFinished hides it, whether the request succeeded or
    // failed.
    if (auto overlay = ProgressOverlay::showOn(view().get(), true)) overlay->setLabelText(kWaitText);
    // There is no paging: one request asks for kCount books from index 0.
    send(m_netWorkMyBookList, this, [](NetWorkMyBookList& r) {
        r.count = kCount;
        r.index = 0;
    });
}

void QYMyBookStoreViewController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    UIApplication::sharedApplication().setStatusBarStyle(UIStatusBarStyleDefault);
    navigationItem()->setTitleView(Utility::getNavigateLabelFor(std::string(kTitle), 2));
    // Embedded on the tablet, the screen has no bar of its own.
    if (isPad()) return;
    NavChrome::dressBar(navigationController(), NavChrome::Bar::Pushed);
    NavChrome::setBackButton(this, this, &QYMyBookStoreViewController::btOnExit);
}

void QYMyBookStoreViewController::btOnExit() {
    if (auto* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

void QYMyBookStoreViewController::NetWorkFinished(NetWork* request) {
    // Only the request this screen owns is handled.
    if (!request || request != m_netWorkMyBookList.get()) return;
    ProgressOverlay::hideOn(view().get(), true);
    // A failure leaves the shelf as it is, without a message.
    if (request->rCode != 1) return;
    initviews();
}

void QYMyBookStoreViewController::initviews() {
    // The subviews are copied first so that removing views does not disturb the loop. Views tagged
    // -1 survive every rebuild; everything else, including the covers from an earlier reply, is
    // removed.
    const auto subviews = scrollview->subviews();
    for (const auto& v : subviews)
        if (v->tag() != -1) v->removeFromSuperview();
    const ShelfMetrics& m = isPad() ? ShelfMetrics::kPad : ShelfMetrics::kPhone;
    const CGRect b = scrollview->bounds();
    const auto& books = m_netWorkMyBookList->datas;
    // Only non-null books advance i, so null entries leave no gaps, and i ends as the number of
    // books placed.
    int i = 0;
    for (const auto& book : books) {
        if (!book) continue;
        const CGRect frame = m.cover(i++, b);
        auto cover = std::make_shared<UIImageView>(frame);
        cover->setBackgroundColor(UIColor::clearColor());
        setImageWithURL(*cover, book->image);
        auto label = std::make_shared<UILabel>(m.label(frame));
        label->setBackgroundColor(UIColor::clearColor());
        label->setTextColor(UIColor::fromRGB255(43, 43, 43));
        label->setFont(UIFont::systemFontOfSize(m.fontSize));
        label->setTextAlignment(m.alignment);
        label->setText(book->bookname.value_or(""));
        // The button has the cover's frame and is added after the cover, so it lies above the
        // cover and receives its taps.
        auto button = UIButton::buttonWithType(UIButtonTypeCustom);
        button->setFrame(frame);
        button->setTag(book->ID);
        button->addTargetactionforControlEvents(this, &QYMyBookStoreViewController::btOnBookDetail,
                                                UIControlEventTouchUpInside);
        scrollview->addSubview(cover);
        scrollview->addSubview(label);
        scrollview->addSubview(button);
    }
    // Content width stays at the view's width; only the height grows with the number of books
    // placed.
    scrollview->setContentSize(CGSizeMake(b.size.width, m.contentHeight(i, b)));
}

void QYMyBookStoreViewController::btOnBookDetail(UIButton* sender) {
    // Before any reply there is no list to search, and the tap does nothing.
    if (!sender || !m_netWorkMyBookList) return;
    for (const auto& book : m_netWorkMyBookList->datas) {
        if (!book || book->ID != sender->tag()) continue;
        // On the tablet the screen is embedded and pushes on the controller given by setNav; if
        // none was given, nothing is pushed.
        UINavigationController* navigation = isPad() ? m_nav : navigationController();
        if (auto screen = makeBookStoreDetailViewController(book); screen && navigation)
            navigation->pushViewControlleranimated(std::move(screen), true);
        return;
    }
}

// ---- Screens opened from here ----

std::shared_ptr<UIViewController> QYMyBookStoreViewController::makeBookStoreDetailViewController(
    const std::shared_ptr<BookStoreInfo>& info) {
    // Kept virtual so a subclass can supply a different detail screen.
    return QYBookStoreDetailViewController::make(info);
}
