#pragma once
// What the login screen tells the screen that presented it. The login screen
// holds its delegate without owning it and tells it nothing once it has gone.
//
// How the presenters answer loginEnd: the home screen and the personal panel
// answer false on the phone and, on the tablet, dismiss the sheet themselves
// (the panel refreshing itself first) and answer true; the settings restyle
// their login button and answer false; the search screen and the e-book
// detail answer false. Only the personal panel takes the QQ login.

class LoginViewDelegate {
public:
    virtual ~LoginViewDelegate() = default;
    // The login succeeded (`success` is always true). Returns true when the
    // delegate has dismissed the login screen itself; false asks the login
    // screen to dismiss itself.
    virtual bool loginEnd(bool success) = 0;
    // Optional: the user asked for the QQ login. A delegate that implements it
    // overrides both functions; it dismisses the login screen and starts the
    // QQ login.
    virtual bool implementsLoginByQQ() const { return false; }
    virtual void loginByQQ() {}
};
