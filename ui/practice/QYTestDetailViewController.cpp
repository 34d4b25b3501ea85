/*
 * Runs the practice screen: it reads the daily points, fetches one random question at a time onto
 * a QuestionView card, and judges the choice when "下一题" is tapped. Replies all arrive in
 * NetWorkFinished. A points read leads to the first question request, and a question reply
 * rebuilds the card after tallying the previous one. runningCount is the shared points count that
 * both judging and the points write use. In notebook mode viewDidLoad only shows the handed
 * question and sends nothing. The explanation panel slides in from the right edge and is sized to
 * its texts.
 */
#include "ui/practice/QYTestDetailViewController.h"

#include <algorithm>
#include <utility>

#include "core/UserMgr.h"
#include "core/Utility.h"
#include "net/NetWorkLearning.h"
#include "net/Send.h"
#include "ui/FailureTexts.h"
#include "ui/shell/NavChrome.h"
#include "ui/practice/QYiTingTestResultViewController.h"

namespace {

constexpr const char* kWaitText = "请稍候..";
// Space under the card and the explanation panel: the bottom bar.
constexpr CGFloat kBottomPhone = 87;
// The tablet's bottom bar is taller, so its card leaves 127 points for the bar.
constexpr CGFloat kBottomPad = 127;
// The explanation panel rests above an 87-point bar on both devices.
constexpr CGFloat kPanelBottom = 87;

}  // namespace

void QYTestDetailViewController::registerNib() {
    for (const char* nib : {"QYTestDetailViewController", "QYTestDetailViewController_iPad"})
        Nib::registerController(nib, [nib] { return std::make_shared<QYTestDetailViewController>(nib); });
}

std::shared_ptr<QYTestDetailViewController> QYTestDetailViewController::make(int ntype, int nfromtype,
                                                                             std::shared_ptr<TestInfo> fromTestinfo) {
    auto screen = std::make_shared<QYTestDetailViewController>(
        UIDevice::currentDevice().isPad() ? "QYTestDetailViewController_iPad" : "QYTestDetailViewController");
    screen->setNtype(ntype);
    screen->setNfromtype(nfromtype);
    screen->setFromTestinfo(std::move(fromTestinfo));
    return screen;
}

QYTestDetailViewController::QYTestDetailViewController(std::string nibName) : UIViewController(std::move(nibName)) {}

QYTestDetailViewController::~QYTestDetailViewController() {
    // The card keeps a plain delegate pointer to this screen, so it is cleared before the screen
    // goes.
    if (m_viewqqqq) m_viewqqqq->setMydelegate(nullptr);
    // The user was told the question was added: the addition still under way
    // reaches the server.
    runOn(std::move(m_netWorkAddWrongTest));
}

void QYTestDetailViewController::declareNibConnections(NibConnections& c) {
    c.outlet("resultView", resultView);
    c.outlet("resultScroll", resultScroll);
    c.outlet("labelRightWhichOne", labelRightWhichOne);
    c.outlet("labelExplan", labelExplan);
    c.outlet("contentView", contentView);
    c.outlet("labelPoint", labelPoint);
    c.outlet("bt1", bt1);
    c.outlet("bt2", bt2);
    c.outlet("bt3", bt3);
    c.outlet("viewbottom", viewbottom);
    c.action("OnAddWrong", this, &QYTestDetailViewController::OnAddWrong);
    c.action("OnTestEnd", this, &QYTestDetailViewController::OnTestEnd);
    c.action("btOnExplan", this, &QYTestDetailViewController::btOnExplan);
}

bool QYTestDetailViewController::isPad() const { return UIDevice::currentDevice().isPad(); }
// Only profile state 1 counts as signed in.
bool QYTestDetailViewController::signedIn() const { return UserMgr::sharedMgr().m_enProfileState == 1; }
// The card and panel width is fixed per device, not taken from the view's frame.
CGFloat QYTestDetailViewController::width() const { return isPad() ? 1024 : 320; }

std::string QYTestDetailViewController::getNavShowTitleBy(int ntype) {
    static const char* const kSubjects[] = {"语文", "数学", "英语", "物理", "化学", "生物", "地理", "历史", "政治"};
    // For example 3 gives "英语", while 0 or 10 gives "".
    return ntype >= 1 && ntype <= 9 ? kSubjects[ntype - 1] : "";
}

std::string QYTestDetailViewController::getAnswersByCount(const std::string& text, int index) {
    // Any index outside 0-4 (also -1) is "其他." here.
    return SingleView::getAnswersByCount(text, index == -1 ? 5 : index);
}

std::shared_ptr<TestInfo> QYTestDetailViewController::currentQuestion() const {
    // Gives nullptr when no question request exists, when the last one failed, or when its reply
    // held no question.
    if (!m_netWorkGetRandomTest || m_netWorkGetRandomTest->rCode != 1 || m_netWorkGetRandomTest->datas.empty())
        return nullptr;
    return m_netWorkGetRandomTest->datas.front();
}

int& QYTestDetailViewController::runningCount() {
    // Returns a reference so that callers change the count in place. Before a points request
    // exists it is m_noPoints.
    return m_netWorkGetUserTestPoint ? m_netWorkGetUserTestPoint->point : m_noPoints;
}

// ---- Loading and appearing ----

void QYTestDetailViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    // Laid out below the bar, so that the card's stem is not under it.
    if (UIDevice::currentDevice().systemVersionValue() >= 7.0) setEdgesForExtendedLayout(UIRectEdgeNone);
    labelPoint->setText(std::string("0"));
    resultView->setHidden(true);
    // Notebook mode sends nothing. A signed-in user's points are read first, and the question
    // follows from NetWorkFinished. Otherwise the question is asked for at once.
    if (m_nfromtype == kNotebook)
        initFromPersonCenter();
    else if (signedIn())
        ReqUserPoint();
    else
        Req();
}

void QYTestDetailViewController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    UIApplication::sharedApplication().setStatusBarStyle(UIStatusBarStyleDefault);
    const std::string title = getNavShowTitleBy(m_ntype);
    setTitle(title);
    navigationItem()->setTitleView(Utility::getNavigateLabelFor(title, 2));
    NavChrome::dressBar(navigationController(), NavChrome::Bar::PhonePushed);
    if (m_nfromtype == kPractice)
        navigationItem()->setRightBarButtonItem(
            NavChrome::barItem(NavChrome::twoCharacterButton("下一题", 15), this, &QYTestDetailViewController::btOnNext));
    else if (m_nfromtype == kNotebook)
        navigationItem()->setRightBarButtonItem(
            NavChrome::barItem(NavChrome::twoCharacterButton("解析", 15), this, &QYTestDetailViewController::OnParse));
    else
        navigationItem()->setRightBarButtonItem(nullptr);
    NavChrome::setBackButton(this, this, &QYTestDetailViewController::btOnExit);
    // Every appearance starts a fresh tally and streak, including a return from the results
    // screen.
    m_nright = 0;
    m_ntotal = 0;
    ncurrentrightcount = 0;
}

void QYTestDetailViewController::btOnExit() {
    if (UINavigationController* nav = navigationController()) nav->popViewControllerAnimated(true);
}

// ---- Requests ----

void QYTestDetailViewController::ReqUserPoint() {
    if (!signedIn()) return;
    send(m_netWorkGetUserTestPoint, this);
}

void QYTestDetailViewController::Req() {
    // Removes any earlier overlay without animation before the new one shows.
    ProgressOverlay::hideAllOn(view().get(), false);
    if (auto overlay = ProgressOverlay::showOn(view().get(), true)) overlay->setLabelText(kWaitText);
    send(m_netWorkGetRandomTest, this, [&](NetWorkGetRandomTest& r) {
        r.num = 1;
        r.type = m_ntype;
    });
}

void QYTestDetailViewController::ReqSetUserPoint() {
    if (!signedIn()) return;
    // The count written is the absolute count after judging, not a change.
    const int point = runningCount();
    send(m_netWorkSetUserTestPoint, this, [&](NetWorkSetUserTestPoint& r) { r.point = point; });
}

void QYTestDetailViewController::NetWorkFinished(NetWork* request) {
    if (request->rCode != 1) {
        // A failed read is said, and "下一题" asks again for what did not
        // arrive. A failed points write is not: the count on screen stays,
        // and the next write sends the count of then.
        if (request == m_netWorkGetUserTestPoint.get())
            m_retry = Retry::Points;
        else if (request == m_netWorkGetRandomTest.get())
            m_retry = Retry::Question;
        // Points and question read failures raise a toast. A failed write stays silent.
        if (request != m_netWorkSetUserTestPoint.get()) Toast::show(FailureTexts::of(*request));
    } else if (request == m_netWorkGetRandomTest.get()) {
        initView();
    } else if (request == m_netWorkGetUserTestPoint.get()) {
        labelPoint->setText(std::to_string(runningCount()));
        // A count of 0 stops practice with an alert whose 确定 returns to the root. Otherwise the
        // first question is asked for.
        if (runningCount() < 1)
            showPointsAlert("当日答题点数已用尽，明天再来看看吧~", kAlertNoPointsToday);
        else
            Req();
    } else if (request == m_netWorkSetUserTestPoint.get()) {
        // The label is only refreshed here after a successful write, so a third right answer's
        // gain appears once the server accepts it.
        labelPoint->setText(std::to_string(runningCount()));
    }
    // Runs for every finished request, including failures.
    ProgressOverlay::hideOn(view().get(), true);
}

void QYTestDetailViewController::showPointsAlert(const char* message, int tag) {
    auto alert = std::make_shared<UIAlertView>(std::string("提示"), std::string(message), this, std::string("确定"));
    alert->setTag(tag);
    alert->show();
}

// ---- Cards ----

void QYTestDetailViewController::tallyCard() {
    // The first question has no card yet, so nothing is counted.
    if (!m_viewqqqq) return;
    ++m_ntotal;
    const int choice = m_viewqqqq->ncurrentSelect();
    // A card with no choice (-1) counts toward the total but never as right. A choice of 2 on a
    // question whose result is 2 counts as right.
    if (choice != -1 && m_viewqqqq->info() && choice == m_viewqqqq->info()->result) ++m_nright;
}

void QYTestDetailViewController::initView() {
    while (!contentView->subviews().empty()) contentView->subviews().back()->removeFromSuperview();
    resultView->setHidden(true);
    auto question = currentQuestion();
    // A reply without a question leaves the old card up and uncounted.
    if (!question) return;
    // Tallies the outgoing card before it is replaced, so each card is counted once when its
    // successor arrives.
    tallyCard();
    if (m_viewqqqq) {
        m_viewqqqq->setMydelegate(nullptr);
        m_viewqqqq->removeFromSuperview();
    }
    // For example, a phone view 480 high gives a card 480 - 87 = 393 high.
    const CGFloat height = view()->frame().size.height - (isPad() ? kBottomPad : kBottomPhone);
    m_viewqqqq = std::make_shared<QuestionView>(CGRectMake(0, 0, width(), height));
    m_viewqqqq->setAutoresizingMask(UIViewAutoresizingFlexibleHeight);
    m_viewqqqq->setBackgroundColor(UIColor::whiteColor());
    m_viewqqqq->setMydelegate(this);
    view()->addSubview(m_viewqqqq);
    m_viewqqqq->setdata(question);
}

void QYTestDetailViewController::initFromPersonCenter() {
    if (!m_fromTestinfo) return;
    // The card takes the full view height because the bottom bar is hidden below.
    m_viewqqqq = std::make_shared<QuestionView>(CGRectMake(0, 0, width(), view()->frame().size.height));
    m_viewqqqq->setAutoresizingMask(UIViewAutoresizingFlexibleHeight);
    m_viewqqqq->setBackgroundColor(UIColor::whiteColor());
    m_viewqqqq->setMydelegate(this);
    view()->addSubview(m_viewqqqq);
    m_viewqqqq->setdata(m_fromTestinfo);
    for (UIView* v : {static_cast<UIView*>(bt1.get()), static_cast<UIView*>(bt3.get()),
                      static_cast<UIView*>(labelPoint.get()), viewbottom.get()})
        v->setHidden(true);
}

// ---- Judging ----

void QYTestDetailViewController::btOnNext() {
    // After a failed points or question request the tap asks for it again.
    if (const Retry retry = std::exchange(m_retry, Retry::None); retry == Retry::Points) {
        // std::exchange has already cleared the retry, so the next tap judges normally.
        ReqUserPoint();
        return;
    } else if (retry == Retry::Question) {
        Req();
        return;
    }
    // Nothing before a question arrived, after a reply without one (the card
    // on screen was judged already), or while nobody is signed in.
    auto question = currentQuestion();
    // Judging needs the question, a signed-in user and the card holding the choice.
    if (!question || !signedIn() || !m_viewqqqq) return;
    int& count = runningCount();
    const int choice = m_viewqqqq->ncurrentSelect();
    // With no choice the streak and count stay as they are, and a new question is still fetched.
    if (choice != -1) {
        if (choice == question->result) {
            // The streak counts right answers in a row. With a count of 2, the third gives 3, the
            // write is sent and the streak restarts at 0.
            if (++ncurrentrightcount >= 3) {
                ++count;
                ReqSetUserPoint();
                Toast::show(std::string(" :) 太棒了，三连对，已为你加上一个点数~"));
                ncurrentrightcount = 0;
            } else {
                Toast::show(std::string(" :) 答对了~"));
            }
        } else {
            ncurrentrightcount = 0;
            Toast::show(std::string(" :( 答错了~"));
            // A wrong answer lowers the count by one but never below zero, and the label shows it
            // at once.
            count = std::max(0, count - 1);
            labelPoint->setText(std::to_string(count));
            ReqSetUserPoint();
            // Its 确定 leads to OnTestEnd, which shows the results.
            if (count == 0) showPointsAlert("当日答题点数已用尽，轻敲确定去看看成绩单~", kAlertPointsUsedUp);
        }
    }
    // At 0 no further question is fetched, so the card on screen stays.
    if (count >= 1) Req();
}

void QYTestDetailViewController::alertViewclickedButtonAtIndex(UIAlertView* alert, int buttonIndex) {
    // Only button 0, 确定, is acted on.
    if (!alert || buttonIndex != 0) return;
    if (alert->tag() == kAlertPointsUsedUp) {
        // Hands in with no sender, as the points-used-up alert leads to the results.
        OnTestEnd(nullptr);
    } else if (alert->tag() == kAlertNoPointsToday) {
        // Out of points for today: the whole navigation stack is left for its root.
        if (UINavigationController* nav = navigationController()) nav->popToRootViewControllerAnimated(true);
    }
}

// ---- Explanation ----

void QYTestDetailViewController::OnParse(UIButton*) { btOnExplan(); }

void QYTestDetailViewController::btOnExplan() {
    const CGFloat w = width();
    if (resultView->isHidden()) {
        // Notebook mode explains the stored question, and practice mode explains the card's
        // current one.
        auto question = m_nfromtype == kNotebook ? m_fromTestinfo : currentQuestion();
        if (question)
            LayoutExplainByExplain("答案：" + getAnswersByCount("", question->result), question->explain);
        resultView->setHidden(false);
        view()->bringSubviewToFront(resultView.get());
        CGRect f = resultView->frame();
        // The panel starts just off the right edge, at x = width, and slides to 0 over kPanelSlide
        // seconds.
        f.origin.x = w;
        resultView->setFrame(f);
        f.origin.x = 0;
        UIView::animateWithDurationdelayoptionsanimationscompletion(
            kPanelSlide, 0, UIViewAnimationOptionCurveLinear, [&] { resultView->setFrame(f); }, nullptr);
    } else {
        CGRect f = resultView->frame();
        f.origin.x = w;
        // A weak pointer keeps the completion from holding the panel alive.
        std::weak_ptr<UIView> panel = resultView;
        UIView::animateWithDurationdelayoptionsanimationscompletion(
            kPanelSlide, 0, UIViewAnimationOptionCurveLinear, [&] { resultView->setFrame(f); },
            [panel, w](bool) {
                // Not when the panel was shown again meanwhile.
                if (auto p = panel.lock(); p && p->frame().origin.x == w) p->setHidden(true);
            });
    }
}

void QYTestDetailViewController::LayoutExplainByExplain(const std::string& answer,
                                                        const std::optional<std::string>& explain) {
    // The texts wrap at the width less 30 (1024 - 994, 320 - 290), and the labels sit at x 7.
    const CGFloat limit = isPad() ? 994 : 290;
    auto measure = [&](const std::optional<std::string>& text, const UIFont& font) {
        // Absent or empty text measures 0, yet its label still gets 10 points of height.
        if (!text || text->empty()) return CGSizeMake(0, 0);
        return sizeWithFontconstrainedToSizelineBreakMode(text, font, CGSizeMake(limit, 0), NSLineBreakByWordWrapping);
    };
    const CGSize a = measure(answer, labelRightWhichOne->font());
    labelRightWhichOne->setText(answer);
    labelRightWhichOne->setFrame(CGRectMake(7, 5, a.width, a.height + 10));
    const CGFloat answerHeight = labelRightWhichOne->frame().size.height;

    const CGSize e = measure(explain, labelExplan->font());
    labelExplan->setText(explain.value_or(""));
    labelExplan->setFrame(CGRectMake(7, answerHeight + 10, e.width, e.height + 10));

    // The content height is the answer label plus 10, then the explanation label plus 5.
    const CGFloat d = (answerHeight + 10) + labelExplan->frame().size.height + 5;
    const CGFloat room = view()->frame().size.height - kPanelBottom;
    // For example, a 568-high view gives 481 of room. With d 200 the panel sits at y 281. With d
    // 600 it starts at 0, 481 high, and scrolls over 600.
    m_fhTotal = room - d;
    // A panel taller than the room above the bottom bar is cut to that room
    // and its texts scroll inside it.
    const CGFloat height = std::max<CGFloat>(0, std::min(d, room));
    m_fhTotal = std::max<CGFloat>(0, m_fhTotal);
    resultView->setFrame(CGRectMake(0, m_fhTotal, width(), height));
    resultScroll->setFrame(CGRectMake(0, 0, width(), height));
    resultScroll->setContentSize(CGSizeMake(width(), d));
    resultScroll->setContentOffset(CGPointMake(0, 0));
}

// ---- Notebook and hand-in ----

void QYTestDetailViewController::OnAddWrong(UIButton*) {
    auto question = currentQuestion();
    // Only a signed-in user with a question on screen can add it.
    if (!question || !signedIn()) return;
    Toast::show(std::string(" :),已加入作业本，可前往个人中心查看"));
    // An earlier addition still under way runs on: it is never cancelled.
    runOn(std::move(m_netWorkAddWrongTest));
    // The toast is shown before the send, whatever its outcome. With a null delegate the reply
    // never comes back to this screen.
    send(m_netWorkAddWrongTest, nullptr, [&](NetWorkAddWrongTest& r) { r.info = question; });
}

void QYTestDetailViewController::OnTestEnd(UIButton*) {
    // Counts the card still on screen, which no later question has tallied. Three cards shown give
    // a total of 3.
    tallyCard();
    auto results = makeResultViewController(m_ntotal, m_nright);
    // A null results screen pushes nothing.
    if (!results) return;
    if (UINavigationController* nav = navigationController()) nav->pushViewControlleranimated(std::move(results), true);
}

// QYiTingTestResultViewController, nib "QYiTingTestResultViewController_iPad"
// (tablet) or "QYiTingTestResultViewController" (phone), with the tally.
std::shared_ptr<UIViewController> QYTestDetailViewController::makeResultViewController(int ntotal, int nright) {
    // Virtual so that a subclass can supply another results screen.
    return QYiTingTestResultViewController::make(ntotal, nright);
}
