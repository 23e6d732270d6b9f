// Load from client threads over loopback keep-alive connections, and the bare TCP ping-pong
// the server benchmarks measure themselves against in the same run.
#pragma once

#include "BenchSupport.h"

#include <arpa/inet.h>
#include <atomic>
#include <functional>
#include <mutex>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace serverbench {

// Measures latency and throughput from many client threads, and supplies a plain TCP server and
// client as the baseline. drive() opens one connection per thread, lets them start together and
// pools their latencies in a Samples, which figures() turns into percentiles and a rate. Because
// drive() adds to what is already there, slices can be repeated and alternated before figures() is
// asked. PingPongServer and pingPong() must be given the same two sizes, as nothing on the wire
// marks where a message ends.
struct Figures
{
    double p50us = 0, p99us = 0, callsPerSecond = 0;
    long calls = 0, failures = 0;
};

// Latencies of one or more timed slices of the same kind.
struct Samples
{
    std::vector<double> latencies;
    // Wall time summed over the slices, not over the threads: 8 connections driven for 3 s add
    // about 3.
    double seconds = 0;
    long failures = 0;

    Figures figures() const
    {
        Figures f;
        f.calls = static_cast<long>(latencies.size());
        f.failures = failures;
        f.callsPerSecond = seconds > 0 ? f.calls / seconds : 0;
        f.p50us = percentile(latencies, 0.50);
        f.p99us = percentile(latencies, 0.99);
        return f;
    }
};

// Runs `connections` client threads for `seconds`, each repeating exchange(fd); adds to samples.
template<class Exchange>
void drive(int connections, double seconds, const std::function<int()> &connect, Exchange exchange, Samples &samples)
{
    std::mutex mutex;
    std::atomic<long> failures{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    const auto deadlineOf = [seconds](auto start) { return start + std::chrono::duration<double>(seconds); };
    auto start = std::chrono::steady_clock::now();
    for (int c = 0; c < connections; ++c) {
        threads.emplace_back([&] {
            const int fd = connect();
            std::vector<double> mine;
            std::string buffer;
            while (!go.load())
                std::this_thread::yield();
            // Read after go is seen true: the final start is stored before go, so the atomic makes
            // that value visible here without a lock.
            const auto deadline = deadlineOf(start);
            while (std::chrono::steady_clock::now() < deadline) {
                const auto t0 = std::chrono::steady_clock::now();
                // A result that converts to false is a failure, so exchangeHttp cannot be passed
                // bare: its -1 would count as success. The thread then stops for the rest of the
                // slice, so it adds at most one failure.
                if (fd < 0 || !exchange(fd, buffer)) {
                    ++failures;
                    break;
                }
                mine.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
            }
            if (fd >= 0)
                ::close(fd);
            std::lock_guard lock(mutex);
            samples.latencies.insert(samples.latencies.end(), mine.begin(), mine.end());
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // let every thread connect
    start = std::chrono::steady_clock::now();
    go.store(true);
    for (std::thread &t : threads)
        t.join();
    samples.seconds += secondsSince(start);
    samples.failures += failures.load();
}

// Bare TCP server: reads requestSize bytes, answers responseSize bytes, on every connection.
class PingPongServer
{
public:
    PingPongServer(size_t requestSize, size_t responseSize) : requestSize_(requestSize), response_(responseSize, 'x')
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr *>(&a), sizeof a);
        ::listen(listener_, 1024);
        // The port was left at 0, so the kernel chose a free one; getsockname tells which.
        socklen_t len = sizeof a;
        getsockname(listener_, reinterpret_cast<sockaddr *>(&a), &len);
        port_ = ntohs(a.sin_port);
        acceptor_ = std::thread([this] {
            for (;;) {
                const int fd = ::accept(listener_, nullptr, nullptr);
                if (fd < 0)
                    return;
                int one = 1;
                // Without this, Nagle's algorithm could hold back small segments and inflate the
                // baseline's latency.
                setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                std::thread([this, fd] {
                    std::vector<char> in(requestSize_);
                    for (;;) {
                        size_t got = 0;
                        while (got < requestSize_) {
                            const ssize_t n = ::recv(fd, in.data() + got, requestSize_ - got, 0);
                            if (n <= 0) {
                                ::close(fd);
                                return;
                            }
                            got += static_cast<size_t>(n);
                        }
                        if (::send(fd, response_.data(), response_.size(), MSG_NOSIGNAL) < 0) {
                            ::close(fd);
                            return;
                        }
                    }
                }).detach();
            }
        });
    }
    // The shutdown makes the blocked accept() fail, which ends the acceptor's loop; without it
    // join() could wait forever.
    ~PingPongServer()
    {
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        acceptor_.join();
    }
    int port() const { return port_; }

private:
    size_t requestSize_;
    std::string response_;
    int listener_ = -1;
    int port_ = 0;
    std::thread acceptor_;
};

// Sends the request, then counts bytes until responseSize have come. Each recv overwrites the
// start of the buffer, since the content is not needed; 100,000 bytes take at least two rounds of
// the 65,536-byte buffer.
inline bool pingPong(int fd, const std::string &request, size_t responseSize, std::string &buffer)
{
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()))
        return false;
    buffer.resize(65536);
    size_t got = 0;
    while (got < responseSize) {
        const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (n <= 0)
            return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

} // namespace serverbench
