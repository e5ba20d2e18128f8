/* The floor of bench/send_cpu: the least a sender can do for a frame of BYTES channel bytes on this
 * machine. Every 40 ms it wakes, and hands the system in one sendmmsg call as many datagrams of the
 * largest size as the bytes fill, and the trailer, from a socket bound and connected as the program's.
 * Prints its own CPU a pass (the kernel's scheduler statistics) over PASSES passes after five to warm up.
 * Runs only inside the loopback-only namespace, as bench/send_cpu runs it.
 * Usage: send_floor BYTES PASSES */
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>

enum { kDatagram = 14792, kPayload = 14620, kTrailer = 18, kMost = 1024 };

static long long ThreadCpuNs(void) {
    long long ns = 0;
    FILE* f = fopen("/proc/thread-self/schedstat", "r");
    if (f == NULL || fscanf(f, "%lld", &ns) != 1)
        exit(1);
    fclose(f);
    return ns;
}

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    const long bytes = atol(argv[1]);
    const int passes = atoi(argv[2]);
    int count = (int)((bytes + kPayload - 1) / kPayload) + 1;
    if (count > kMost || passes < 1)
        return 2;
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    struct sockaddr_in local = {0}, group = {0};
    local.sin_family = AF_INET;
    local.sin_port = htons(21570);
    inet_pton(AF_INET, "127.0.0.1", &local.sin_addr);
    group.sin_family = AF_INET;
    group.sin_port = htons(20823);
    inet_pton(AF_INET, "224.1.1.1", &group.sin_addr);
    int size = 134217728;
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    if (bind(fd, (struct sockaddr*)&local, sizeof local) != 0 ||
        connect(fd, (struct sockaddr*)&group, sizeof group) != 0)
        return 1;
    static char buffer[kMost][kDatagram];
    static struct mmsghdr messages[kMost];
    static struct iovec pieces[kMost];
    memset(buffer, 0x5A, sizeof buffer);
    for (int i = 0; i < count; ++i) {
        pieces[i].iov_base = buffer[i];
        pieces[i].iov_len = i + 1 < count ? kDatagram : kTrailer;
        messages[i].msg_hdr.msg_iov = &pieces[i];
        messages[i].msg_hdr.msg_iovlen = 1;
    }
    struct timespec next;
    clock_gettime(CLOCK_MONOTONIC, &next);
    long long start = 0;
    for (int pass = 0; pass < passes + 5; ++pass) {
        if (pass == 5)
            start = ThreadCpuNs();
        next.tv_nsec += 40000000;
        if (next.tv_nsec >= 1000000000) {
            next.tv_nsec -= 1000000000;
            next.tv_sec += 1;
        }
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, NULL);
        for (int sent = 0; sent < count;) {
            const int n = sendmmsg(fd, messages + sent, (unsigned)(count - sent), 0);
            if (n <= 0)
                return 1;
            sent += n;
        }
    }
    printf("%.9f\n", (double)(ThreadCpuNs() - start) / 1e9 / passes);
    return 0;
}
