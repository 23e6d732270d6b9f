/*
 * Forwards bytes between loopback clients and one target port, so that a test can break the path
 * and mend it. The acceptor thread pairs an accepted client with a new connection to the target
 * and starts two pump threads, one per direction. Their sockets stay in a list that cut() shuts
 * down and the destructor closes once the threads have ended.
 */
#include "TcpRelay.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

namespace servertest {

namespace {
// Copies one direction until end of stream, an error or a short send, then shuts down both
// sockets, which also wakes the opposite pump from recv.
void pump(int from, int to)
{
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::recv(from, buffer, sizeof buffer, 0);
        if (n <= 0 || ::send(to, buffer, static_cast<size_t>(n), MSG_NOSIGNAL) != n)
            break;
    }
    ::shutdown(from, SHUT_RDWR);
    ::shutdown(to, SHUT_RDWR);
}
} // namespace

TcpRelay::TcpRelay(int targetPort) : targetPort_(targetPort)
{
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr *>(&a), sizeof a);
    ::listen(listener_, 64);
    // The zeroed address asked for port 0, so the system chose a free one; read it back.
    socklen_t len = sizeof a;
    getsockname(listener_, reinterpret_cast<sockaddr *>(&a), &len);
    port_ = ntohs(a.sin_port);
    acceptor_ = std::thread([this] { acceptLoop(); });
}

TcpRelay::~TcpRelay()
{
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    acceptor_.join();
    // The pumps block in recv: shut their sockets down before the join, close them after it.
    cut();
    for (std::thread &t : pumps_)
        t.join();
    std::lock_guard lock(mutex_);
    for (int fd : sockets_)
        ::close(fd);
}

void TcpRelay::acceptLoop()
{
    while (!stopping_) {
        const int client = ::accept(listener_, nullptr, nullptr);
        if (client < 0)
            return;
        if (!open_) {
            ::close(client);
            continue;
        }
        const int server = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(targetPort_));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(server, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
            ::close(client);
            ::close(server);
            continue;
        }
        std::lock_guard lock(mutex_);
        sockets_.push_back(client);
        sockets_.push_back(server);
        pumps_.emplace_back(pump, client, server);
        pumps_.emplace_back(pump, server, client);
    }
}

void TcpRelay::cut()
{
    open_ = false;
    std::lock_guard lock(mutex_);
    for (int fd : sockets_)
        ::shutdown(fd, SHUT_RDWR);
}

void TcpRelay::restore()
{
    open_ = true;
}

} // namespace servertest
