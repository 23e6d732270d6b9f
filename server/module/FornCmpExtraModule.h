// Remote module "Cmp08100.rdmFornCmpExtra": the supplier-per-municipality rows (FORNCMPEXTRA).
#pragma once

#include "server/rpc/RemoteModule.h"

#include <QStringList>
#include <functional>
#include <map>

namespace appserver {

// A forward declaration is enough, since this header names the session only as a reference in a
// function type.
class DbSession;

// 64 MiB, or 67,108,864 bytes. The LL suffix makes the multiplication 64-bit, so a larger limit
// would not overflow int.
inline constexpr qint64 kDefaultMaxPacketBytes = 64LL * 1024 * 1024;
inline constexpr const char *kFornCmpExtraServerName = "Cmp08100.rdmFornCmpExtra";

class FornCmpExtraModule : public RemoteModule
{
public:
    // currentSession: the calling thread's database session. maxPacketBytes: the largest delta
    // read (the server passes its body limit, so that one setting governs both).
    explicit FornCmpExtraModule(std::function<DbSession &()> currentSession,
                                qint64 maxPacketBytes = kDefaultMaxPacketBytes);

    const std::string &serverName() const override;
    // Throws RpcError for an unknown method name; otherwise the handler's JSON is returned, and
    // its row count goes into stats.
    nlohmann::json call(const std::string &method, const nlohmann::json &params, CallStats &stats,
                        const CallContext &caller) override;

private:
    using Method = nlohmann::json (FornCmpExtraModule::*)(const QStringList &args, CallStats &stats,
                                                          const CallContext &caller);
    // Pairs a handler with the number of arguments it expects. The handlers share one signature so
    // that a single table can hold them.
    struct MethodEntry
    {
        Method method;
        int argumentCount;
    };

    nlohmann::json getFornCmpExtra(const QStringList &args, CallStats &stats, const CallContext &caller);
    nlohmann::json getVdFornCmpExtra(const QStringList &args, CallStats &stats, const CallContext &caller);
    nlohmann::json setData(const QStringList &args, CallStats &stats, const CallContext &caller);
    nlohmann::json automatica(const QStringList &args, CallStats &stats, const CallContext &caller);
    nlohmann::json getInscrOrigem(const QStringList &args, CallStats &stats, const CallContext &caller);
    nlohmann::json getMunicipio(const QStringList &args, CallStats &stats, const CallContext &caller);
    nlohmann::json setExpFornCmpExt(const QStringList &args, CallStats &stats, const CallContext &caller);
    // The change journal (FornCmpExtraHistory.cpp) and the preview of bulk writes (FornCmpExtraPreview.cpp).
    nlohmann::json getLotes(const QStringList &args, CallStats &stats, const CallContext &caller);
    nlohmann::json getParesLote(const QStringList &args, CallStats &stats, const CallContext &caller);
    nlohmann::json desfazerLote(const QStringList &args, CallStats &stats, const CallContext &caller);
    nlohmann::json previaAutomatica(const QStringList &args, CallStats &stats, const CallContext &caller);
    nlohmann::json previaExpFornCmpExt(const QStringList &args, CallStats &stats, const CallContext &caller);

    // Asked again in each handler call instead of keeping a session, because the answer depends on
    // the calling thread.
    std::function<DbSession &()> currentSession_;
    // Limits the result packets of the read methods as well as the delta that setData() reads.
    qint64 maxPacketBytes_;
    // Filled in the constructor and searched by call(). A new remote method needs an entry there
    // besides its declaration here.
    std::map<std::string, MethodEntry, std::less<>> methods_;
};

// Column sizes of the key columns.
inline constexpr int kCdPaisWidth = 4;
inline constexpr int kSgEstadoWidth = 2;
inline constexpr int kCdMunicipioWidth = 4;
inline constexpr int kCdFornecedWidth = 21;
// Country, state and municipality codes joined without separators: 4 + 2 + 4. Change it together
// with those widths.
inline constexpr int kMunicipioKeyWidth = 10;

} // namespace appserver
