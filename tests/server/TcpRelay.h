// A loopback TCP relay in front of a database server, to cut and restore the network path
// while erp-appserver runs.
#pragma once

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace servertest {

class TcpRelay
{
public:
    explicit TcpRelay(int targetPort);
    ~TcpRelay();
    int port() const { return port_; }
    // Closes every relayed connection and refuses new ones until restore().
    void cut();
    void restore();

private:
    void acceptLoop();
    int targetPort_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> open_{true};
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::vector<int> sockets_;
    std::vector<std::thread> pumps_;
    std::thread acceptor_;
};

} // namespace servertest
