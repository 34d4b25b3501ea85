#pragma once
// Requests of the learning server ("/client.php"): practice questions, answer
// points, the wrong-answer notebook, listening exercises and results, the
// e-book store and device registrations.
//
// Every member sends one signed JSON parameter set with its "method" (see
// NetWorkSelf::GetPostData) and reads the status "error". A member states
// only what differs: its method, its parameters, how it builds its results,
// and its reply-cache key.
//
// Parameter kinds: "uid" is UserMgr's user name as a JSON string (the empty
// text when none is known); "num" of paged lists is the text "offset,count";
// identifiers are decimal texts; counts and codes are JSON numbers; a value
// that arrived from the server ("qid", a category's "type") goes back in the
// kind it arrived in.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/BookStoreInfo.h"
#include "model/ReplyValue.h"
#include "model/TestInfo.h"
#include "model/TingInfo.h"
#include "net/NetWork.h"

class NetWorkLearning : public NetWorkSelf {
public:
    std::string GetUrl() const override;
    void SendMessage() override;

    // The user name sent as "uid" ("" when none is known).
    static std::string uid();
    // "num" of a paged list: the offset (index × count) and the count.
    static std::string paged(int32_t index, int32_t count);

protected:
    virtual std::string method() const = 0;
    // True for members that send the user's "uid".
    virtual bool sendsUid() const { return false; }
    // The member's parameters besides "method" and "uid".
    virtual void addParameters(nlohmann::json&) const {}

    std::optional<nlohmann::json> readStatus(const std::string& text) override { return ParseMessage(text); }
    void buildResults(const nlohmann::json&) override {}
};

// One record per element of the reply's "data" array, into `datas`.
template <class Record>
class NetWorkLearningList : public NetWorkLearning {
public:
    std::vector<std::shared_ptr<Record>> datas;

protected:
    void buildResults(const nlohmann::json& reply) override { datas = ReplyValue::list<Record>(reply, "data"); }
};

// A paged list: "num" from index (0-based page) and count (page size).
template <class Record>
class NetWorkLearningPage : public NetWorkLearningList<Record> {
public:
    int32_t index = 0;
    int32_t count = 0;

protected:
    void addParameters(nlohmann::json& p) const override { p["num"] = NetWorkLearning::paged(index, count); }
};

// ---- Practice and notebook ----

// "getTestRandom": `num` questions of subject `type`.
class NetWorkGetRandomTest : public NetWorkLearningList<TestInfo> {
public:
    int32_t type = 0;
    int32_t num = 0;

protected:
    std::string method() const override { return "getTestRandom"; }
    void addParameters(nlohmann::json& p) const override;
};

// "getUserPoint": the user's answer points into `point`.
class NetWorkGetUserTestPoint : public NetWorkLearning {
public:
    int32_t point = 0;

protected:
    std::string method() const override { return "getUserPoint"; }
    bool sendsUid() const override { return true; }
    void buildResults(const nlohmann::json& reply) override;
};

// "setUserPoint": stores `point` as the user's answer points.
class NetWorkSetUserTestPoint : public NetWorkLearning {
public:
    int32_t point = 0;

protected:
    std::string method() const override { return "setUserPoint"; }
    bool sendsUid() const override { return true; }
    void addParameters(nlohmann::json& p) const override { p["point"] = point; }
};

// "addNotebook": adds a question to the wrong-answer notebook.
class NetWorkAddWrongTest : public NetWorkLearning {
public:
    std::shared_ptr<TestInfo> info;

protected:
    std::string method() const override { return "addNotebook"; }
    bool sendsUid() const override { return true; }
    void addParameters(nlohmann::json& p) const override;
};

// "getUserNotebookList": a page of the notebook for subject `type`.
class NetWorkMyTestList : public NetWorkLearningPage<TestInfo> {
public:
    int32_t type = 0;

protected:
    std::string method() const override { return "getUserNotebookList"; }
    bool sendsUid() const override { return true; }
    void addParameters(nlohmann::json& p) const override;
    std::optional<std::string> cacheKey() const override;
};

// ---- Listening ----

// "getIlistenList": a page of the listening catalogue.
class NetWorkGetTingList : public NetWorkLearningPage<TingInfo> {
protected:
    std::string method() const override { return "getIlistenList"; }
};

// "checkIlistenStatus": whether the user owns the exercise; writes the current
// price into the shared record.
class NetWorkGetTingIsBuy : public NetWorkLearning {
public:
    std::shared_ptr<TingInfo> tingInfo;
    bool bBuy = false;

protected:
    std::string method() const override { return "checkIlistenStatus"; }
    bool sendsUid() const override { return true; }
    void addParameters(nlohmann::json& p) const override;
    void buildResults(const nlohmann::json& reply) override;
};

// "buyIlisten": buys the exercise with account points; bBuy on success.
class NetWorkBuyTing : public NetWorkLearning {
public:
    std::shared_ptr<TingInfo> tingInfo;
    bool bBuy = false;

protected:
    std::string method() const override { return "buyIlisten"; }
    bool sendsUid() const override { return true; }
    void addParameters(nlohmann::json& p) const override;
    void buildResults(const nlohmann::json&) override { bBuy = true; }
};

// "getIlistenQuestion": completes the shared exercise with its subtitle,
// package address and questions; cached per exercise.
class NetWorkGetTingDetail : public NetWorkLearning {
public:
    std::shared_ptr<TingInfo> tingInfo;

protected:
    std::string method() const override { return "getIlistenQuestion"; }
    void addParameters(nlohmann::json& p) const override;
    void buildResults(const nlohmann::json& reply) override;
    std::optional<std::string> cacheKey() const override;
};

// "getUserResulRecord": a page of the user's listening results.
class NetWorkGetTingResultList : public NetWorkLearningPage<TingResultInfo> {
protected:
    std::string method() const override { return "getUserResulRecord"; }
    bool sendsUid() const override { return true; }
};

// "getUserIlistenList": a page of the exercises the user bought; cached per page.
class NetWorkMyTingList : public NetWorkLearningPage<TingInfo> {
protected:
    std::string method() const override { return "getUserIlistenList"; }
    bool sendsUid() const override { return true; }
    std::optional<std::string> cacheKey() const override { return "NetWorkMyTingList" + std::to_string(index); }
};

// "getIlistenSearch": a page of exercises matching `strkey`.
class NetWorkTingSearch : public NetWorkLearningPage<TingInfo> {
public:
    std::optional<std::string> strkey;

protected:
    std::string method() const override { return "getIlistenSearch"; }
    void addParameters(nlohmann::json& p) const override;
};

// ---- E-book store ----

// "getIbookIndex": the store's categories into `datas`, the banner's books
// (the reply's top-level "adv") into `arrayAdv`.
class NetWorkGetBookStoreIndex : public NetWorkLearningList<BookStoreCategory> {
public:
    std::vector<std::shared_ptr<BookStoreInfo>> arrayAdv;

protected:
    std::string method() const override { return "getIbookIndex"; }
    void buildResults(const nlohmann::json& reply) override;
};

// "getIbookList": a page of one category's books.
class NetWorkGetBookStoreList : public NetWorkLearningPage<BookStoreInfo> {
public:
    std::shared_ptr<BookStoreCategory> bookStoreCategory;

protected:
    std::string method() const override { return "getIbookList"; }
    void addParameters(nlohmann::json& p) const override;
};

// "checkIbookStatus": whether the user owns the book (the price is not read).
class NetWorkGetBookStoreIsBuy : public NetWorkLearning {
public:
    std::shared_ptr<BookStoreInfo> bookStoreInfo;
    bool bBuy = false;

protected:
    std::string method() const override { return "checkIbookStatus"; }
    bool sendsUid() const override { return true; }
    void addParameters(nlohmann::json& p) const override;
    void buildResults(const nlohmann::json& reply) override;
};

// "buyIbook": buys the book with account points; bBuy on success.
class NetWorkBuyBookStore : public NetWorkLearning {
public:
    std::shared_ptr<BookStoreInfo> bookStoreInfo;
    bool bBuy = false;

protected:
    std::string method() const override { return "buyIbook"; }
    bool sendsUid() const override { return true; }
    void addParameters(nlohmann::json& p) const override;
    void buildResults(const nlohmann::json&) override { bBuy = true; }
};

// "getIbookShow": completes the shared book with the keys the detail carries;
// cached per book.
class NetWorkGetBookStoreDetail : public NetWorkLearning {
public:
    std::shared_ptr<BookStoreInfo> bookStoreInfo;

protected:
    std::string method() const override { return "getIbookShow"; }
    void addParameters(nlohmann::json& p) const override;
    void buildResults(const nlohmann::json& reply) override;
    std::optional<std::string> cacheKey() const override;
};

// "getUserIbookList": a page of the user's bookshelf; cached per page.
class NetWorkMyBookList : public NetWorkLearningPage<BookStoreInfo> {
protected:
    std::string method() const override { return "getUserIbookList"; }
    bool sendsUid() const override { return true; }
    std::optional<std::string> cacheKey() const override { return "NetWorkMyBookList" + std::to_string(index); }
};

// "getIbookSearch": a page of books matching `strkey`.
class NetWorkBookSearch : public NetWorkLearningPage<BookStoreInfo> {
public:
    std::optional<std::string> strkey;

protected:
    std::string method() const override { return "getIbookSearch"; }
    void addParameters(nlohmann::json& p) const override;
};

// ---- Devices ----
// The device members do not read the reply: rCode stays 0 whatever the server
// answers (a transport failure still gives -1).

class NetWorkDeviceRequest : public NetWorkLearning {
public:
    std::optional<std::string> uuid;  // the device identifier

protected:
    void requestFinished(HttpTransfer& request) override;
};

// "addUserImei": registers the device for the student role's push notices.
class NetWorkAddDeviceId : public NetWorkDeviceRequest {
protected:
    std::string method() const override { return "addUserImei"; }
    void addParameters(nlohmann::json& p) const override;
};

// "delUserImei": removes the device's registration.
class NetWorkRemoveDeviceId : public NetWorkDeviceRequest {
protected:
    std::string method() const override { return "delUserImei"; }
    void addParameters(nlohmann::json& p) const override { p["imei"] = uuid.value_or(""); }
};
