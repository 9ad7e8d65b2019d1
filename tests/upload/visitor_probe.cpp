// Looks at a remote gallery folder as a visitor would, again and again while an upload runs:
//
//   visitor_probe REMOTE GALLERY STOPFILE
//       every 20 ms until STOPFILE exists (at most ten minutes): when REMOTE/index.html is there,
//       follows every href and src of every page reachable from it. Each must lead to a file that is
//       there; a page is followed further, any other file must equal the file of that name in
//       GALLERY byte for byte. Prints how many looks it took and every fault it saw; exit status 1
//       when there was one.
#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

std::optional<std::string> ReadAll(const fs::path& path)
{
    std::ifstream stream(path, std::ios::binary);
    if (!stream)
        return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

std::string Decoded(const std::string& link)
{
    std::string text;
    for (std::size_t at = 0; at < link.size(); ++at) {
        if (link.compare(at, 5, "&amp;") == 0) {
            text += '&';
            at += 4;
        } else if (link[at] == '%' && at + 2 < link.size()) {
            text += static_cast<char>(std::stoi(link.substr(at + 1, 2), nullptr, 16));
            at += 2;
        } else {
            text += link[at];
        }
    }
    return text;
}

// One look; returns the number of faults and prints them.
int Look(const fs::path& remote, const fs::path& gallery, int& pages)
{
    int faults = 0;
    pages = 0;
    if (!fs::exists(remote / "index.html"))
        return 0;
    std::deque<std::string> queue{"index.html"};
    std::set<std::string> seen{"index.html"};
    while (!queue.empty()) {
        const std::string page = queue.front();
        queue.pop_front();
        const std::optional<std::string> text = ReadAll(remote / page);
        if (!text) {
            std::printf("fault: page %s is linked but missing\n", page.c_str());
            ++faults;
            continue;
        }
        ++pages;
        const fs::path folder = fs::path(page).parent_path();
        for (const char* attribute : {"href=\"", "src=\""}) {
            for (std::size_t at = 0; (at = text->find(attribute, at)) != std::string::npos;) {
                at += std::string(attribute).size();
                const std::size_t end = text->find('"', at);
                if (end == std::string::npos)
                    break;
                const std::string link = Decoded(text->substr(at, end - at));
                at = end;
                if (link.empty() || link[0] == '#' || link.find(':') != std::string::npos)
                    continue;
                const std::string target = (folder / link).lexically_normal().generic_string();
                if (!fs::is_regular_file(remote / target)) {
                    std::printf("fault: %s links to %s, which is missing\n", page.c_str(), target.c_str());
                    ++faults;
                } else if (target.ends_with(".html")) {
                    if (seen.insert(target).second)
                        queue.push_back(target);
                } else if (ReadAll(remote / target) != ReadAll(gallery / target)) {
                    std::printf("fault: %s shows %s, which is not there in full\n", page.c_str(), target.c_str());
                    ++faults;
                }
            }
        }
    }
    return faults;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: visitor_probe REMOTE GALLERY STOPFILE\n");
        return 2;
    }
    const fs::path remote = argv[1], gallery = argv[2], stop = argv[3];
    int looks = 0, faults = 0, mostPages = 0, pages = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(10);
    while (!fs::exists(stop) && std::chrono::steady_clock::now() < deadline) {
        faults += Look(remote, gallery, pages);
        mostPages = std::max(mostPages, pages);
        ++looks;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    faults += Look(remote, gallery, pages);
    std::printf("looks %d pages %d faults %d\n", looks + 1, std::max(mostPages, pages), faults);
    return faults > 0 ? 1 : 0;
}
