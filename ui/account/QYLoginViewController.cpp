/*
 * The login screen's two fields feed one NetWorkLogin request. Onlogin checks both fields, shows
 * an overlay and sends the request. NetWorkFinished hides the overlays, ignores reports of
 * replaced requests and, on success, tells the delegate through liveDelegate, which returns
 * nullptr once a delegate with a life token has gone. The tablet's registration screen is kept in
 * m_regView, while the phone's is only pushed.
 */
#include "ui/account/QYLoginViewController.h"

#include "core/Utility.h"
#include "net/NetWorkAccount.h"
#include "net/Send.h"
#include "platform/clients/QQLoginClient.h"
#include "ui/account/FormSheet.h"
#include "ui/account/QYRegViewController.h"
#include "ui/shell/NavChrome.h"

namespace {

const char* const kPhoneNib = "QYLoginViewController";
const char* const kPadNib = "QYLoginViewController_iPad";

bool pad() { return UIDevice::currentDevice().isPad(); }

// An alert with no delegate and only the dismiss button, used for the empty-field messages.
void alertMissing(const char* message) {
    auto alert = std::make_shared<UIAlertView>(std::string("提示"), std::string(message), nullptr,
                                               std::string("知道了"));
    alert->show();
}

}  // namespace

void QYLoginViewController::registerNib() {
    for (const char* nib : {kPhoneNib, kPadNib})
        Nib::registerController(nib, [nib] { return std::make_shared<QYLoginViewController>(nib); });
}

std::shared_ptr<QYLoginViewController> QYLoginViewController::make(LoginViewDelegate* delegate) {
    auto screen = std::make_shared<QYLoginViewController>(pad() ? kPadNib : kPhoneNib);
    screen->setDelegate(delegate);
    return screen;
}

void QYLoginViewController::presentOver(UIViewController* presenter, LoginViewDelegate* delegate) {
    auto login = make(delegate);
    // The tablet gets a 515 x 471 sheet with the bar hidden, which is presentSheet's default; the
    // phone gets full screen with its bar.
    if (pad())
        FormSheet::presentSheet(presenter, std::move(login), CGSizeMake(515, 471));
    else
        FormSheet::presentFullScreen(presenter, std::move(login));
}

QYLoginViewController::QYLoginViewController(std::string nibName) : UIViewController(std::move(nibName)) {}

QYLoginViewController::~QYLoginViewController() = default;

void QYLoginViewController::setDelegate(LoginViewDelegate* d) {
    m_delegate = d;
    // Cleared first, so a delegate without a life token is never checked against an earlier
    // delegate's token.
    m_delegateLife.reset();
    m_checksDelegateLife = false;
    if (auto* r = dynamic_cast<UIResponder*>(d)) {
        m_delegateLife = r->lifeToken();
        const std::weak_ptr<const void> none;
        // Two weak_ptrs are equivalent under owner_before only when they share an owner, so
        // comparing both ways against an empty one tells whether the token has any owner at all.
        // An empty token, or a delegate that is no UIResponder, turns the check off, and that
        // delegate is called as set.
        m_checksDelegateLife = m_delegateLife.owner_before(none) || none.owner_before(m_delegateLife);
    }
}

LoginViewDelegate* QYLoginViewController::liveDelegate() const {
    // An expired token means the delegate is gone; an unchecked delegate is returned as it stands,
    // null included.
    if (m_checksDelegateLife && m_delegateLife.expired()) return nullptr;
    return m_delegate;
}

void QYLoginViewController::declareNibConnections(NibConnections& c) {
    c.outlet("textName", textName);
    c.outlet("textPsw", textPsw);
    c.outlet("viewhideqq", viewhideqq);
    c.action("OnReg", this, &QYLoginViewController::OnReg);
    c.action("onLogin_iPad", this, &QYLoginViewController::onLogin_iPad);
    c.action("onReg_iPad", this, &QYLoginViewController::onReg_iPad);
    c.action("onLoginQQ_iPad", this, &QYLoginViewController::onLoginQQ_iPad);
    c.action("onClose_iPad", this, &QYLoginViewController::onClose_iPad);
}

void QYLoginViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    if (UIDevice::currentDevice().systemVersionValue() >= 7.0) setEdgesForExtendedLayout(UIRectEdgeNone);
    textName->becomeFirstResponder();
}

void QYLoginViewController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    // The personal panel sets the light style on the tablet, so each appearance here sets the
    // default style again.
    UIApplication::sharedApplication().setStatusBarStyle(UIStatusBarStyleDefault);
    const std::string title = "登录";
    navigationItem()->setTitleView(Utility::getNavigateLabelFor(title, 2));
    NavChrome::dressBar(navigationController(), NavChrome::Bar::Pushed);
    NavChrome::setBackButton(this, this, &QYLoginViewController::btOnExit);
    navigationItem()->setRightBarButtonItem(
        NavChrome::barItem(NavChrome::twoCharacterButton(title, 15), this, &QYLoginViewController::OnLogin));
    // The QQ option is usable only with the QQ application present: without
    // it the cover lies over the option.
    viewhideqq->setHidden(QQLoginClient::iphoneQQInstalled());
}

void QYLoginViewController::OnLogin(UIButton*) { Onlogin(); }
void QYLoginViewController::onLogin_iPad(UIButton*) { Onlogin(); }

void QYLoginViewController::OnReg(UIButton*) {
    if (auto* nav = navigationController())
        nav->pushViewControlleranimated(QYRegViewController::make(), true);
}

void QYLoginViewController::onReg_iPad(UIButton*) {
    // Kept so that regView() can hand it out; each tap makes a new one and drops the previous one.
    m_regView = QYRegViewController::make();
    if (auto* nav = navigationController()) nav->pushViewControlleranimated(m_regView, true);
}

void QYLoginViewController::onLoginQQ_iPad(UIButton*) {
    LoginViewDelegate* d = liveDelegate();
    // Nothing happens without a live delegate, or when the delegate does not take the QQ login.
    if (d && d->implementsLoginByQQ()) d->loginByQQ();
}

void QYLoginViewController::onClose_iPad(UIButton*) { dismissViewControllerAnimatedcompletion(true); }

void QYLoginViewController::btOnExit() { dismissViewControllerAnimatedcompletion(true); }

void QYLoginViewController::resignFields() {
    textName->resignFirstResponder();
    textPsw->resignFirstResponder();
}

void QYLoginViewController::Onlogin() {
    resignFields();
    // The texts as typed: blanks count.
    if (textName->text().empty()) {
        alertMissing("还没有输入用户名呢~");
        return;
    }
    if (textPsw->text().empty()) {
        alertMissing("还没有输入密码呢~");
        return;
    }
    // Each attempt shows its own overlay; NetWorkFinished hides every overlay on the view at once.
    ProgressOverlay::showOn(view().get(), true)->setLabelText("登录中...");
    // send puts the new request in mTask, and the request takes the name and password as the
    // fields hold them now.
    send(mTask, this, [&](NetWorkLogin& r) {
        r.userName = textName->text();
        r.password = textPsw->text();
    });
}

void QYLoginViewController::NetWorkFinished(NetWork* request) {
    // Kept alive while dismissing from inside the report.
    auto keep = shared_from_this();
    // A second tap while a request ran replaced (and cancelled) it under a
    // second overlay: the one report hides them all.
    ProgressOverlay::hideAllOn(view().get(), true);
    // A report from a request that is no longer mTask has hidden the overlays, but it changes
    // nothing else.
    if (request != mTask.get()) return;
    if (request->rCode != 1) {
        Toast::show(request->error);
        // Any rCode other than 1 is a failure and is shown with the request's own error.
        return;
    }
    Toast::show(std::string("登录成功~"));
    LoginViewDelegate* d = liveDelegate();
    // A delegate answering false leaves the dismissal to this screen; with no live delegate, the
    // screen stays on after success.
    if (d && !d->loginEnd(true)) dismissViewControllerAnimatedcompletion(true);
}

bool QYLoginViewController::textFieldShouldReturn(UITextField* field) {
    if (field == textName.get())
        textPsw->becomeFirstResponder();
    else if (field == textPsw.get())
        Onlogin();
    return true;
}

void QYLoginViewController::touchesBeganwithEvent(const UITouch&, UIEvent*) { resignFields(); }
