// Positional string arguments of a remote call.
#pragma once

#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <string>

namespace appserver {

// Exactly `count` JSON strings without NUL characters; otherwise RpcError(kInvalidParams).
QStringList textArguments(const nlohmann::json &params, int count, const std::string &method);

// True when value has at most width characters (code points).
bool fitsWidth(const QString &value, int width);

} // namespace appserver
