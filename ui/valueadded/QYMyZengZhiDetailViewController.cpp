/*
 * Lists one value-added book's downloaded contents, grouped by category, and lets the user open or
 * delete them. group rebuilds arrayData from RunTimeState's download record on every
 * viewWillAppear, and the table reads arrayData through contentAt. Deleting a row edits arrayData
 * and the record together, so the row and section counts stay in step with the table's animations.
 * Opening passes through contentFolder, which keeps paths inside the value-added folder, and then
 * FolderOpening, which uses this screen's arrayToOpen and documentInteractionController and
 * reaches actionSheetclickedButtonAtIndex through the chooser.
 */
#include "ui/valueadded/QYMyZengZhiDetailViewController.h"

#include "core/RunTimeState.h"
#include "core/Utility.h"
#include "platform/archive/FolderListing.h"
#include "platform/media/ExternalProgram.h"
#include "ui/CellViews.h"
#include "ui/shell/NavChrome.h"
#include "ui/valueadded/QYZengZhiResourceViewController.h"
#include "ui/valueadded/FolderOpening.h"
#include "ui/valueadded/SavedFiles.h"
#include "ui/valueadded/ZengZhiDetailHeaderView.h"

namespace fs = std::filesystem;

namespace {

bool isPad() { return UIDevice::currentDevice().isPad(); }

// What differs between the devices.
struct DetailMetrics {
    // Header frame, row height, row and group fonts, and the style number passed to
    // Utility::getNavigateLabelFor.
    CGRect header;
    CGFloat rowHeight, rowFont, groupFont;
    int titleStyle;

    static const DetailMetrics kPad, kPhone;
    // Chosen on each call, so every metric follows the device the app runs on.
    static const DetailMetrics& current() { return isPad() ? kPad : kPhone; }
};

const DetailMetrics DetailMetrics::kPad{CGRectMake(0, 0, 1024, 230), 50, 19, 20, 1};
const DetailMetrics DetailMetrics::kPhone{CGRectMake(0, 0, 320, 115), 43, 15, 16, 2};

const UIColor kGrey = UIColor::fromRGB255(144, 144, 144);
const UIColor kGroupBackground = UIColor::fromRGB255(240, 240, 240);

}  // namespace

void QYMyZengZhiDetailViewController::registerNib() {
    for (const char* nib : {"QYMyZengZhiDetailViewController", "QYMyZengZhiDetailViewController_iPad"})
        Nib::registerController(nib, [nib] { return std::make_shared<QYMyZengZhiDetailViewController>(nib); });
}

std::shared_ptr<QYMyZengZhiDetailViewController> QYMyZengZhiDetailViewController::make(
    std::shared_ptr<AppreciationCodeInfo> info) {
    // The nib name is picked per device; registerNib registers both names.
    auto screen = std::make_shared<QYMyZengZhiDetailViewController>(isPad() ? "QYMyZengZhiDetailViewController_iPad"
                                                                            : "QYMyZengZhiDetailViewController");
    screen->setInfo(std::move(info));
    return screen;
}

QYMyZengZhiDetailViewController::QYMyZengZhiDetailViewController(std::string nibName)
    : UIViewController(std::move(nibName)) {
    // The header is built in the constructor, before the nib loads, so viewDidLoad can attach it
    // to the table at once.
    header = std::make_shared<ZengZhiDetailHeaderView>(DetailMetrics::current().header);
    // The tablet has no bar button: the header's "下载资源 " leads to the categories.
    if (isPad()) header->setBShowButton(true);
}

QYMyZengZhiDetailViewController::~QYMyZengZhiDetailViewController() {
    if (tableview) {
        tableview->setDataSource(nullptr);
        tableview->setDelegate(nullptr);
    }
}

void QYMyZengZhiDetailViewController::declareNibConnections(NibConnections& c) { c.outlet("tableview", tableview); }

std::shared_ptr<AppreciationBookInfo> QYMyZengZhiDetailViewController::bookOfInfo() const {
    // Only TSID, TSFM and TSMC are copied. Without an info the book is empty rather than null, so
    // the header and the resource screen always receive an object.
    auto book = std::make_shared<AppreciationBookInfo>();
    if (m_info) {
        book->TSID = m_info->TSID;
        book->TSFM = m_info->TSFM;
        book->TSMC = m_info->TSMC;
    }
    return book;
}

void QYMyZengZhiDetailViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    tableview->setTableHeaderView(header);
    // SF and XK become nullopt when there is no info.
    header->setData(bookOfInfo(), m_info ? m_info->SF : std::nullopt, m_info ? m_info->XK : std::nullopt);
    header->setNav(navigationController());
}

void QYMyZengZhiDetailViewController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    UIApplication::sharedApplication().setStatusBarStyle(UIStatusBarStyleDefault);
    const DetailMetrics& m = DetailMetrics::current();
    navigationItem()->setTitleView(Utility::getNavigateLabelFor(std::string(kTitle), m.titleStyle));
    NavChrome::dressBar(navigationController(), NavChrome::Bar::PushedList);
    NavChrome::setBackButton(this, this, &QYMyZengZhiDetailViewController::btOnExit);
    // The header's navigation controller is set again on each appearance, so it follows whichever
    // navigation controller shows the screen at that time.
    header->setNav(navigationController());
    // Only the phone gets the "下载" bar button; on the tablet the header's button takes its place.
    if (!isPad())
        navigationItem()->setRightBarButtonItem(
            NavChrome::barItem(NavChrome::twoCharacterButton("下载", 13), this, &QYMyZengZhiDetailViewController::btOnOK));
    // Rebuilding on each appearance picks up contents downloaded or deleted while the screen was
    // hidden.
    group();
}

void QYMyZengZhiDetailViewController::btOnExit() {
    if (auto* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

void QYMyZengZhiDetailViewController::btOnOK() {
    auto* navigation = navigationController();
    if (!navigation) return;
    // An absent SF or XK is passed on as an empty string.
    auto screen = QYZengZhiResourceViewController::make(bookOfInfo(), m_info ? m_info->SF.value_or("") : std::string(),
                                                        m_info ? m_info->XK.value_or("") : std::string());
    if (screen) navigation->pushViewControlleranimated(std::move(screen), true);
}

// ---- Groups ----

std::string QYMyZengZhiDetailViewController::groupTitle(const std::optional<std::string>& FWXMC, int count) {
    // For an absent name and a count of 2, the title is "：已下载2份".
    return FWXMC.value_or("") + "：已下载" + std::to_string(count) + "份";
}

void QYMyZengZhiDetailViewController::group() {
    // One group per category name, in the order the names first occur.
    std::vector<std::string> names;
    std::vector<std::vector<std::shared_ptr<AppreciationContentInfo>>> groups;
    // Without an info or a TSID, no saved entry matches, so the table shows no groups.
    const std::optional<std::string> bookid = m_info ? m_info->TSID : std::nullopt;
    for (const auto& saved : RunTimeState::sharedRun().arrayLocationSaved) {
        if (!saved || !bookid || saved->bookid != bookid) continue;
        for (const auto& content : saved->infocontent) {
            if (!content) continue;
            const std::string name = content->FWXMC.value_or("");
            size_t i = 0;
            while (i < names.size() && names[i] != name) ++i;
            if (i == names.size()) {
                names.push_back(name);
                groups.emplace_back();
            }
            groups[i].push_back(content);
        }
    }
    // The whole grouping is replaced, never merged, so rows deleted elsewhere disappear here too.
    arrayData = std::move(groups);
    tableview->reloadData();
}

std::shared_ptr<AppreciationContentInfo> QYMyZengZhiDetailViewController::contentAt(NSIndexPath ip) const {
    // Out-of-range sections or rows give nullptr rather than indexing past the vectors.
    if (ip.section < 0 || ip.section >= int(arrayData.size())) return nullptr;
    const auto& g = arrayData[size_t(ip.section)];
    if (ip.row < 0 || ip.row >= int(g.size())) return nullptr;
    return g[size_t(ip.row)];
}

int QYMyZengZhiDetailViewController::numberOfSectionsInTableView(UITableView*) { return int(arrayData.size()); }

int QYMyZengZhiDetailViewController::tableViewnumberOfRowsInSection(UITableView*, int section) {
    if (section < 0 || section >= int(arrayData.size())) return 0;
    return int(arrayData[size_t(section)].size());
}

std::shared_ptr<UITableViewCell> QYMyZengZhiDetailViewController::tableViewcellForRowAtIndexPath(
    UITableView* tableView, NSIndexPath indexPath) {
    auto cell = cellFor<UITableViewCell>(tableView, "UITableViewCell");
    cell->textLabel()->setFont(UIFont::systemFontOfSize(DetailMetrics::current().rowFont));
    cell->textLabel()->setTextColor(kGrey);
    auto content = contentAt(indexPath);
    cell->textLabel()->setText(content ? content->STMC.value_or("") : std::string());
    return cell;
}

CGFloat QYMyZengZhiDetailViewController::tableViewheightForRowAtIndexPath(UITableView*, NSIndexPath) {
    return DetailMetrics::current().rowHeight;
}

// Matches the 57-point height of the view built in tableViewviewForHeaderInSection.
CGFloat QYMyZengZhiDetailViewController::tableViewheightForHeaderInSection(UITableView*, int) { return 57; }

CGFloat QYMyZengZhiDetailViewController::tableViewheightForFooterInSection(UITableView*, int) { return 0; }

std::shared_ptr<UIView> QYMyZengZhiDetailViewController::tableViewviewForHeaderInSection(UITableView*, int section) {
    // The header view is 320 wide on both devices; the label sits at y 25 inside its 57-point
    // height.
    auto view = std::make_shared<UIView>(CGRectMake(0, 0, 320, 57));
    view->setBackgroundColor(kGroupBackground);
    auto label = std::make_shared<UILabel>(CGRectMake(15, 25, 305, 27));
    label->setBackgroundColor(kGroupBackground);
    label->setTextColor(kGrey);
    label->setFont(UIFont::systemFontOfSize(DetailMetrics::current().groupFont));
    // The emptiness check keeps front() from being called on an empty group.
    if (section >= 0 && section < int(arrayData.size()) && !arrayData[size_t(section)].empty()) {
        const auto& g = arrayData[size_t(section)];
        label->setText(groupTitle(g.front()->FWXMC, int(g.size())));
    }
    view->addSubview(label);
    return view;
}

void QYMyZengZhiDetailViewController::tableViewcommitEditingStyleforRowAtIndexPath(UITableView* tableView,
                                                                                   UITableViewCellEditingStyle style,
                                                                                   NSIndexPath indexPath) {
    auto content = contentAt(indexPath);
    // Only a delete of an existing row goes on; any other style, or a stale index path, leaves
    // both the table and the record untouched.
    if (style != UITableViewCellEditingStyleDelete || !content) return;
    // The record is changed first, so the next group() rebuild does not bring the row back.
    forget(content);
    auto& g = arrayData[size_t(indexPath.section)];
    g.erase(g.begin() + indexPath.row);
    // The last row of a group takes its section with it.
    if (g.empty()) {
        // arrayData loses the section before the table is told, so the counts the table asks for
        // during the animation already match.
        arrayData.erase(arrayData.begin() + indexPath.section);
        tableView->deleteSectionswithRowAnimation({indexPath.section}, UITableViewRowAnimationRight);
    } else {
        tableView->deleteRowsAtIndexPathswithRowAnimation({indexPath}, UITableViewRowAnimationRight);
    }
}

void QYMyZengZhiDetailViewController::forget(const std::shared_ptr<AppreciationContentInfo>& content) {
    // The record's entry, in every entry of this book: it stays deleted.
    const std::optional<std::string> bookid = m_info ? m_info->TSID : std::nullopt;
    auto same = [&](const std::shared_ptr<AppreciationContentInfo>& c) {
        // Matches the same object or any entry with the same NRID; entries without an NRID match
        // only by identity.
        return c == content || (c && c->NRID && c->NRID == content->NRID);
    };
    auto& run = RunTimeState::sharedRun();
    for (const auto& saved : run.arrayLocationSaved)
        if (saved && saved->bookid == bookid) std::erase_if(saved->infocontent, same);
    // An entry of this book left with no contents is dropped; deleting a book's last content
    // removes its whole entry.
    std::erase_if(run.arrayLocationSaved, [&](const auto& saved) {
        return saved && saved->bookid == bookid && saved->infocontent.empty();
    });
    // setLocationSaved runs only after both removals, so it sees the record without this content.
    run.setLocationSaved();

    // Its files go only where no content still saved, of any book, uses them.
    std::vector<SavedFiles::Use> remaining;
    for (const auto& saved : run.arrayLocationSaved)
        if (saved)
            for (const auto& c : saved->infocontent)
                if (c) remaining.push_back(SavedFiles::useOf(*c));
    SavedFiles::removeUnused(SavedFiles::useOf(*content), remaining);
}

void QYMyZengZhiDetailViewController::tableViewdidSelectRowAtIndexPath(UITableView*, NSIndexPath indexPath) {
    auto content = contentAt(indexPath);
    // Contents without a download path, or with an empty one, do nothing when tapped.
    if (!content || !content->downLoadPath || content->downLoadPath->empty()) return;
    OpenPdf(*content->downLoadPath);
}

// ---- Opening ----

std::optional<fs::path> QYMyZengZhiDetailViewController::contentFolder(const std::string& downLoadPath) {
    if (downLoadPath.empty()) return std::nullopt;
    // A record path that does not resolve inside Utility::zengzhiPath() gives nothing.
    auto real = ExternalProgram::realPathInside(Utility::zengzhiPath(), downLoadPath);
    std::error_code ec;
    // The error_code form of is_directory treats a failed check as "not a folder" instead of
    // throwing.
    if (!real || !fs::is_directory(*real, ec)) return std::nullopt;
    return real;
}

void QYMyZengZhiDetailViewController::OpenPdf(const std::string& path) {
    // FolderOpening reads the folder off the main loop, so the file or the chooser appears later,
    // and only if the screen is still there.
    if (const auto folder = contentFolder(path)) FolderOpening::open(this, *folder);
}

void QYMyZengZhiDetailViewController::actionSheetclickedButtonAtIndex(UIActionSheet*, int index) {
    // FolderOpening::chose ignores Cancel and any index outside arrayToOpen.
    FolderOpening::chose(this, index);
}
