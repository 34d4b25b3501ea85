#pragma once
// The carousel (tablet store banner): item views from a data source shown
// side by side around the current item, cover-flow style; option values
// (spacing, tilt...) come from the delegate; a tap on an item reports its
// index to the delegate. A drag moves the items with the finger and settles
// on the item nearest the centre; a sideways wheel notch turns one item.

#include <memory>
#include <vector>

#include "platform/kit/UIView.h"

class CarouselView;

enum CarouselType { CarouselTypeLinear, CarouselTypeCoverFlow, CarouselTypeCoverFlow2 };
enum CarouselOption { CarouselOptionSpacing, CarouselOptionTilt, CarouselOptionWrap, CarouselOptionVisibleItems };

class CarouselViewDataSource {
public:
    virtual ~CarouselViewDataSource() = default;
    virtual int numberOfItemsInCarousel(CarouselView* carousel) = 0;
    // `reusing` is a view the carousel no longer shows (or nullptr).
    virtual std::shared_ptr<UIView> carouselviewForItemAtIndexreusingView(CarouselView* carousel, int index,
                                                                          std::shared_ptr<UIView> reusing) = 0;
};

class CarouselViewDelegate {
public:
    virtual ~CarouselViewDelegate() = default;
    virtual void carouseldidSelectItemAtIndex(CarouselView*, int) {}
    virtual double carouselvalueForOptionwithDefault(CarouselView*, CarouselOption, double value) { return value; }
    virtual void carouselCurrentItemIndexDidChange(CarouselView*) {}
};

class CarouselView : public UIView {
public:
    explicit CarouselView(CGRect frame = CGRectZero);
    std::string className() const override { return "CarouselView"; }

    CarouselType type() const { return m_type; }
    void setType(CarouselType t) { m_type = t; }
    bool isPagingEnabled() const { return m_paging; }
    void setPagingEnabled(bool p) { m_paging = p; }
    // Not owned.
    CarouselViewDataSource* dataSource() const { return m_dataSource; }
    void setDataSource(CarouselViewDataSource* d);
    CarouselViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(CarouselViewDelegate* d);

    void reloadData();
    int numberOfItems() const { return int(m_items.size()); }
    UIView* itemViewAtIndex(int index) const;
    int currentItemIndex() const { return m_current; }
    void scrollToItemAtIndexanimated(int index, bool animated);
    // A drag moved `dx` points sideways since it began (items follow the
    // finger; nothing is reported until it ends).
    void userDragBy(double dx);
    // The drag ended: the item nearest the centre becomes the current one.
    void userEndDrag();
    // Items the current position lies away from the current item while
    // dragged (0 at rest).
    double dragOffset() const { return m_drag; }
    // The option value in use (the delegate's answer to the default).
    double valueForOption(CarouselOption option) const;

    void layoutSubviews() override;
    void touchesEndedwithEvent(const UITouch& touch, UIEvent* event) override;

private:
    CarouselType m_type = CarouselTypeLinear;
    bool m_paging = false;
    bool m_loaded = false;
    CarouselViewDataSource* m_dataSource = nullptr;
    CarouselViewDelegate* m_delegate = nullptr;
    std::vector<std::shared_ptr<UIView>> m_items;
    int m_current = 0;
    double m_drag = 0;  // in items, positive towards later items

    double itemStep() const;
};
