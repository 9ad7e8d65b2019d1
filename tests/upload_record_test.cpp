// The upload's address parser and its record: what is taken, what is refused, and that a record
// survives its own format and is refused when cut short or tampered with.
#include "upload/upload_record.h"
#include "upload/address.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using platform::RemoteScheme;

struct AddressCase {
    const char* name;
    const char* address;
    bool taken;
    RemoteScheme scheme = RemoteScheme::Sftp;
    const char* user = "";
    const char* host = "";
    int port = 0;
    const char* folder = "";
};

constexpr AddressCase kAddressCases[] = {
    {"SftpWithPort", "sftp://anna@example.org:2222/srv/www/gallery", true, RemoteScheme::Sftp, "anna", "example.org",
     2222, "/srv/www/gallery"},
    {"FtpsWithoutPortTrailingSlash", "ftps://bob@ftp.example.org/htdocs/", true, RemoteScheme::Ftps, "bob",
     "ftp.example.org", 0, "/htdocs"},
    {"DavsRootFolder", "davs://carl@127.0.0.1:8443", true, RemoteScheme::Davs, "carl", "127.0.0.1", 8443, ""},
    {"Ipv6Host", "sftp://dora@[::1]:22/g", true, RemoteScheme::Sftp, "dora", "::1", 22, "/g"},
    {"PercentEncodedUserAndFolder", "sftp://e%40x@h/my%20pictures", true, RemoteScheme::Sftp, "e@x", "h", 0,
     "/my pictures"},
    {"PasswordInAddress", "sftp://anna:secret@example.org/g", false, RemoteScheme::Sftp, "", "", 0, ""},
    {"PlainFtp", "ftp://anna@example.org/g", false, RemoteScheme::Sftp, "", "", 0, ""},
    {"PlainHttp", "http://example.org/g", false, RemoteScheme::Sftp, "", "", 0, ""},
    {"NoHost", "sftp://anna@/g", false, RemoteScheme::Sftp, "", "", 0, ""},
    {"PortZero", "sftp://h:0/g", false, RemoteScheme::Sftp, "", "", 0, ""},
    {"PortTooLarge", "sftp://h:65536/g", false, RemoteScheme::Sftp, "", "", 0, ""},
    {"PortNotANumber", "sftp://h:22a/g", false, RemoteScheme::Sftp, "", "", 0, ""},
    {"EmptyPort", "sftp://h:/g", false, RemoteScheme::Sftp, "", "", 0, ""},
    {"StepUp", "sftp://h/www/../etc", false, RemoteScheme::Sftp, "", "", 0, ""},
    {"EmptyPart", "sftp://h/www//g", false, RemoteScheme::Sftp, "", "", 0, ""},
    {"QueryPart", "davs://h/g?x=1", false, RemoteScheme::Sftp, "", "", 0, ""},
    {"SpaceInside", "sftp://h/my pictures", false, RemoteScheme::Sftp, "", "", 0, ""},
    {"EncodedNul", "sftp://h/a%00b", false, RemoteScheme::Sftp, "", "", 0, ""},
    {"BrokenPercent", "sftp://h/a%2", false, RemoteScheme::Sftp, "", "", 0, ""},
};

class AddressTest : public testing::TestWithParam<AddressCase> {};

TEST_P(AddressTest, IsTakenOrRefusedWithItsParts)
{
    const AddressCase& c = GetParam();
    const std::optional<platform::RemoteEndpoint> endpoint = upload::ParseAddress(c.address);
    ASSERT_EQ(endpoint.has_value(), c.taken);
    if (!c.taken)
        return;
    EXPECT_EQ(endpoint->scheme, c.scheme);
    EXPECT_EQ(endpoint->user, c.user);
    EXPECT_EQ(endpoint->host, c.host);
    EXPECT_EQ(endpoint->port, c.port);
    EXPECT_EQ(endpoint->folder, c.folder);
}

INSTANTIATE_TEST_SUITE_P(Addresses, AddressTest, testing::ValuesIn(kAddressCases),
                         [](const testing::TestParamInfo<AddressCase>& row) { return row.param.name; });

struct PublicAddressCase {
    const char* name;
    const char* typed;
    const char* taken;  // nullptr: refused
};

constexpr PublicAddressCase kPublicAddressCases[] = {
    {"Https", "https://example.org/gallery/", "https://example.org/gallery/"},
    {"HttpWithPortAndQuery", "http://example.org:8080/g?a=1#top", "http://example.org:8080/g?a=1#top"},
    {"SpacesAroundLeftOut", "  https://example.org/g  ", "https://example.org/g"},
    {"JustTheHost", "https://example.org", "https://example.org"},
    {"Empty", "", nullptr},
    {"LocalFile", "file:///etc/passwd", nullptr},
    {"Script", "javascript:alert(1)", nullptr},
    {"OtherScheme", "ftp://example.org/g", nullptr},
    {"SchemeInCapitals", "HTTPS://example.org/g", nullptr},
    {"NoHost", "https:///g", nullptr},
    {"OnlyAPort", "https://:443/g", nullptr},
    {"UserAndPassword", "https://me:secret@example.org/g", nullptr},
    {"SpaceInside", "https://example.org/my gallery", nullptr},
    {"ControlCharacter", "https://example.org/\x01", nullptr},
    {"Backslash", "https://example.org\\@evil.example/", nullptr},
};

class PublicAddressTest : public testing::TestWithParam<PublicAddressCase> {};

TEST_P(PublicAddressTest, OnlyAWebAddressWithAHostIsTaken)
{
    const PublicAddressCase& c = GetParam();
    const std::optional<std::string> taken = upload::ParsePublicAddress(c.typed);
    ASSERT_EQ(taken.has_value(), c.taken != nullptr);
    if (c.taken != nullptr) {
        EXPECT_EQ(*taken, c.taken);
    }
}

INSTANTIATE_TEST_SUITE_P(PublicAddresses, PublicAddressTest, testing::ValuesIn(kPublicAddressCases),
                         [](const testing::TestParamInfo<PublicAddressCase>& row) { return row.param.name; });

upload::UploadRecord PendingRecord()
{
    upload::UploadRecord record;
    record.complete = false;
    record.files = {{"index.html", 1200, std::string(64, 'a'), 0},
                    {"index.html", 1300, std::string(64, 'b'), 0},
                    {"thumbs/a\tb\\c\nd.jpg", 0, std::string(64, 'c'), 1700000000123456789}};
    record.temporaries = {"thumbs/.bildkranz-tmp-up-0123"};
    return record;
}

TEST(UploadRecordTest, PendingRecordWithTwoVersionsAndAwkwardNamesReadsBackTheSame)
{
    const upload::UploadRecord record = PendingRecord();
    const std::optional<upload::UploadRecord> read = upload::ParseUploadRecord(upload::FormatUploadRecord(record));
    ASSERT_TRUE(read.has_value());
    EXPECT_FALSE(read->complete);
    ASSERT_EQ(read->files.size(), 3u);
    for (std::size_t at = 0; at < 3; ++at) {
        EXPECT_EQ(read->files[at].name, record.files[at].name);
        EXPECT_EQ(read->files[at].size, record.files[at].size);
        EXPECT_EQ(read->files[at].digest, record.files[at].digest);
        EXPECT_EQ(read->files[at].modified, record.files[at].modified);
    }
    EXPECT_EQ(read->temporaries, record.temporaries);
}

TEST(UploadRecordTest, RecordCutShortOrAlteredIsNoRecord)
{
    const std::string text = upload::FormatUploadRecord(PendingRecord());
    for (std::size_t length = 0; length < text.size(); ++length) {
        SCOPED_TRACE(length);
        EXPECT_FALSE(upload::ParseUploadRecord(text.substr(0, length)).has_value());
    }
    const auto replaced = [&text](const std::string& from, const std::string& to) {
        std::string changed = text;
        changed.replace(changed.find(from), from.size(), to);
        return changed;
    };
    EXPECT_FALSE(upload::ParseUploadRecord(replaced("bildkranz-upload 1", "bildkranz-upload 2")));
    EXPECT_FALSE(upload::ParseUploadRecord(replaced("\t1200\t", "\t-5\t")));
    EXPECT_FALSE(upload::ParseUploadRecord(replaced(std::string(64, 'a'), std::string(63, 'a') + "G")));
    EXPECT_FALSE(upload::ParseUploadRecord(replaced("pending", "maybe")));
    EXPECT_FALSE(upload::ParseUploadRecord(replaced("temp\t", "what\t")));
    EXPECT_FALSE(upload::ParseUploadRecord(replaced("a\\tb", "a\\qb")));
    EXPECT_TRUE(upload::ParseUploadRecord(text));
}

}  // namespace
