// One keep-alive connection as a cpp-httplib stream: reads through a buffer kept for the whole
// connection (no poll before each read: the socket's receive timeout bounds it), and collects
// the writes of a response so that header and body leave in one send.
#pragma once

#include <httplib.h>
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace appserver {

class ConnectionStream : public httplib::Stream
{
public:
    // sock: connected, blocking, with SO_RCVTIMEO/SO_SNDTIMEO set.
    ConnectionStream(int sock, int readTimeoutMillis);

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char *ptr, size_t size) override;
    ssize_t write(const char *ptr, size_t size) override;
    void get_remote_ip_and_port(std::string &ip, int &port) const override;
    void get_local_ip_and_port(std::string &ip, int &port) const override;
    int socket() const override { return sock_; }

    // Sends what write() collected; false when the peer is gone or the send timed out.
    bool flush() const;
    // Bytes already received and not yet read (a pipelined request).
    bool hasBufferedInput() const { return readOffset_ < readSize_; }
    std::string_view bufferedInput() const
    {
        return {readBuffer_.data() + readOffset_, readSize_ - readOffset_};
    }
    // Receives more bytes after those buffered, keeping them unread; false when the buffer is
    // full, the peer closed or the receive timed out.
    bool receiveMore();
    // Marks n buffered bytes as read.
    void consume(size_t n) { readOffset_ += std::min(n, readSize_ - readOffset_); }
    // Reads exactly n bytes (buffered first) into out; false when the peer closed or timed out first.
    bool readExactly(std::string &out, size_t n);
    const std::string &remoteIp() const { return remoteIp_; }

private:
    bool sendAll(const char *extra, size_t extraSize) const;

    int sock_;
    int readTimeoutMillis_;
    std::vector<char> readBuffer_;
    size_t readOffset_ = 0;
    size_t readSize_ = 0;
    mutable std::string pending_;
    mutable bool failed_ = false;
    std::string remoteIp_, localIp_;
    int remotePort_ = 0, localPort_ = 0;
};

} // namespace appserver
