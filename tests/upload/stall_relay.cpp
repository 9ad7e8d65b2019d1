// A loopback relay that stops forwarding: stall_relay PORTFILE TARGET_PORT BYTES listens on a free
// port of 127.0.0.1 (written to PORTFILE), forwards every connection to 127.0.0.1:TARGET_PORT, and
// once BYTES bytes have gone towards the target in all, forwards nothing more in either direction
// while keeping every connection open (it then writes PORTFILE.stalled). It still takes new
// connections, and writes their count to PORTFILE.accepted. It ends when killed, or
// after five minutes.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

int Connect(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    const std::string portFile = argv[1];
    const int target = std::atoi(argv[2]);
    const long long limit = std::atoll(argv[3]);
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 16) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 1;
    std::ofstream(portFile + ".tmp") << ntohs(address.sin_port) << "\n";
    std::rename((portFile + ".tmp").c_str(), portFile.c_str());

    struct Pair {
        int client, server;
    };
    std::vector<Pair> pairs;
    long long forwarded = 0;
    bool stalled = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (std::chrono::steady_clock::now() < end) {
        std::vector<pollfd> watched{{listener, POLLIN, 0}};
        if (!stalled)
            for (const Pair& pair : pairs)
                watched.insert(watched.end(), {{pair.client, POLLIN, 0}, {pair.server, POLLIN, 0}});
        if (poll(watched.data(), watched.size(), 200) <= 0)
            continue;
        if (watched[0].revents & POLLIN) {
            const int client = accept(listener, nullptr, nullptr);
            const int server = client >= 0 ? Connect(target) : -1;
            if (server >= 0) {
                pairs.push_back({client, server});
                std::ofstream(portFile + ".accepted") << pairs.size() << "\n";
            } else if (client >= 0)
                close(client);
        }
        for (std::size_t at = 1; at < watched.size(); ++at) {
            if (!(watched[at].revents & (POLLIN | POLLHUP)))
                continue;
            const Pair& pair = pairs[(at - 1) / 2];
            const bool towardsServer = watched[at].fd == pair.client;
            char buffer[16384];
            const ssize_t got = read(watched[at].fd, buffer, sizeof buffer);
            if (got <= 0)
                continue;
            if (write(towardsServer ? pair.server : pair.client, buffer, static_cast<std::size_t>(got)) != got)
                continue;
            if (towardsServer)
                forwarded += got;
        }
        if (!stalled && forwarded >= limit) {
            stalled = true;
            std::ofstream(portFile + ".stalled") << forwarded << "\n";
        }
    }
    return 0;
}
