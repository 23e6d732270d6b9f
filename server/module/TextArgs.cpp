/*
 * Checks and converts the positional string arguments of a call, and measures texts against a
 * width in code points.
 */
#include "server/module/TextArgs.h"

#include "server/rpc/RpcError.h"

namespace appserver {

QStringList textArguments(const nlohmann::json &params, int count, const std::string &method)
{
    // Always throws, so the checks below need no return after calling it.
    const auto refuse = [&](const std::string &detail) {
        throw RpcError(kInvalidParams,
                       "Parâmetros inválidos para " + method + ": são esperados " + std::to_string(count)
                           + (count == 1 ? " texto." : " textos."),
                       detail);
    };
    // The type is tested first because size() also counts an object's members; anything but an
    // array is reported as 0 arguments.
    if (!params.is_array() || params.size() != static_cast<size_t>(count))
        refuse("expected " + std::to_string(count) + " positional arguments, got "
               + std::to_string(params.is_array() ? params.size() : 0));
    QStringList args;
    args.reserve(count);
    for (size_t i = 0; i < params.size(); ++i) {
        if (!params[i].is_string())
            refuse("argument " + std::to_string(i + 1) + " is not a string");
        const std::string &text = params[i].get_ref<const std::string &>();
        if (text.find('\0') != std::string::npos)
            refuse("argument " + std::to_string(i + 1) + " holds a NUL character");
        args.append(QString::fromStdString(text));
    }
    return args;
}

bool fitsWidth(const QString &value, int width)
{
    // UTF-16 units are never fewer than code points, so a small enough size() settles it without
    // converting.
    if (value.size() <= width)
        return true;
    // Characters beyond U+FFFF take two units: three of them have size() 6 yet fit a width of 3.
    return value.toUcs4().size() <= width;
}

} // namespace appserver
