/*
 * Builds the results screen for one attempt. make picks the phone or tablet nib and stores ntotal
 * and nright, then viewDidLoad turns them once, through figuresFor, into the label texts and the
 * stamp's visibility. viewWillAppear dresses the bar each time the screen shows: the title, the
 * back button wired to btOnExit and the "分享" item wired to btOnShare. btOnShare reads the label
 * texts back rather than the counts, so the shared sentence matches what is on screen.
 */
#include "ui/practice/QYiTingTestResultViewController.h"

#include <cstdio>

#include "core/Settings.h"
#include "core/Utility.h"
#include "platform/clients/SocialShareClient.h"
#include "ui/shell/NavChrome.h"

namespace {

// printf's "%.0f": the nearest whole number, halves to even.
std::string wholeNumber(float value) {
    char buffer[64];
    // The largest float prints as 39 digits, so 64 bytes hold any finite result; 66.66667 gives
    // "67".
    std::snprintf(buffer, sizeof buffer, "%.0f", double(value));
    return buffer;
}

}  // namespace

QYiTingTestResultViewController::Figures QYiTingTestResultViewController::figuresFor(int ntotal, int nright) {
    Figures f;
    // Single-precision arithmetic throughout, as the figures have always been computed.
    if (ntotal == 0)
        f.score = "0分";
    else if (ntotal == nright)
        f.score = "100分";
    else
        f.score = wholeNumber(100.0f / float(ntotal) * float(nright)) + "分";
    f.total = "总答题数：" + std::to_string(ntotal) + "道";
    f.right = "答对题数：" + std::to_string(nright) + "道";
    // Rests on nright <= ntotal: 10 asked and 7 right give 3 wrong.
    f.wrong = "答错题数：" + std::to_string(ntotal - nright) + "道";
    // Multiplies by 100 last, unlike the score: 2 of 3 give 0.6666667 × 100, shown as "67%". With
    // no questions it is 0.
    const float accuracy = ntotal != 0 ? float(nright) / float(ntotal) * 100.0f : 0.0f;
    f.accuracy = "正确率：" + wholeNumber(accuracy) + "%";
    // Strictly above 80: 9 of 10 (90) shows the stamp, 7 of 10 (70) hides it.
    f.stamp = ntotal != 0 && accuracy > 80.0f;
    return f;
}

std::string QYiTingTestResultViewController::shareText(const std::string& score, const std::string& total,
                                                       const std::string& right, const std::string& accuracy) {
    // E.g. "得分67分，总答题数：3道，答对题数：2道，正确率：67%。". The wrong count is not part of it.
    const std::string figures = "得分" + score + "，" + total + "，" + right + "，" + accuracy + "。";
    return "我用@墨川知岸，刚刚做了测试，碉堡了！成绩分享：（" + figures + "）";
}

void QYiTingTestResultViewController::registerNib() {
    for (const char* nib : {"QYiTingTestResultViewController", "QYiTingTestResultViewController_iPad"})
        Nib::registerController(nib, [nib] { return std::make_shared<QYiTingTestResultViewController>(nib); });
}

std::shared_ptr<QYiTingTestResultViewController> QYiTingTestResultViewController::make(int ntotal, int nright) {
    // The device decides the nib, so the tablet gets its own layout.
    auto screen = std::make_shared<QYiTingTestResultViewController>(UIDevice::currentDevice().isPad()
                                                                        ? "QYiTingTestResultViewController_iPad"
                                                                        : "QYiTingTestResultViewController");
    // Both counts must be set before the view loads, because viewDidLoad reads them only once.
    screen->setNtotal(ntotal);
    screen->setNright(nright);
    return screen;
}

QYiTingTestResultViewController::QYiTingTestResultViewController(std::string nibName)
    : UIViewController(std::move(nibName)) {}

void QYiTingTestResultViewController::declareNibConnections(NibConnections& c) {
    c.outlet("labelSccor", labelSccor);
    c.outlet("labelTotal", labelTotal);
    c.outlet("labelRight", labelRight);
    c.outlet("labelWrong", labelWrong);
    c.outlet("labelPeric", labelPeric);
    c.outlet("imageTuzhang", imageTuzhang);
}

void QYiTingTestResultViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    // From system 7 on, the view stops at the bars instead of running under them.
    if (UIDevice::currentDevice().systemVersionValue() >= 7.0) setEdgesForExtendedLayout(UIRectEdgeNone);
    const Figures f = figuresFor(m_ntotal, m_nright);
    labelSccor->setText(f.score);
    labelTotal->setText(f.total);
    labelRight->setText(f.right);
    labelWrong->setText(f.wrong);
    labelPeric->setText(f.accuracy);
    imageTuzhang->setHidden(!f.stamp);
}

void QYiTingTestResultViewController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    const std::string title = "答题成绩";
    setTitle(title);
    // The phone's pushed bar is light: the title takes the dark grey of the
    // other screens on it (style 2), as white would not be read there.
    navigationItem()->setTitleView(Utility::getNavigateLabelFor(title, UIDevice::currentDevice().isPad() ? 1 : 2));
    NavChrome::dressBar(navigationController(), NavChrome::Bar::Pushed);
    NavChrome::setBackButton(this, this, &QYiTingTestResultViewController::btOnExit);
    navigationItem()->setRightBarButtonItem(
        NavChrome::barItem(NavChrome::twoCharacterButton("分享", 15), this, &QYiTingTestResultViewController::btOnShare));
}

void QYiTingTestResultViewController::btOnExit() {
    // Goes all the way back to the root, not one screen. Without a navigation controller nothing
    // happens.
    if (UINavigationController* nav = navigationController()) nav->popToRootViewControllerAnimated(true);
}

void QYiTingTestResultViewController::btOnShare() {
    // Reads the shown texts, so the sentence carries exactly the figures on screen.
    const std::string text = shareText(labelSccor->text(), labelTotal->text(),
                                       labelRight->text(), labelPeric->text());
    SocialShareClient::presentSnsIconSheetView(this, Settings::shared().shareAppKey, text, nullptr,
                                               {ShareToSina, ShareToTencent, ShareToWechatSession,
                                                ShareToWechatTimeline},
                                               nullptr);
}
