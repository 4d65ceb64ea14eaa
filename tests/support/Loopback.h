// Loopback TCP helpers for the listener's tests: a free port chosen at run
// time, a blocking client with bounded waits, and a count of a process's open
// descriptors. Every wait is bounded in time.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>

namespace velcast_test {

// A TCP port on 127.0.0.1 that nothing held a moment ago (the system picks it).
inline int FreePort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    close(fd);
    return port;
}

// A socket listening on 127.0.0.1:port, held by the test as "another program"; -1 on failure.
inline int HoldPort(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 1) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// The number of descriptors open in process `pid` (this process when 0), or -1 when they
// cannot be read; the count taken in this process includes the one reading the folder.
inline int OpenDescriptors(pid_t pid = 0) {
    const std::string folder = pid == 0 ? "/proc/self/fd" : "/proc/" + std::to_string(pid) + "/fd";
    std::error_code ec;
    int n = 0;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) ++n;
    return ec ? -1 : n;
}

// One client connection to 127.0.0.1.
class Client {
public:
    Client() = default;
    explicit Client(int port) { Connect(port); }
    ~Client() { Close(); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;
    Client(Client&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Client& operator=(Client&& other) noexcept {
        if (this != &other) {
            Close();
            fd_ = other.fd_;
            other.fd_ = -1;
        }
        return *this;
    }

    // True when the connection was made; with `wait` false, when it is on its way (the socket
    // is then non-blocking: WaitConnected before the first Send).
    bool Connect(int port, bool wait = true) {
        Close();
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        if (fd_ < 0) return false;
        if (!wait) fcntl(fd_, F_SETFL, O_NONBLOCK);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 && (wait || errno != EINPROGRESS)) {
            Close();
            return false;
        }
        return true;
    }
    // Waits until a connection begun without waiting is made; false when it failed or `limit` passed.
    bool WaitConnected(std::chrono::milliseconds limit = std::chrono::milliseconds(10000)) {
        pollfd p{fd_, POLLOUT, 0};
        if (poll(&p, 1, static_cast<int>(limit.count())) <= 0) return false;
        int error = 0;
        socklen_t len = sizeof error;
        return getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0;
    }
    bool Connected() const { return fd_ >= 0; }

    // Sends all of `bytes` in one call.
    bool Send(const std::string& bytes) {
        return fd_ >= 0 && send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }

    // Waits until the peer has acknowledged everything sent, so the server holds the bytes.
    bool WaitDelivered(std::chrono::milliseconds limit = std::chrono::milliseconds(3000)) {
        auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            tcp_info info{};
            socklen_t len = sizeof info;
            if (getsockopt(fd_, IPPROTO_TCP, TCP_INFO, &info, &len) != 0) return false;
            if (info.tcpi_unacked == 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    // True when bytes or the end of the stream can be read now, waiting at most `limit`.
    bool Readable(std::chrono::milliseconds limit = std::chrono::milliseconds(0)) const {
        pollfd p{fd_, POLLIN, 0};
        return poll(&p, 1, static_cast<int>(limit.count())) > 0;
    }

    // Reads until the peer closes or `limit` passes; `closed` tells which.
    std::string ReadAll(bool* closed = nullptr, std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
        std::string got;
        bool ended = false;
        auto end = std::chrono::steady_clock::now() + limit;
        while (fd_ >= 0) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
            char buf[4096];
            ssize_t n = recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) {
                ended = true;
                break;
            }
            got.append(buf, static_cast<size_t>(n));
        }
        if (closed) *closed = ended;
        return got;
    }

    // Closes at once with a reset instead of an orderly close.
    void Reset() {
        if (fd_ < 0) return;
        linger l{1, 0};
        setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        Close();
    }
    void Close() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }
    int fd() const { return fd_; }

private:
    int fd_ = -1;
};

}  // namespace velcast_test
