#pragma once
// Province and subject picker: two columns, provinces (the list given by the
// opener, else the server's) and subjects (the server's, empty until its reply
// arrives; a failed reply leaves the column empty without a message). "确定"
// hands the selected subject and province to the delegate and pops; a column
// without rows hands back nullptr for its side. "返回" pops and hands back
// nothing. One nib on both devices. The screen owns its request; destroying
// it cancels the transfer.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/AppreciationInfo.h"
#include "net/NetWork.h"
#include "platform/kit/UIKit.h"

class NetWorkGetXueKeAndShengFen;

class QYAreaSubjectSelectDelegate {
public:
    virtual ~QYAreaSubjectSelectDelegate() = default;
    // QYAreaSubjectSelectEndByXueke:Area: (subject first, province second;
    // nullptr for a column that had nothing to choose).
    virtual void QYAreaSubjectSelectEndByXuekeArea(std::shared_ptr<XueKeAndShengFenInfo> xueke,
                                                   std::shared_ptr<XueKeAndShengFenInfo> area) = 0;
};

class QYAreaSubjectSelectViewController : public UIViewController,
                                          public NetWorkDelegate,
                                          public UIPickerViewDataSource,
                                          public UIPickerViewDelegate {
public:
    using List = std::vector<std::shared_ptr<XueKeAndShengFenInfo>>;
    static constexpr const char* kNib = "QYAreaSubjectSelectViewController";
    static constexpr const char* kTitle = "选择学科和地区";
    static constexpr const char* kWaitText = "请稍候..";

    // The screen from its nib with the province list (nullopt: the server's).
    static std::shared_ptr<QYAreaSubjectSelectViewController> make(std::optional<List> arraydata,
                                                                   QYAreaSubjectSelectDelegate* delegate);
    explicit QYAreaSubjectSelectViewController(std::string nibName = kNib);
    ~QYAreaSubjectSelectViewController() override;
    static void registerNib();

    // Outlet: column 0 provinces, column 1 subjects.
    std::shared_ptr<UIPickerView> picker;

    void setArraydata(std::optional<List> list) { arraydata = std::move(list); }
    // Not owned.
    void setDelegate(QYAreaSubjectSelectDelegate* delegate) { m_delegate = delegate; }
    QYAreaSubjectSelectDelegate* delegate() const { return m_delegate; }

    void declareNibConnections(NibConnections& c) override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void req();
    void NetWorkFinished(NetWork* request) override;
    void btOnOK();
    void btOnExit();

    int numberOfComponentsInPickerView(UIPickerView*) override { return 2; }
    int pickerViewnumberOfRowsInComponent(UIPickerView* pickerView, int component) override;
    std::optional<std::string> pickerViewtitleForRowforComponent(UIPickerView* pickerView, int row,
                                                                 int component) override;
    CGFloat pickerViewwidthForComponent(UIPickerView*, int) override { return 160; }
    CGFloat pickerViewrowHeightForComponent(UIPickerView*, int) override { return 40; }

private:
    // The list shown in a column (nullptr for any other column).
    const List* listOf(int component) const;
    std::shared_ptr<XueKeAndShengFenInfo> selectedIn(int component) const;

    std::optional<List> arraydata;
    QYAreaSubjectSelectDelegate* m_delegate = nullptr;
    std::unique_ptr<NetWorkGetXueKeAndShengFen> m_network;
};
