#pragma once
// Requests of the value-added server ("/index.ashx"). Every parameter value is
// sent AES-encrypted under the value-added key; the useful part of a reply is
// its "JSON" field, the encrypted text of a list of records.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/AppreciationInfo.h"
#include "net/NetWork.h"

// The value-added request shape: body "JSON=" + the URL-encoded object of
// encrypted values + "&Method=" + "&AppId=" "TuShuZengZhiAPP"; the status in
// "statusCode"; results from the decrypted list.
class NetWorkAppreciation : public NetWorkSelf {
public:
    std::string GetUrl() const override;
    void SendMessage() override;

    static constexpr const char* kAppId = "TuShuZengZhiAPP";

    // AES of a text with the value-added key (the absent text gives "").
    static std::string encrypt(const std::optional<std::string>& plain);
    // The list in a decrypted result text: its first complete JSON value when
    // that is an array (characters after it are ignored); nothing otherwise,
    // also when it nests deeper than JsonNesting::kMaxDepth.
    static std::optional<nlohmann::json> resultList(const std::string& decrypted);

protected:
    virtual std::string method() const = 0;
    // The parameters as plain texts; SendMessage encrypts each value.
    virtual void addParameters(nlohmann::json& plain) const = 0;
    // Fills the results from the decrypted list.
    virtual void buildList(const nlohmann::json& list) = 0;

    std::optional<nlohmann::json> readStatus(const std::string& text) override;
    void buildResults(const nlohmann::json& reply) override;
};

// Records of one kind, one per element, into `datas`.
template <class Record>
class NetWorkAppreciationList : public NetWorkAppreciation {
public:
    std::vector<std::shared_ptr<Record>> datas;

protected:
    void buildList(const nlohmann::json& list) override {
        datas.clear();
        for (const auto& e : list) datas.push_back(record(e));
    }
    static std::shared_ptr<Record> record(const nlohmann::json& e) {
        auto r = std::make_shared<Record>();
        r->parse(e);
        return r;
    }
};

// "GetXueKeAndShengFen": subjects and provinces, each sorted by BZ.
class NetWorkGetXueKeAndShengFen : public NetWorkAppreciation {
public:
    std::vector<std::shared_ptr<XueKeAndShengFenInfo>> xuekes;
    std::vector<std::shared_ptr<XueKeAndShengFenInfo>> shenfens;

protected:
    std::string method() const override { return "GetXueKeAndShengFen"; }
    void addParameters(nlohmann::json& plain) const override;
    void buildList(const nlohmann::json& list) override;
};

// "GetAllZengZhiTuShuByWhere": a page of books, optionally matching `key`,
// for the student role's examination.
class NetWorkGetAppreciationBook : public NetWorkAppreciationList<AppreciationBookInfo> {
public:
    int32_t PageIndex = 0;  // from 1
    int32_t PageSize = 0;
    std::optional<std::string> key;

protected:
    std::string method() const override { return "GetAllZengZhiTuShuByWhere"; }
    void addParameters(nlohmann::json& plain) const override;
};

// "GetTuShuZengZhiFuWuXiangByID": the resource categories of a book, without
// the trial-card ones ("体验卡") and those without a name.
class NetWorkGetAppreciationServiceByBook : public NetWorkAppreciationList<AppreciationServiceInfo> {
public:
    std::shared_ptr<AppreciationBookInfo> info;
    std::optional<std::string> XK;  // subject name
    std::optional<std::string> SF;  // province name

protected:
    std::string method() const override { return "GetTuShuZengZhiFuWuXiangByID"; }
    void addParameters(nlohmann::json& plain) const override;
    void buildList(const nlohmann::json& list) override;
};

// "GetTuShuZengZhiNeiRongByWhere": a page of the contents of a category.
class NetWorkGetAppreciationContent : public NetWorkAppreciationList<AppreciationContentInfo> {
public:
    int32_t PageIndex = 0;  // from 1
    int32_t PageSize = 0;
    std::shared_ptr<AppreciationServiceInfo> info;
    std::optional<std::string> XK;
    std::optional<std::string> SF;

protected:
    std::string method() const override { return "GetTuShuZengZhiNeiRongByWhere"; }
    void addParameters(nlohmann::json& plain) const override;
};

// "GetUserZengZhiTuShuByWhere": the signed-in user's value-added books, all in
// one reply; cached under "NetWorkGetMyAppreciationBook".
class NetWorkGetMyAppreciationBook : public NetWorkAppreciationList<AppreciationCodeInfo> {
protected:
    std::string method() const override { return "GetUserZengZhiTuShuByWhere"; }
    void addParameters(nlohmann::json& plain) const override;
    std::optional<std::string> cacheKey() const override { return "NetWorkGetMyAppreciationBook"; }
};
