#pragma once
// Paging of a list shown in a table with a LoadingCell footer, the same for
// every paged screen. The owner keeps its end mark (`mEnd`) and reload flag
// (`_reloading`) and hands them in; the paging reads and sets them.
//
// - restart(): a first page is coming (reloading, not at the end).
// - didScroll(): pulling past the last row starts the footer's spinner unless
//   the last page has arrived.
// - didEndDecelerating(): when the list settles exactly at the bottom, the
//   last page has not arrived and the spinner turns, the next page is asked.
// - append(): a page arrived: the list is emptied first when reloading, the
//   page appended, the end marked when the page is short, the spinner
//   stopped and the table reloaded. A list that still does not fill its
//   table asks for the next page at once (it could never be pulled).
// - failed(): a page did not arrive: the spinner stops and the failure is
//   said (toast); nothing is appended, so the next pull asks for the same
//   page again.
// The next page is asked through the owner's callback, with pageIndex() as
// its index.

#include <functional>
#include <vector>

#include "net/NetWork.h"
#include "platform/kit/UIKit.h"
#include "ui/FailureTexts.h"
#include "ui/shell/LoadingCell.h"

class ListPaging {
public:
    ListPaging(int pageSize, bool& mEnd, bool& reloading, std::function<void()> askNext)
        : m_pageSize(pageSize), m_end(mEnd), m_reloading(reloading), m_askNext(std::move(askNext)) {}

    // The table and its footer (owned by the screen; cleared with nullptr).
    void attach(UITableView* table, LoadingCell* footer) {
        m_table = table;
        m_footer = footer;
    }

    int pageSize() const { return m_pageSize; }
    // The index of the next page: the items loaded divided by the page size.
    int pageIndex(size_t loaded) const { return int(loaded) / m_pageSize; }

    void restart() {
        m_reloading = true;
        m_end = false;
    }

    void didScroll(UIScrollView* scrollView) {
        if (!isMine(scrollView) || m_end || !m_footer) return;
        if (bottomOf(scrollView) > scrollView->contentSize().height) spinner()->startAnimating();
    }

    void didEndDecelerating(UIScrollView* scrollView) {
        if (!isMine(scrollView) || m_end || !m_footer || !spinner()->isAnimating()) return;
        if (bottomOf(scrollView) == scrollView->contentSize().height) m_askNext();
    }

    template <class Item, class Page>
    void append(std::vector<Item>& list, const Page& page) {
        if (m_reloading) {
            list.clear();
            m_reloading = false;
        }
        m_end = int(page.size()) < m_pageSize;
        list.insert(list.end(), page.begin(), page.end());
        if (m_footer) spinner()->stopAnimating();
        if (!m_table) return;
        m_table->reloadData();
        if (!m_end && m_table->contentSize().height < m_table->bounds().size.height) m_askNext();
    }

    void failed(const NetWork& request) {
        if (m_footer) spinner()->stopAnimating();
        Toast::show(FailureTexts::of(request));
    }

private:
    bool isMine(UIScrollView* scrollView) const { return scrollView && scrollView == m_table; }
    static double bottomOf(UIScrollView* s) { return s->contentOffset().y + s->bounds().size.height; }
    UIActivityIndicatorView* spinner() const { return m_footer->activityIndicatorView().get(); }

    int m_pageSize;
    bool& m_end;
    bool& m_reloading;
    std::function<void()> m_askNext;
    UITableView* m_table = nullptr;
    LoadingCell* m_footer = nullptr;
};
