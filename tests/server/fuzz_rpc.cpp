// libFuzzer entry for the JSON-RPC dispatch with the real remote module over a small SQLite
// database: any request body gets a JSON answer (or none, for notifications only) whose every
// response is a JSON-RPC 2.0 result or an error with one of the documented codes. An internal
// error (-32603) means hostile input reached somewhere it should not: that aborts too.
#include "ServerFixture.h"

#include "server/db/ThreadSessions.h"
#include "server/module/FornCmpExtraModule.h"
#include "server/rpc/RpcDispatcher.h"
#include "server/rpc/RpcError.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstdlib>
#include <memory>

using namespace appserver;
using nlohmann::json;

namespace {

struct Harness
{
    QTemporaryDir dir;
    std::unique_ptr<ThreadSessions> sessions;
    RpcDispatcher dispatcher;
    QString url;
    long calls = 0;

    Harness()
    {
        url = QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("fuzz.sqlite"));
        servertest::createFixture(url, true);
        DatabaseSettings settings;
        settings.url = DatabaseUrl::parse(url);
        sessions = std::make_unique<ThreadSessions>(settings);
        ThreadSessions *s = sessions.get();
        dispatcher.addModule(std::make_shared<FornCmpExtraModule>([s]() -> DbSession & { return s->current(); }));
    }
};

bool documentedCode(int code)
{
    for (int known : {kParseError, kInvalidRequest, kMethodNotFound, kInvalidParams, kDatabaseUnavailable,
                      kRowConflict, kRowChanged, kUnauthorized, kRequestTooLarge})
        if (code == known)
            return true;
    return false;
}

void checkResponse(const json &response)
{
    if (!response.is_object() || response.value("jsonrpc", json()) != "2.0" || !response.contains("id"))
        std::abort();
    if (response.contains("result") == response.contains("error"))
        std::abort();
    if (response.contains("error")) {
        const json &error = response["error"];
        if (!error.contains("code") || !error["code"].is_number_integer() || !error.contains("message")
            || !error["message"].is_string() || !documentedCode(error["code"].get<int>()))
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_rpc";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static Harness harness;
    // Writes add up over a run: start from the small fixture again now and then.
    if (++harness.calls % 2000 == 0)
        servertest::createFixture(harness.url, false);
    const RpcReply reply = harness.dispatcher.handle(kFornCmpExtraServerName,
                                                     std::string_view(reinterpret_cast<const char *>(data), size));
    if (reply.body.empty())
        return 0;
    const json answer = json::parse(reply.body, nullptr, false);
    if (answer.is_discarded())
        std::abort();
    if (answer.is_array()) {
        if (answer.empty())
            std::abort();
        for (const json &response : answer)
            checkResponse(response);
    } else {
        checkResponse(answer);
    }
    return 0;
}
