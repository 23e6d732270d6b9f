#pragma once
// An HTTP proxy in front of erp-appserver for the export tests: records the parameters of every
// JSON-RPC call by method, and lets a test act before a call is forwarded (change the database,
// wait) or answer it itself (a server failure, a broken reply).
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

class RecordingProxy {
public:
    struct Reply {
        int status = 200;
        std::string body;
    };
    // Runs on the proxy's thread before a call of that method is forwarded; a reply returned is
    // sent instead of forwarding.
    using Hook = std::function<std::optional<Reply>(const nlohmann::json &params)>;

    explicit RecordingProxy(int targetPort);
    ~RecordingProxy();

    int port() const { return port_; }
    // Parameters of every call of method since the last clear, in order.
    std::vector<nlohmann::json> params(const std::string &method) const;
    int count(const std::string &method) const { return int(params(method).size()); }
    void clear();
    void setHook(const std::string &method, Hook hook);
    void clearHooks();

private:
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int targetPort_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::map<std::string, std::vector<nlohmann::json>> params_;
    std::map<std::string, Hook> hooks_;
};
