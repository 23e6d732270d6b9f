/*
 * Passes HTTP calls from a loopback port on to the server behind targetPort, answering 502 when
 * that server can't be reached. A POST under /rpc/ has its params stored by method name first,
 * then a hook for that method may answer in the target's place. The constructor returns once the
 * listener runs on its own thread, and the destructor stops and joins it. The handlers and the
 * test's thread share both maps under one mutex.
 */
#include "tests/export/RecordingProxy.h"

#include <httplib.h>

RecordingProxy::RecordingProxy(int targetPort) : server_(std::make_unique<httplib::Server>()), targetPort_(targetPort)
{
    server_->Get("/health", [this](const httplib::Request &, httplib::Response &res) {
        httplib::Client target("127.0.0.1", targetPort_);
        auto answer = target.Get("/health");
        res.status = answer ? answer->status : 502;
        res.set_content(answer ? answer->body : std::string(), "application/json");
    });
    server_->Post(R"(/rpc/(.*))", [this](const httplib::Request &req, httplib::Response &res) {
        // A body that isn't JSON gives a discarded value instead of an exception, so it is still
        // recorded, with an empty array, and forwarded.
        const nlohmann::json request = nlohmann::json::parse(req.body, nullptr, false);
        const std::string method = request.is_object() ? request.value("method", std::string()) : std::string();
        const nlohmann::json params = request.is_object() ? request.value("params", nlohmann::json::array())
                                                          : nlohmann::json::array();
        // Copied out under the lock but run without it: a hook may sleep while the test's thread
        // calls params() or setHook().
        Hook hook;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            params_[method].push_back(params);
            if (auto it = hooks_.find(method); it != hooks_.end())
                hook = it->second;
        }
        if (hook) {
            if (std::optional<Reply> reply = hook(params)) {
                res.status = reply->status;
                res.set_content(reply->body, "application/json");
                return;
            }
        }
        httplib::Client target("127.0.0.1", targetPort_);
        target.set_read_timeout(600, 0);
        auto answer = target.Post(req.path, req.body, "application/json");
        res.status = answer ? answer->status : 502;
        res.set_content(answer ? answer->body : std::string(), "application/json");
    });
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running())
        std::this_thread::yield();
}

RecordingProxy::~RecordingProxy()
{
    server_->stop();
    thread_.join();
}

std::vector<nlohmann::json> RecordingProxy::params(const std::string &method) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = params_.find(method);
    return it == params_.end() ? std::vector<nlohmann::json>{} : it->second;
}

void RecordingProxy::clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    params_.clear();
}

void RecordingProxy::setHook(const std::string &method, Hook hook)
{
    std::lock_guard<std::mutex> lock(mutex_);
    hooks_[method] = std::move(hook);
}

void RecordingProxy::clearHooks()
{
    std::lock_guard<std::mutex> lock(mutex_);
    hooks_.clear();
}
