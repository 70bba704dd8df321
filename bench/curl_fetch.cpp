// The yardstick for pellux-cli's transfers: libcurl's multi interface alone, no Qt, no store. Reads
// page addresses (one a line) from a file or standard input, fetches each page, then the
// "favicon.ico" at the base of the page's final address, with the client's bounds, and prints one
// JSON line with the counts and the rate.
//
//   bench_curl_fetch [--parallel 32] [--quiet] [FILE]
//
// Trust follows OpenSSL's convention as the client does: SSL_CERT_FILE and SSL_CERT_DIR when set,
// else the system's certificate folder.

#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr long kMaxRedirects = 10;
constexpr size_t kPageLimit = 2 << 20;
constexpr size_t kIconLimit = 1 << 20;
constexpr long kTimeoutMs = 30'000;

struct Job {
    std::string address;
    bool icon = false;
};

struct Transfer {
    Job job;
    std::string body;
    size_t limit = 0;
    bool truncated = false;
};

struct Totals {
    long pages = 0, icons = 0, iconsMissing = 0, failed = 0, truncated = 0;
    long connections = 0, http2 = 0;
    double nameLookupSeconds = 0, connectSeconds = 0, tlsSeconds = 0;
};

size_t write(char *data, size_t size, size_t count, void *user)
{
    auto *transfer = static_cast<Transfer *>(user);
    const size_t bytes = size * count;
    const size_t room = transfer->limit - transfer->body.size();
    if (bytes > room) {
        // Past the bound the rest is not fetched: a short count ends the transfer.
        transfer->body.append(data, room);
        transfer->truncated = true;
        return room;
    }
    transfer->body.append(data, bytes);
    return bytes;
}

// Scheme, host and port of an address, ending in "/": where its favicon.ico lives.
std::string basePath(const std::string &address)
{
    const size_t scheme = address.find("://");
    if (scheme == std::string::npos)
        return address + "/";
    const size_t slash = address.find('/', scheme + 3);
    return slash == std::string::npos ? address + "/" : address.substr(0, slash + 1);
}

CURL *newEasy(Transfer *transfer)
{
    // Environment read once: these are the settings of every transfer.
    static const char *certFile = std::getenv("SSL_CERT_FILE");
    static const char *certDir = std::getenv("SSL_CERT_DIR");

    CURL *easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, transfer->job.address.c_str());
    curl_easy_setopt(easy, CURLOPT_PRIVATE, transfer);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, write);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, kTimeoutMs);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, "bench_curl_fetch");
    // No name cache, as in pellux-cli: libcurl walks all of it at the end of every transfer.
    curl_easy_setopt(easy, CURLOPT_DNS_CACHE_TIMEOUT, 0L);
    // An icon's connection closes with it, as pellux-cli's does when nothing else waits for the
    // site (here, every site is asked for one page and its icon).
    curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, transfer->job.icon ? 1L : 0L);
    // The built-in bundle file would be read whole for every new connection (tens of ms of CPU);
    // the hashed folder is looked up only for the issuer a handshake needs.
    const bool haveFile = certFile && *certFile;
    curl_easy_setopt(easy, CURLOPT_CAINFO, haveFile ? certFile : nullptr);
    curl_easy_setopt(easy, CURLOPT_CAPATH, certDir && *certDir ? certDir : haveFile ? nullptr : "/etc/ssl/certs");
    return easy;
}

void account(CURL *easy, Totals &totals)
{
    long count = 0, version = 0;
    curl_easy_getinfo(easy, CURLINFO_NUM_CONNECTS, &count);
    curl_easy_getinfo(easy, CURLINFO_HTTP_VERSION, &version);
    totals.connections += count;
    totals.http2 += version == CURL_HTTP_VERSION_2_0;
    // Phase times are cumulative from the transfer's start; only new connections spend them.
    if (count > 0) {
        curl_off_t lookup = 0, connect = 0, tls = 0;
        curl_easy_getinfo(easy, CURLINFO_NAMELOOKUP_TIME_T, &lookup);
        curl_easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &connect);
        curl_easy_getinfo(easy, CURLINFO_APPCONNECT_TIME_T, &tls);
        totals.nameLookupSeconds += lookup / 1e6;
        totals.connectSeconds += (connect - lookup) / 1e6;
        if (tls > connect)
            totals.tlsSeconds += (tls - connect) / 1e6;
    }
}

} // namespace

int main(int argc, char **argv)
{
    long parallel = 32;
    bool quiet = false;
    const char *listFile = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--parallel") && i + 1 < argc)
            parallel = std::strtol(argv[++i], nullptr, 10);
        else if (!std::strcmp(argv[i], "--quiet"))
            quiet = true;
        else if (argv[i][0] == '-' && argv[i][1]) {
            std::fprintf(stderr, "usage: %s [--parallel N] [--quiet] [FILE]\n", argv[0]);
            return 2;
        } else
            listFile = argv[i];
    }
    if (parallel < 1) {
        std::fprintf(stderr, "--parallel must be at least 1\n");
        return 2;
    }

    std::deque<Job> queue;
    {
        std::ifstream file;
        if (listFile && std::strcmp(listFile, "-")) {
            file.open(listFile);
            if (!file) {
                std::fprintf(stderr, "cannot read %s\n", listFile);
                return 2;
            }
        }
        std::istream &in = file.is_open() ? file : std::cin;
        for (std::string line; std::getline(in, line);)
            if (!line.empty())
                queue.push_back({ line, false });
    }
    const long pageCount = static_cast<long>(queue.size());

    curl_global_init(CURL_GLOBAL_DEFAULT);
    CURLM *multi = curl_multi_init();
    curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, parallel);
    curl_multi_setopt(multi, CURLMOPT_MAX_TOTAL_CONNECTIONS, parallel);

    Totals totals;
    long running = 0; // transfers added to the multi handle and not yet done
    const auto start = std::chrono::steady_clock::now();
    while (!queue.empty() || running > 0) {
        while (running < parallel && !queue.empty()) {
            auto *transfer = new Transfer { std::move(queue.front()), {}, 0, false };
            queue.pop_front();
            transfer->limit = transfer->job.icon ? kIconLimit : kPageLimit;
            curl_multi_add_handle(multi, newEasy(transfer));
            ++running;
        }

        int stillRunning = 0;
        if (CURLMcode code = curl_multi_perform(multi, &stillRunning); code != CURLM_OK) {
            std::fprintf(stderr, "curl_multi_perform: %s\n", curl_multi_strerror(code));
            return 1;
        }
        int left = 0;
        while (CURLMsg *message = curl_multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            CURL *easy = message->easy_handle;
            Transfer *transfer = nullptr;
            curl_easy_getinfo(easy, CURLINFO_PRIVATE, &transfer);
            const CURLcode result = message->data.result;
            account(easy, totals);
            const bool ok = result == CURLE_OK || (result == CURLE_WRITE_ERROR && transfer->truncated);
            totals.truncated += transfer->truncated;
            if (!ok) {
                ++totals.failed;
                if (!quiet)
                    std::fprintf(stderr, "%s: %s\n", transfer->job.address.c_str(), curl_easy_strerror(result));
            } else if (transfer->job.icon) {
                long status = 0;
                curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
                ++(status == 200 ? totals.icons : totals.iconsMissing);
            } else {
                ++totals.pages;
                char *final = nullptr;
                curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &final);
                // The icon carries on a bookmark under way: it goes before pages not yet begun,
                // while the page's connection is still open.
                queue.push_front({ basePath(final ? final : transfer->job.address) + "favicon.ico", true });
            }
            curl_multi_remove_handle(multi, easy);
            curl_easy_cleanup(easy);
            delete transfer;
            --running;
        }
        if (running >= parallel || queue.empty()) {
            if (running == 0)
                break;
            curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    curl_multi_cleanup(multi);
    curl_global_cleanup();

    std::printf("{\"pages\": %ld, \"icons\": %ld, \"icons_missing\": %ld, \"failed\": %ld, \"truncated\": %ld, "
                "\"addresses\": %ld, \"seconds\": %.4f, \"bookmarks_per_second\": %.1f, \"transfers_per_second\": %.1f, "
                "\"connections\": %ld, \"http2_transfers\": %ld, \"name_lookup_seconds\": %.4f, "
                "\"connect_seconds\": %.4f, \"tls_seconds\": %.4f, \"curl\": \"%s\"}\n",
        totals.pages, totals.icons, totals.iconsMissing, totals.failed, totals.truncated, pageCount, seconds,
        totals.pages / seconds, (totals.pages + totals.icons + totals.iconsMissing) / seconds, totals.connections,
        totals.http2, totals.nameLookupSeconds, totals.connectSeconds, totals.tlsSeconds, curl_version());
    return totals.failed == 0 && totals.pages == pageCount ? 0 : 1;
}
