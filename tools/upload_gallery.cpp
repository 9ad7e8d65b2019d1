// upload_gallery: puts a gallery folder on a server from the command line, with the code the
// window's upload button runs. See --help; the options are kept stable.
#include "system/remote_folder.h"
#include "upload/uploader.h"

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

namespace {

// Printed as it stands by --help. It repeats facts that the code below also holds: the range of
// --parallel, the exit statuses and the fields of the result line, so a change to one of those has
// to be made here too.
constexpr const char* kHelp = R"(Usage: upload_gallery [OPTION]... GALLERY URL

Uploads the gallery in the folder GALLERY (as make_gallery or the window made it) to the folder URL
names: sftp://user@host[:port]/path, ftps://user@host[:port]/path (FTP with explicit TLS; path
relative to the login folder) or davs://user@host[:port]/path (WebDAV over HTTPS). Only what changed
since the last upload goes up; a remote file the program did not put there is never replaced or
removed (the upload stops before it writes anything: "clash").

  --identity FILE       SFTP: the private key to log in with (default: the SSH agent, ~/.ssh's keys)
  --known-hosts FILE    SFTP: the known host keys (default ~/.ssh/known_hosts); an unknown or
                        changed host key stops the upload
  --ca-file FILE        FTPS, WebDAV: trust the certificates in FILE (default: the system's)
  --password-env NAME   the password (or the SSH key's passphrase) is in the environment variable NAME
  --parallel N          connections at once, 1 to 16 (default 4)
  --quiet               print only the result line
  --help                this text

Output: unless --quiet, "clash NAME" for every remote file in the way, "host-key FINGERPRINT" for a
refused host key and "detail TEXT" with the transfer's own words on a failure; then the result line
  result stop=REASON uploaded=N reused=N removed=N bytes=B seconds=S
where REASON is one of none cancelled auth host-key tls connect clash remote-full write-failed timeout
bad-url no-gallery.
Exit status: 0 when the remote gallery is complete, 1 when the upload stopped, 2 on wrong usage.
SIGINT and SIGTERM cancel the upload as the window's button does (stop=cancelled). The environment
variable BILDKRANZ_UPLOAD_STALL_SECONDS sets how long a connection may go without progress before
the upload stops with "timeout" (default 20).
)";

// Returns the exit status for wrong usage so that main can report and leave in one statement. The
// message goes to stderr, which keeps stdout for the result lines that scripts read.
int Usage(const char* message)
{
    std::fprintf(stderr, "upload_gallery: %s (see --help)\n", message);
    return 2;
}

}  // namespace

// Works in three stages: the arguments and environment fill one request, signal handling is set
// up, then RunUpload does the transfer and its result is printed. Wrong usage returns 2 before the
// upload starts, and in that case no result line appears.
int main(int argc, char** argv)
{
    upload::UploadRequest request;
    bool quiet = false;
    std::string passwordVariable;
    // Filled in the order given, gallery first and URL second; options may stand before, between
    // or after them.
    std::string positional[2];
    int positionals = 0;
    for (int at = 1; at < argc; ++at) {
        const std::string_view option = argv[at];
        // Steps the loop's own index onto the next argument, so the loop doesn't read the value
        // again as an option. Whatever follows is taken, even if it starts with dashes:
        // "--identity --quiet" names a file "--quiet". On null the message is already printed and
        // the caller only has to return 2.
        const auto value = [&](const char* name) -> const char* {
            if (at + 1 >= argc) {
                Usage((std::string(name) + " needs a value").c_str());
                return nullptr;
            }
            return argv[++at];
        };
        if (option == "--help") {
            std::fputs(kHelp, stdout);
            return 0;
        } else if (option == "--quiet") {
            quiet = true;
        } else if (option == "--identity" || option == "--known-hosts" || option == "--ca-file" ||
                   option == "--password-env" || option == "--parallel") {
            const char* text = value(argv[at]);
            if (text == nullptr)
                return 2;
            // The view still refers to the option's own text although the index has moved on to
            // its value, so these comparisons remain valid.
            if (option == "--identity") {
                request.login.identityFile = text;
            } else if (option == "--known-hosts") {
                request.login.knownHostsFile = text;
            } else if (option == "--ca-file") {
                request.login.caFile = text;
            } else if (option == "--password-env") {
                passwordVariable = text;
            } else {
                char* end = nullptr;
                const long parallel = std::strtol(text, &end, 10);
                // The empty text needs its own test, because strtol then stops at the terminator
                // just as it does after a good number. "8x" fails as the end pointer rests on "x",
                // and a number too large for long comes back as its limit and fails the range.
                if (*text == '\0' || *end != '\0' || parallel < 1 || parallel > 16)
                    return Usage("--parallel takes a number from 1 to 16");
                request.parallel = static_cast<int>(parallel);
            }
        } else if (option.starts_with("--")) {
            return Usage(("unknown option " + std::string(option)).c_str());
        } else if (positionals < 2) {
            positional[positionals++] = argv[at];
        } else {
            return Usage("more than a gallery and a URL");
        }
    }
    if (positionals != 2)
        return Usage("a gallery folder and a URL are needed");
    request.gallery = positional[0];
    request.address = positional[1];
    if (!passwordVariable.empty()) {
        const char* password = std::getenv(passwordVariable.c_str());
        // Null means the variable is unset; one that is set but empty passes and gives an empty
        // password.
        if (password == nullptr)
            return Usage("the --password-env variable is not set");
        request.login.password = password;
    }

    if (const char* stall = std::getenv("BILDKRANZ_UPLOAD_STALL_SECONDS"))
        request.login.stallSeconds = std::atoi(stall);

    // SIGINT and SIGTERM are taken by a thread of their own, which asks the upload to stop; every
    // other thread starts with them blocked.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // Has to come before any thread is started, since new threads inherit the mask, and sigwait
    // needs its signals blocked. Otherwise a signal could end the process by its default action
    // instead of cancelling.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::stop_source cancel;
    // Detached because without a signal sigwait never returns, and a join would hang after a
    // normal upload. It takes one signal and ends.
    std::thread([signals, &cancel] {
        int received = 0;
        // Runs in an ordinary thread, not in a signal handler, so the limits on what a handler may
        // call don't apply to request_stop.
        if (sigwait(&signals, &received) == 0)
            cancel.request_stop();
    }).detach();
    const upload::UploadResult result = upload::RunUpload(request, cancel.get_token());
    if (!quiet) {
        for (const std::string& name : result.clashes)
            std::printf("clash %s\n", name.c_str());
        if (!result.hostKey.empty())
            std::printf("host-key %s\n", result.hostKey.c_str());
        if (result.stop != upload::StopReason::None && !result.detail.empty())
            std::printf("detail %s\n", result.detail.c_str());
    }
    // Printed even with --quiet and also after a failure or cancel, so a caller can count on it
    // once the upload has run.
    std::printf("result stop=%s uploaded=%d reused=%d removed=%d bytes=%lld seconds=%.3f\n",
                upload::StopReasonName(result.stop), result.uploaded, result.reused, result.removed,
                static_cast<long long>(result.bytes), result.seconds);
    return result.stop == upload::StopReason::None ? 0 : 1;
}
