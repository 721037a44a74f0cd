/* Preloaded into the whole-program tests by CI: every attempt of a test process to resolve a host name or
 * to connect to an address outside this machine is refused and written, one line each, to the file named
 * by TINTWELL_OUTSIDE_LOG. Loopback addresses, local sockets and names of this machine pass. */
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

static void record(const char* what, const char* target)
{
    const char* path = getenv("TINTWELL_OUTSIDE_LOG");
    if (!path || !*path) return;
    char line[512];
    char name[64] = "?";
    int fd = open("/proc/self/comm", O_RDONLY);
    if (fd >= 0) {
        ssize_t n = read(fd, name, sizeof name - 1);
        close(fd);
        name[n > 0 ? n - 1 : 0] = '\0';
    }
    int length = snprintf(line, sizeof line, "%s (pid %d): %s %s\n", name, (int)getpid(), what, target);
    fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    if (length > 0) (void)!write(fd, line, (size_t)length < sizeof line ? (size_t)length : sizeof line - 1);
    close(fd);
}

static int loopback_name(const char* node)
{
    if (!node) return 1; /* a local service: the caller binds or connects to this machine */
    struct in6_addr v6;
    struct in_addr v4;
    if (inet_pton(AF_INET, node, &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    if (inet_pton(AF_INET6, node, &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
    return strcmp(node, "localhost") == 0 || strcmp(node, "localhost.localdomain") == 0 ||
           strcmp(node, "ip6-localhost") == 0;
}

int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints, struct addrinfo** result)
{
    static int (*real)(const char*, const char*, const struct addrinfo*, struct addrinfo**);
    if (!real)
        real = (int (*)(const char*, const char*, const struct addrinfo*, struct addrinfo**))dlsym(RTLD_NEXT,
                                                                                                   "getaddrinfo");
    if (!loopback_name(node)) {
        record("resolve", node);
        return EAI_NONAME;
    }
    return real(node, service, hints, result);
}

int connect(int fd, const struct sockaddr* address, socklen_t length)
{
    static int (*real)(int, const struct sockaddr*, socklen_t);
    if (!real) real = (int (*)(int, const struct sockaddr*, socklen_t))dlsym(RTLD_NEXT, "connect");
    char text[INET6_ADDRSTRLEN] = "";
    if (address && address->sa_family == AF_INET && length >= (socklen_t)sizeof(struct sockaddr_in)) {
        const struct sockaddr_in* v4 = (const struct sockaddr_in*)address;
        if ((ntohl(v4->sin_addr.s_addr) >> 24) != 127) {
            inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
            record("connect", text);
            errno = ENETUNREACH;
            return -1;
        }
    } else if (address && address->sa_family == AF_INET6 && length >= (socklen_t)sizeof(struct sockaddr_in6)) {
        const struct sockaddr_in6* v6 = (const struct sockaddr_in6*)address;
        const int mapped_loopback = IN6_IS_ADDR_V4MAPPED(&v6->sin6_addr) && v6->sin6_addr.s6_addr[12] == 127;
        if (!IN6_IS_ADDR_LOOPBACK(&v6->sin6_addr) && !mapped_loopback) {
            inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
            record("connect", text);
            errno = ENETUNREACH;
            return -1;
        }
    }
    return real(fd, address, length);
}
