// readfloor-bench: the read floor of a duplicate search on a tree: lists the candidate files
// (regular files whose size at least one other file shares, as the content comparison gets
// them) and reads every one of them whole on THREADS threads (8 by default), 1 MiB at a time,
// with nothing compared. No search can read those bytes faster on this machine.
//
//   readfloor-bench [--threads N] FOLDER...
//
// Prints "candidates: N  mb: M  list-seconds: L  read-seconds: R" to standard error.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <ftw.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::multimap<long long, std::string>* g_bySize = nullptr;

int visit(const char* path, const struct stat* st, int type, FTW*)
{
    if (type == FTW_F && S_ISREG(st->st_mode) && st->st_size > 0)
        g_bySize->emplace(static_cast<long long>(st->st_size), path);
    return 0;
}

double since(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

} // namespace

int main(int argc, char** argv)
{
    unsigned threads = 8;
    std::vector<std::string> folders;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc)
            threads = unsigned(std::max(1, std::atoi(argv[++i])));
        else
            folders.push_back(argv[i]);
    }
    if (folders.empty()) {
        std::fputs("usage: readfloor-bench [--threads N] FOLDER...\n", stderr);
        return 2;
    }
    const auto listStart = std::chrono::steady_clock::now();
    std::multimap<long long, std::string> bySize;
    g_bySize = &bySize;
    for (const std::string& f : folders)
        nftw(f.c_str(), visit, 64, FTW_PHYS);
    std::vector<const std::string*> files;
    long long bytes = 0;
    for (auto it = bySize.begin(); it != bySize.end();) {
        const auto range = bySize.equal_range(it->first);
        if (std::distance(range.first, range.second) >= 2)
            for (auto k = range.first; k != range.second; ++k) {
                files.push_back(&k->second);
                bytes += k->first;
            }
        it = range.second;
    }
    const double listSeconds = since(listStart);

    const auto readStart = std::chrono::steady_clock::now();
    std::atomic<std::size_t> next{0};
    std::atomic<long long> read{0};
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t)
        pool.emplace_back([&] {
            std::vector<char> buf(std::size_t(1) << 20);
            for (std::size_t k; (k = next.fetch_add(1)) < files.size();) {
                const int fd = ::open(files[k]->c_str(), O_RDONLY | O_CLOEXEC);
                if (fd < 0)
                    continue;
                for (ssize_t got; (got = ::read(fd, buf.data(), buf.size())) > 0;)
                    read += got;
                ::close(fd);
            }
        });
    for (std::thread& t : pool)
        t.join();
    std::fprintf(stderr, "candidates: %zu  mb: %.1f  list-seconds: %.3f  read-seconds: %.3f\n", files.size(),
                 double(read.load()) / (1024.0 * 1024.0), listSeconds, since(readStart));
    return bytes == read.load() ? 0 : 1;
}
