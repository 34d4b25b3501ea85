/*
 * Drives the province and subject picker. viewDidLoad shows a wait overlay and sends the one
 * request, and NetWorkFinished redraws both columns once the reply reports success. listOf is the
 * single place that maps a column to its list, and the row counts, titles and final choice all
 * read through it. The delegate hears the result only from btOnOK, after which the screen pops
 * itself.
 */
#include "ui/valueadded/QYAreaSubjectSelectViewController.h"

#include "core/Log.h"
#include "net/NetWorkAppreciation.h"
#include "net/Send.h"
#include "ui/valueadded/ZengZhiBar.h"

void QYAreaSubjectSelectViewController::registerNib() {
    // A screen built this way has neither a province list nor a delegate; make sets both after
    // construction.
    Nib::registerController(kNib, [] { return std::make_shared<QYAreaSubjectSelectViewController>(kNib); });
}

std::shared_ptr<QYAreaSubjectSelectViewController> QYAreaSubjectSelectViewController::make(
    std::optional<List> arraydata, QYAreaSubjectSelectDelegate* delegate) {
    auto screen = std::make_shared<QYAreaSubjectSelectViewController>(kNib);
    screen->setArraydata(std::move(arraydata));
    screen->setDelegate(delegate);
    return screen;
}

QYAreaSubjectSelectViewController::QYAreaSubjectSelectViewController(std::string nibName)
    : UIViewController(std::move(nibName)) {}

QYAreaSubjectSelectViewController::~QYAreaSubjectSelectViewController() {
    // The picker is told to drop this screen as data source and delegate, so a picker still alive
    // afterwards no longer calls into it.
    if (picker) {
        picker->setDataSource(nullptr);
        picker->setDelegate(nullptr);
    }
}

void QYAreaSubjectSelectViewController::declareNibConnections(NibConnections& c) { c.outlet("picker", picker); }

void QYAreaSubjectSelectViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    // The picker starts below the bar on every system.
    if (UIDevice::currentDevice().systemVersionValue() >= 7.0) setEdgesForExtendedLayout(UIRectEdgeNone);
    // The province column shows its rows from the start.
    picker->reloadAllComponents();
    // The request goes out after the first reload, so a province list given by the opener shows
    // before the reply arrives.
    req();
}

void QYAreaSubjectSelectViewController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    NavChrome::dressBar(navigationController(), NavChrome::Bar::PhonePushed);
    ZengZhiBar::setItems(this, kTitle, "btn_back", "返回", &QYAreaSubjectSelectViewController::btOnExit,
                         &QYAreaSubjectSelectViewController::btOnOK);
}

void QYAreaSubjectSelectViewController::req() {
    // Earlier overlays are removed without animation before a new one is shown, so calling req
    // again never stacks two overlays.
    ProgressOverlay::hideAllOn(view().get(), false);
    if (auto overlay = ProgressOverlay::showOn(view().get(), true)) overlay->setLabelText(kWaitText);
    send(m_network, this);
}

void QYAreaSubjectSelectViewController::NetWorkFinished(NetWork* request) {
    // A null request or a reply from any other request is ignored.
    if (!request || request != m_network.get()) return;
    // A failed reply leaves the subject column empty, without a message.
    if (request->rCode == 1) picker->reloadAllComponents();
    ProgressOverlay::hideOn(view().get(), true);
}

const QYAreaSubjectSelectViewController::List* QYAreaSubjectSelectViewController::listOf(int component) const {
    static const List none;
    // An opener's list in arraydata wins over the server's provinces, even when it is empty. Until
    // a successful reply, both server columns read as the shared empty list and report 0 rows.
    if (component == 0) {
        if (arraydata) return &*arraydata;
        return m_network && m_network->rCode == 1 ? &m_network->shenfens : &none;
    }
    if (component == 1) return m_network && m_network->rCode == 1 ? &m_network->xuekes : &none;
    return nullptr;
}

int QYAreaSubjectSelectViewController::pickerViewnumberOfRowsInComponent(UIPickerView*, int component) {
    const List* list = listOf(component);
    return list ? int(list->size()) : 0;
}

std::optional<std::string> QYAreaSubjectSelectViewController::pickerViewtitleForRowforComponent(UIPickerView*,
                                                                                                int row,
                                                                                                int component) {
    const List* list = listOf(component);
    // Rows out of range and null entries give no title.
    if (!list || row < 0 || size_t(row) >= list->size() || !(*list)[size_t(row)]) return std::nullopt;
    return (*list)[size_t(row)]->MC;
}

std::shared_ptr<XueKeAndShengFenInfo> QYAreaSubjectSelectViewController::selectedIn(int component) const {
    const List* list = listOf(component);
    const int row = picker->selectedRowInComponent(component);
    // A column without rows has nothing to hand back.
    if (!list || row < 0 || size_t(row) >= list->size()) return nullptr;
    return (*list)[size_t(row)];
}

void QYAreaSubjectSelectViewController::btOnOK() {
    auto area = selectedIn(0);
    auto xueke = selectedIn(1);
    // A side with nothing selected logs as empty; with both empty, the line is a single space.
    Log::line((area ? area->MC.value_or("") : "") + " " + (xueke ? xueke->MC.value_or("") : ""));
    // The delegate is called before the pop, while this screen is still on the navigation stack.
    if (m_delegate) m_delegate->QYAreaSubjectSelectEndByXuekeArea(xueke, area);
    if (auto* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

void QYAreaSubjectSelectViewController::btOnExit() {
    if (auto* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}
