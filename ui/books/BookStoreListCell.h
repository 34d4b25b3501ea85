#pragma once
// Rows of the e-book grid: covers with their names, each under a transparent
// button whose target and tag the owner sets. BookStoreListCell (phone) holds
// three slots, BookStoreListCell4Pad (tablet) four; they differ only in their
// metrics. A slot filled with nullptr hides its cover, name and button, so a
// reused row never shows or offers a book of an earlier row.

#include <memory>
#include <string>
#include <vector>

#include "model/BookStoreInfo.h"
#include "platform/kit/UIKit.h"

// The measures of one kind of grid row.
struct BookGridMetrics {
    int slots;
    CGFloat rowHeight;
    CGFloat coverWidth, coverHeight, coverTop;
    const char* identifier;
    // x of cover k (from 0) in a row `width` wide.
    CGFloat coverX(int k, CGFloat width) const;

    static const BookGridMetrics kPhone;
    static const BookGridMetrics kPad;
};

class BookStoreGridCell : public UITableViewCell {
public:
    BookStoreGridCell(const BookGridMetrics& metrics, UITableViewCellStyle style, std::string reuseIdentifier);

    const BookGridMetrics& metrics() const { return m_metrics; }
    int slots() const { return m_metrics.slots; }
    // Fills the slots in order; a missing or nullptr entry empties its slot.
    void SetInfos(const std::vector<std::shared_ptr<BookStoreInfo>>& infos);
    void layoutSubviews() override;

    // Slot k from 1.
    UIImageView* imageFengmian(int k) const { return m_cover.at(size_t(k - 1)).get(); }
    UILabel* labelname(int k) const { return m_name.at(size_t(k - 1)).get(); }
    UIButton* button(int k) const { return m_button.at(size_t(k - 1)).get(); }
    UIImageView* lineview() const { return m_lineview.get(); }

private:
    const BookGridMetrics& m_metrics;
    std::shared_ptr<UIImageView> m_lineview;
    std::vector<std::shared_ptr<UIImageView>> m_cover;
    std::vector<std::shared_ptr<UILabel>> m_name;
    std::vector<std::shared_ptr<UIButton>> m_button;
};

// Phone row: three books.
class BookStoreListCell : public BookStoreGridCell {
public:
    static constexpr const char* kIdentifier = "BookStoreListCell";
    explicit BookStoreListCell(UITableViewCellStyle style = UITableViewCellStyleDefault,
                               std::string reuseIdentifier = kIdentifier);
    std::string className() const override { return "BookStoreListCell"; }
    // SetInfo1:Info2:Info3: (each may be nullptr).
    void SetInfo1Info2Info3(const std::shared_ptr<BookStoreInfo>& info1, const std::shared_ptr<BookStoreInfo>& info2,
                            const std::shared_ptr<BookStoreInfo>& info3);
};

// Tablet row: four books.
class BookStoreListCell4Pad : public BookStoreGridCell {
public:
    static constexpr const char* kIdentifier = "BookStoreListCell4Pad";
    explicit BookStoreListCell4Pad(UITableViewCellStyle style = UITableViewCellStyleDefault,
                                   std::string reuseIdentifier = kIdentifier);
    std::string className() const override { return "BookStoreListCell4Pad"; }
    // SetInfo1:Info2:Info3:Info4: (each may be nullptr).
    void SetInfo1Info2Info3Info4(const std::shared_ptr<BookStoreInfo>& info1,
                                 const std::shared_ptr<BookStoreInfo>& info2,
                                 const std::shared_ptr<BookStoreInfo>& info3,
                                 const std::shared_ptr<BookStoreInfo>& info4);
};
