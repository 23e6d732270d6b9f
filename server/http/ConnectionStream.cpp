/*
 * Buffers both directions of one connected socket. Bytes between readOffset_ and readSize_ have
 * been received but not read; output gathers in pending_ until flush() or a large write sends it.
 * The waiting calls is_readable(), read() and receiveMore() flush first, so the peer is not left
 * waiting for output held here. A failed send sets failed_ for good, and later writes and flushes
 * fail at once. The stream neither closes the socket nor flushes on destruction; both are left to
 * its user.
 */
#include "server/http/ConnectionStream.h"

#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>

namespace appserver {

namespace {

// Responses up to this size are sent in one piece; larger bodies go out without a copy.
constexpr size_t kCoalesceBytes = 64 * 1024;
constexpr size_t kReadBufferBytes = 16 * 1024;

void numericAddress(const sockaddr_storage &address, socklen_t length, std::string &ip, int &port)
{
    char host[NI_MAXHOST];
    char service[NI_MAXSERV];
    // The numeric flags avoid a name lookup. On failure ip and port keep their values, an empty
    // string and 0 for the members.
    if (getnameinfo(reinterpret_cast<const sockaddr *>(&address), length, host, sizeof host, service, sizeof service,
                    NI_NUMERICHOST | NI_NUMERICSERV)
        == 0) {
        ip = host;
        port = std::atoi(service);
    }
}

} // namespace

ConnectionStream::ConnectionStream(int sock, int readTimeoutMillis)
    : sock_(sock), readTimeoutMillis_(readTimeoutMillis), readBuffer_(kReadBufferBytes)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getpeername(sock_, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        numericAddress(address, length, remoteIp_, remotePort_);
    // getpeername stored the actual address size in length, so the full capacity is restored.
    length = sizeof address;
    if (getsockname(sock_, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        numericAddress(address, length, localIp_, localPort_);
}

bool ConnectionStream::is_readable() const
{
    if (readOffset_ < readSize_)
        return true;
    if (!flush())
        return false;
    pollfd p{sock_, POLLIN, 0};
    int n;
    do
        n = ::poll(&p, 1, readTimeoutMillis_);
    while (n < 0 && errno == EINTR);
    // poll also reports a hangup or socket error as an event; the read that follows then returns 0
    // or -1.
    return n > 0;
}

bool ConnectionStream::is_writable() const
{
    return !failed_;
}

ssize_t ConnectionStream::read(char *ptr, size_t size)
{
    // Buffered bytes are returned without waiting to fill the request: asking for 100 with 30 left
    // gives 30.
    if (readOffset_ < readSize_) {
        const size_t n = std::min(size, readSize_ - readOffset_);
        std::memcpy(ptr, readBuffer_.data() + readOffset_, n);
        readOffset_ += n;
        return static_cast<ssize_t>(n);
    }
    // Whatever was written so far must reach the peer before waiting for it (100-continue).
    if (!flush())
        return -1;
    // The buffer is empty at this point, so a request at least as large as it can receive straight
    // into the caller's memory.
    const bool direct = size >= readBuffer_.size();
    ssize_t n;
    do
        n = ::recv(sock_, direct ? ptr : readBuffer_.data(), direct ? size : readBuffer_.size(), 0);
    while (n < 0 && errno == EINTR);
    if (n <= 0 || direct)
        return n;  // 0 at end of stream, -1 on failure or receive timeout
    // If 100 bytes are wanted and 300 arrive, 100 are handed over and 200 stay buffered for the
    // next read.
    readOffset_ = std::min(size, static_cast<size_t>(n));
    readSize_ = static_cast<size_t>(n);
    std::memcpy(ptr, readBuffer_.data(), readOffset_);
    return static_cast<ssize_t>(readOffset_);
}

bool ConnectionStream::receiveMore()
{
    if (!flush())
        return false;
    // Moves unread bytes to the front to make room: with offset 4096 and size 16384, 12288 bytes
    // move and 4096 become free. Views from bufferedInput() are invalid afterwards.
    if (readOffset_ > 0) {
        std::memmove(readBuffer_.data(), readBuffer_.data() + readOffset_, readSize_ - readOffset_);
        readSize_ -= readOffset_;
        readOffset_ = 0;
    }
    // A zero-length recv would return 0 and look like a closed peer.
    if (readSize_ == readBuffer_.size())
        return false;
    ssize_t n;
    do
        n = ::recv(sock_, readBuffer_.data() + readSize_, readBuffer_.size() - readSize_, 0);
    while (n < 0 && errno == EINTR);
    if (n <= 0)
        return false;
    readSize_ += static_cast<size_t>(n);
    return true;
}

// Does not flush, so output the peer is waiting for must be flushed beforehand. The full n bytes
// are allocated up front, so the caller has to bound n. After false, out still has size n but only
// its beginning was received, and those bytes are consumed.
bool ConnectionStream::readExactly(std::string &out, size_t n)
{
    out.resize(n);
    size_t got = std::min(n, readSize_ - readOffset_);
    std::memcpy(out.data(), readBuffer_.data() + readOffset_, got);
    readOffset_ += got;
    while (got < n) {
        // Never asks for more than is missing, so a following request stays in the socket.
        const ssize_t r = ::recv(sock_, out.data() + got, n - got, 0);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        got += static_cast<size_t>(r);
    }
    return true;
}

ssize_t ConnectionStream::write(const char *ptr, size_t size)
{
    if (failed_)
        return -1;
    // Success here means queued, not sent; a later flush() reports the failure. A 200-byte header
    // and 60000-byte body fit and wait together, while a 70000-byte body goes out at once behind
    // the pending header, uncopied.
    if (pending_.size() + size <= kCoalesceBytes) {
        pending_.append(ptr, size);
        return static_cast<ssize_t>(size);
    }
    return sendAll(ptr, size) ? static_cast<ssize_t>(size) : -1;
}

bool ConnectionStream::flush() const
{
    if (pending_.empty())
        return !failed_;
    return sendAll(nullptr, 0);
}

// Sends the pending bytes followed by extra, in as few sends as the socket takes.
bool ConnectionStream::sendAll(const char *extra, size_t extraSize) const
{
    if (failed_)
        return false;
    size_t pendingSent = 0;
    size_t extraSent = 0;
    while (pendingSent < pending_.size() || extraSent < extraSize) {
        iovec parts[2];
        int count = 0;
        if (pendingSent < pending_.size())
            parts[count++] = {const_cast<char *>(pending_.data()) + pendingSent, pending_.size() - pendingSent};
        if (extraSent < extraSize)
            parts[count++] = {const_cast<char *>(extra) + extraSent, extraSize - extraSent};
        msghdr message{};
        message.msg_iov = parts;
        message.msg_iovlen = static_cast<size_t>(count);
        // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that could
        // end the process.
        const ssize_t n = ::sendmsg(sock_, &message, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            failed_ = true;  // peer gone, or the send timeout passed
            // Part of the data may already have left, so the rest is dropped rather than sent
            // again.
            pending_.clear();
            return false;
        }
        size_t sent = static_cast<size_t>(n);
        // A partial send is charged to the pending bytes first. With 200 pending and 70000 extra,
        // 50000 sent means 200 and 49800, and the next pass sends the remaining 20200.
        const size_t fromPending = std::min(sent, pending_.size() - pendingSent);
        pendingSent += fromPending;
        extraSent += sent - fromPending;
    }
    pending_.clear();
    return true;
}

void ConnectionStream::get_remote_ip_and_port(std::string &ip, int &port) const
{
    ip = remoteIp_;
    port = remotePort_;
}

void ConnectionStream::get_local_ip_and_port(std::string &ip, int &port) const
{
    ip = localIp_;
    port = localPort_;
}

} // namespace appserver
