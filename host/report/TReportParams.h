#pragma once
// The parameter collection of a report's query as the designer hands it to its
// before-get-query-parameters event: the parameters the definition declares, all strings.
#include <QString>
#include <functional>
#include <vector>

class TParam;

class TReportParams {
public:
    explicit TReportParams(std::vector<TParam *> params) : params_(std::move(params)) {}

    int Count() const { return int(params_.size()); }
    TParam *Items(int index) const { return params_.at(size_t(index)); }
    TParam *FindParam(const QString &name) const; // case-insensitive; nullptr when absent
    TParam *ParamByName(const QString &name) const; // throws EReportError when absent

private:
    std::vector<TParam *> params_;
};

// Whether the collection holds a parameter of that name.
bool ExistParam(const TReportParams &params, const QString &name);

// Raised before the report query runs, with its parameters; the Boolean is the designer's and is
// passed by reference for the handler to leave or change.
using TBeforeGetQueryParams = std::function<void(TReportParams &params, bool &accept)>;
