/*
 * A sign-up form with four fields: name, password, repeated password and e-mail. OnReg accepts it
 * only when no field is empty and both passwords match. It then puts up a progress overlay and
 * sends a NetWorkRegist held in mtask. NetWorkFinished hides the overlays, ignores any report that
 * is not from the current mtask, and either toasts the server's error or toasts success and leaves
 * the screen. The return key steps through the fields in an order that depends on the nib, and the
 * last field submits the form.
 */
#include "ui/account/QYRegViewController.h"

#include "core/Utility.h"
#include "net/NetWorkAccount.h"
#include "net/Send.h"
#include "ui/shell/NavChrome.h"

namespace {

const char* const kPhoneNib = "QYRegViewController";
const char* const kPadNib = "QYRegViewController_iPad";

bool pad() { return UIDevice::currentDevice().isPad(); }

void alertProblem(const char* message) {
    auto alert = std::make_shared<UIAlertView>(std::string("提示"), std::string(message), nullptr,
                                               std::string("知道了"));
    alert->show();
}

}  // namespace

void QYRegViewController::registerNib() {
    // Each factory captures its own nib name, so the controller it makes keeps that name;
    // returnOrder and NetWorkFinished compare nibName() with kPadNib to choose the tablet
    // behaviour.
    for (const char* nib : {kPhoneNib, kPadNib})
        Nib::registerController(nib, [nib] { return std::make_shared<QYRegViewController>(nib); });
}

std::shared_ptr<QYRegViewController> QYRegViewController::make() {
    return std::make_shared<QYRegViewController>(pad() ? kPadNib : kPhoneNib);
}

QYRegViewController::QYRegViewController(std::string nibName) : UIViewController(std::move(nibName)) {}

QYRegViewController::~QYRegViewController() = default;

void QYRegViewController::declareNibConnections(NibConnections& c) {
    c.outlet("textName", textName);
    c.outlet("textPsw", textPsw);
    c.outlet("textPsw2", textPsw2);
    c.outlet("textMail", textMail);
    c.action("on_reg_ipad", this, &QYRegViewController::on_reg_ipad);
    c.action("on_close_reg", this, &QYRegViewController::on_close_reg);
}

void QYRegViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    if (UIDevice::currentDevice().systemVersionValue() >= 7.0) setEdgesForExtendedLayout(UIRectEdgeNone);
}

void QYRegViewController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    UIApplication::sharedApplication().setStatusBarStyle(UIStatusBarStyleDefault);
    const std::string title = "注册";
    navigationItem()->setTitleView(Utility::getNavigateLabelFor(title, 2));
    NavChrome::dressBar(navigationController(), NavChrome::Bar::Pushed);
    NavChrome::setBackButton(this, this, &QYRegViewController::btOnExit);
    navigationItem()->setRightBarButtonItem(
        NavChrome::barItem(NavChrome::twoCharacterButton(title, 15), this, &QYRegViewController::OnReg));
    // The name field takes focus on every appearance, including a return from a pushed screen.
    textName->becomeFirstResponder();
}

std::vector<UITextField*> QYRegViewController::returnOrder() const {
    // The tablet nib places the e-mail field second.
    if (nibName() == kPadNib) return {textName.get(), textMail.get(), textPsw.get(), textPsw2.get()};
    return {textName.get(), textPsw.get(), textPsw2.get(), textMail.get()};
}

void QYRegViewController::resignFields() {
    // All four fields are resigned, whichever one holds the keyboard.
    for (UITextField* field : {textName.get(), textPsw.get(), textPsw2.get(), textMail.get()})
        field->resignFirstResponder();
}

void QYRegViewController::on_reg_ipad(UIButton*) { OnReg(); }

void QYRegViewController::on_close_reg(UIButton*) {
    if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}

void QYRegViewController::btOnExit() {
    if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}

void QYRegViewController::OnReg() {
    // The fields are checked in this order, and the first empty one shows an alert and stops
    // OnReg, so no request is sent and the password comparison does not run.
    for (UITextField* field : {textName.get(), textPsw.get(), textPsw2.get(), textMail.get()}) {
        if (field->text().empty()) {
            alertProblem("信息还未添全呢~");
            return;
        }
    }
    // The comparison is exact, so passwords that differ only by trailing spaces or letter case are
    // rejected.
    if (textPsw->text() != textPsw2->text()) {
        alertProblem("两次输入的密码不一致~");
        return;
    }
    // The keyboard is dropped and the overlay is raised before sending; only NetWorkFinished
    // removes the overlay.
    resignFields();
    ProgressOverlay::showOn(view().get(), true)->setLabelText("注册中，请稍后~");
    // The lambda fills the request's e-mail, user name and password from the fields' current text.
    send(mtask, this, [&](NetWorkRegist& r) {
        r.email = textMail->text();
        r.userName = textName->text();
        r.password = textPsw->text();
    });
}

void QYRegViewController::popViewControllerWithAnimation() {
    UINavigationController* nav = navigationController();
    if (!nav) return;
    // When this screen is the only one in its navigation stack there is nothing to pop back to, so
    // it dismisses itself instead.
    if (nav->viewControllers().size() == 1)
        dismissViewControllerAnimatedcompletion(true);
    else
        nav->popViewControllerAnimated(true);
}

void QYRegViewController::NetWorkFinished(NetWork* request) {
    // Kept alive while leaving from inside the report.
    auto keep = shared_from_this();
    // A second tap while a request ran replaced (and cancelled) it under a
    // second overlay: the one report hides them all.
    ProgressOverlay::hideAllOn(view().get(), true);
    if (request != mtask.get()) return;
    // Any rCode other than 1 is a failure: the error is toasted only when it has text, and the
    // screen stays open so the user can correct the form and resubmit.
    if (request->rCode != 1) {
        if (request->error && !request->error->empty()) Toast::show(request->error);
        return;
    }
    Toast::show(std::string("注册成功~"));
    // The tablet screen always pops, while the phone screen goes through
    // popViewControllerWithAnimation, which dismisses instead when the screen is its stack's root.
    if (nibName() == kPadNib) {
        if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
    } else {
        popViewControllerWithAnimation();
    }
}

bool QYRegViewController::textFieldShouldReturn(UITextField* field) {
    const auto order = returnOrder();
    // Example on the tablet, where the order is name, mail, psw, psw2: return in textMail (index
    // 1) moves focus to textPsw, and return in textPsw2 (index 3) calls OnReg. A field that is not
    // in the list does nothing.
    for (size_t i = 0; i < order.size(); ++i) {
        if (order[i] != field) continue;
        if (i + 1 < order.size())
            order[i + 1]->becomeFirstResponder();
        else
            OnReg();
        break;
    }
    return true;
}

// A touch outside the fields hides the keyboard.
void QYRegViewController::touchesBeganwithEvent(const UITouch&, UIEvent*) { resignFields(); }
