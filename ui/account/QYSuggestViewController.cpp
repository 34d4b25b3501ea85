/*
 * Checks and posts user feedback. onBtComit is reached from the send bar button or the tablet's
 * send action. It checks the e-mail field and then the text, shows the first problem in an alert,
 * and otherwise hands both to the shared FeedbackClient with this screen as delegate.
 * postFinishedWithError pops the screen after a successful post. The destructor drops the delegate
 * only if it is still this screen.
 */
#include "ui/account/QYSuggestViewController.h"

#include "core/Settings.h"
#include "core/Utility.h"
#include "ui/shell/NavChrome.h"

namespace {

const char* const kPhoneNib = "QYSuggestViewController";
const char* const kPadNib = "QYSuggestViewController_iPad";

// Accepts ASCII letters, digits and the characters listed in `extra`; any other byte, non-ASCII
// ones included, is outside the set.
bool inSet(char c, const char* extra) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           (c != '\0' && std::char_traits<char>::find(extra, std::char_traits<char>::length(extra), c));
}
bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

void QYSuggestViewController::registerNib() {
    for (const char* nib : {kPhoneNib, kPadNib})
        Nib::registerController(nib, [nib] { return std::make_shared<QYSuggestViewController>(nib); });
}

std::shared_ptr<QYSuggestViewController> QYSuggestViewController::make() {
    return std::make_shared<QYSuggestViewController>(UIDevice::currentDevice().isPad() ? kPadNib : kPhoneNib);
}

QYSuggestViewController::QYSuggestViewController(std::string nibName) : UIViewController(std::move(nibName)) {}

QYSuggestViewController::~QYSuggestViewController() {
    // A post still under way reports to nobody once the screen is gone.
    FeedbackClient& client = FeedbackClient::sharedInstance();
    if (client.delegate() == this) client.setDelegate(nullptr);
}

void QYSuggestViewController::declareNibConnections(NibConnections& c) {
    c.outlet("txtEmail", txtEmail);
    c.outlet("txtinput", txtinput);
    c.action("onSend_iPad", this, &QYSuggestViewController::onSend_iPad);
    c.action("onClose_iPad", this, &QYSuggestViewController::onClose_iPad);
}

void QYSuggestViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    // The form starts below the bar, as the other account screens do.
    if (UIDevice::currentDevice().systemVersionValue() >= 7.0) setEdgesForExtendedLayout(UIRectEdgeNone);
}

void QYSuggestViewController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    navigationItem()->setTitleView(Utility::getNavigateLabelFor(std::string("意见反馈"), 2));
    NavChrome::dressBar(navigationController(), NavChrome::Bar::Pushed);
    NavChrome::setBackButton(this, this, &QYSuggestViewController::btOnExit);
    navigationItem()->setRightBarButtonItem(
        NavChrome::barItem(NavChrome::twoCharacterButton("发送", 13), this, &QYSuggestViewController::onBtComit));
}

void QYSuggestViewController::viewDidAppear(bool animated) {
    UIViewController::viewDidAppear(animated);
    // The feedback text takes the focus as soon as the screen is on, bringing up the keyboard.
    txtinput->becomeFirstResponder();
}

bool QYSuggestViewController::isEmailAddress(const std::string& text) {
    // "[A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,4}", matched as a whole.
    const size_t at = text.find('@');
    // The first '@' splits the text; a text with no '@', or with '@' in front, fails. A second '@'
    // lands in the domain and fails its character check.
    if (at == std::string::npos || at == 0) return false;
    for (size_t i = 0; i < at; ++i)
        if (!inSet(text[i], "._%+-")) return false;
    const std::string domain = text.substr(at + 1);
    for (char c : domain)
        if (!inSet(c, ".-")) return false;
    // The last 2 to 4 characters are letters after a dot, with at least one
    // character before that dot.
    for (size_t k = 2; k <= 4; ++k) {
        if (domain.size() < k + 2) break;
        const size_t dot = domain.size() - k - 1;
        bool letters = true;
        for (size_t i = dot + 1; i < domain.size(); ++i) letters = letters && isLetter(domain[i]);
        if (letters && domain[dot] == '.') return true;
    }
    return false;
}

void QYSuggestViewController::onBtComit(UIButton*) {
    // Both fields give up the keyboard before any alert appears.
    txtinput->resignFirstResponder();
    txtEmail->resignFirstResponder();
    const char* problem = nullptr;
    // Checks in order: an empty address, an address that fails isEmailAddress, then an empty text;
    // only the first problem is shown.
    if (txtEmail->text().empty())
        problem = "请输入邮箱名！";
    else if (!isEmailAddress(txtEmail->text()))
        problem = "请输入正确的邮箱名！";
    else if (txtinput->text().empty())
        problem = "还没有输入内容呢！";
    if (problem) {
        auto alert = std::make_shared<UIAlertView>(std::string("提示"), std::string(problem), this,
                                                   std::string("退出"));
        alert->show();
        return;
    }
    FeedbackClient& client = FeedbackClient::sharedInstance();
    // The app key and delegate are set again for each post, so the latest screen to send receives
    // the result.
    client.setAppkeydelegate(Settings::shared().feedbackAppKey, this);
    // The text goes as "content", and the address goes nested under "contact" as "email".
    client.post({{"content", txtinput->text()}, {"contact", {{"email", txtEmail->text()}}}});
}

void QYSuggestViewController::onSend_iPad(UIButton* sender) { onBtComit(sender); }

void QYSuggestViewController::onClose_iPad(UIButton*) { btOnExit(); }

void QYSuggestViewController::btOnExit() {
    if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}

void QYSuggestViewController::postFinishedWithError(const std::optional<std::string>& error) {
    // On any error the screen stays as it is, keeps the text and shows nothing.
    if (error) return;
    Toast::show(std::string("提交成功，谢谢你~"));
    btOnExit();
}
