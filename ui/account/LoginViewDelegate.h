#pragma once
// What the login screen tells the screen that presented it.

class LoginViewDelegate {
public:
    virtual ~LoginViewDelegate() = default;
    // The login succeeded (`success` is always true). Returns true when the
    // delegate has dismissed the login screen itself; false asks the login
    // screen to dismiss itself.
    virtual bool loginEnd(bool success) = 0;
    // Optional: the user asked for the QQ login. A delegate that implements it
    // overrides both functions.
    virtual bool implementsLoginByQQ() const { return false; }
    virtual void loginByQQ() {}
};
