// readfloor-bench: the read floor of a duplicate search on a tree: lists the candidate files
// (regular files whose size at least one other file shares, as the content comparison gets
// them) and reads every one of them whole on THREADS threads (8 by default), 1 MiB at a time,
// with nothing compared. No search can read those bytes faster on this machine.
//
//   readfloor-bench [--threads N] FOLDER...
//
// The listing runs on the same threads: each takes a folder, lists it and measures its files
// (one fstatat each, relative to the folder), and hands its sub-folders to the others.
// Prints "candidates: N  mb: M  list-seconds: L  read-seconds: R" to standard error; L + R is
// the floor of a whole search, which lists every file and reads the candidates.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

double since(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

using Found = std::vector<std::pair<long long, std::string>>; // (size, path)

// Lists the trees under roots on threads threads: every regular file of more than 0 bytes.
Found listTrees(const std::vector<std::string>& roots, unsigned threads)
{
    std::mutex mutex;
    std::condition_variable wake;
    std::vector<std::string> folders(roots.begin(), roots.end());
    unsigned busy = 0;
    std::vector<Found> found(threads);
    std::vector<std::thread> pool;
    for (unsigned k = 0; k < threads; ++k)
        pool.emplace_back([&, k] {
            std::vector<std::string> subs;
            for (;;) {
                std::string folder;
                {
                    std::unique_lock<std::mutex> lock(mutex);
                    wake.wait(lock, [&] { return !folders.empty() || busy == 0; });
                    if (folders.empty())
                        return;
                    folder = std::move(folders.back());
                    folders.pop_back();
                    ++busy;
                }
                subs.clear();
                const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
                if (dir) {
                    while (dirent* e = ::readdir(dir)) {
                        const char* n = e->d_name;
                        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))
                            continue;
                        std::string path = folder + "/" + n;
                        if (e->d_type == DT_DIR) {
                            subs.push_back(std::move(path));
                            continue;
                        }
                        struct stat st;
                        if ((e->d_type == DT_REG || e->d_type == DT_UNKNOWN)
                            && ::fstatat(::dirfd(dir), n, &st, AT_SYMLINK_NOFOLLOW) == 0) {
                            if (S_ISDIR(st.st_mode))
                                subs.push_back(std::move(path));
                            else if (S_ISREG(st.st_mode) && st.st_size > 0)
                                found[k].emplace_back(static_cast<long long>(st.st_size), std::move(path));
                        }
                    }
                    ::closedir(dir);
                } else if (fd >= 0) {
                    ::close(fd);
                }
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    for (std::string& s : subs)
                        folders.push_back(std::move(s));
                    --busy;
                }
                wake.notify_all();
            }
        });
    for (std::thread& t : pool)
        t.join();
    Found all;
    for (Found& f : found)
        for (auto& e : f)
            all.push_back(std::move(e));
    return all;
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
    Found all = listTrees(folders, threads);
    std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<const std::pair<long long, std::string>*> files;
    long long bytes = 0;
    for (std::size_t s = 0; s < all.size();) {
        std::size_t e = s;
        while (e < all.size() && all[e].first == all[s].first)
            ++e;
        if (e - s >= 2)
            for (std::size_t k = s; k < e; ++k) {
                files.push_back(&all[k]);
                bytes += all[k].first;
            }
        s = e;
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
                const int fd = ::open(files[k]->second.c_str(), O_RDONLY | O_CLOEXEC);
                if (fd < 0)
                    continue;
                // Read to the measured end (a file of one block takes one read).
                ssize_t got = 0;
                for (long long left = files[k]->first; left > 0 && (got = ::read(fd, buf.data(), buf.size())) > 0; left -= got)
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
