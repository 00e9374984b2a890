/*
 * Checks text scrubbing with tables of input and expected output. ScrubText is given the private
 * facts of a made-up machine and has to replace folders, secrets and names with marks such as
 * <home>, while ScrubIpAddresses and ScrubEmails are called directly and need no facts. Many rows
 * expect unchanged text, since a scrubber that removes too much would make a report useless. A new
 * rule should bring rows of both kinds.
 */
#include "reports/privacy_scrub.h"

#include <gtest/gtest.h>

#include "reports/address_scrub.h"

namespace mb {
namespace {

// The install folder ends in a slash on purpose: the result must still be <install>/DATA, with the
// separator kept.
PrivateFacts Orla() {
    PrivateFacts f;
    f.user_names = {"orla"};
    f.computer_names = {"quince"};
    f.home_folders = {"/home/orla"};
    f.install_folders = {"/srv/play/tower/"};
    return f;
}

struct Case {
    std::string in;
    std::string out;
};

// Prints the input on a mismatch, because the rows have no names of their own.
void Check(const std::vector<Case>& cases, const PrivateFacts& facts) {
    for (const auto& c : cases) EXPECT_EQ(ScrubText(c.in, facts), c.out) << c.in;
}

// Known folders match in either slash style and any letter case. A longer name such as /home/orla2
// is not the known home, but the general rule for /home/NAME still hides it. Other folders shrink
// to <folder> plus the last part, so /data/games/tower/file.bin keeps only file.bin. System places
// such as /usr, /opt, /tmp and C:\Windows stay readable.
TEST(PrivacyScrub, FoldersAndHomes) {
    Check(
        {
            {"Loading /home/orla/.local/share/x/save1.dat",
             "Loading <home>/.local/share/x/save1.dat"},
            {"/HOME/ORLA//saves/a.sav", "<home>//saves/a.sav"},
            {"\\home\\orla\\x", "<home>\\x"},
            {"Game folder: /srv/play/tower/DATA/maps.dat", "Game folder: <install>/DATA/maps.dat"},
            {"/home/orla2/x", "<home>/x"},
            {"/home/orla-old/x", "<home>-old/x"},
            {"opened /home/kai/Documents/notes.txt", "opened <home>/Documents/notes.txt"},
            {"x=/home/kai", "x=<home>"},
            {"/Users/kai/Library/x", "<home>/Library/x"},
            {"see /var/home/orla/x and /run/media/orla/USB/f", "see <home>/x and <home>/USB/f"},
            {"cd /Users", "cd /Users"},
            {"C:\\Users\\Kai Vess\\AppData\\Local\\x.ini", "<home>\\AppData\\Local\\x.ini"},
            {"C:\\\\Users\\\\Kai Vess\\\\AppData\\\\Local\\\\x.ini",
             "<home>\\\\AppData\\\\Local\\\\x.ini"},
            {"open \\\\nas01\\public\\games\\tower.iso", "open <network-path>\\tower.iso"},
            {"\\\\nas01", "<network-path>"},
            {"path=/data/games/tower/file.bin", "path=<folder>/file.bin"},
            {"cwd: /data/x/", "cwd: <folder>/x"},
            {"(/data/x/) more", "(<folder>/) more"},
            {"/home/", "<folder>/home"},
            {"lib /usr/lib/libGL.so.1 loaded", "lib /usr/lib/libGL.so.1 loaded"},
            {"\"/opt/tower/bin/run\"", "\"/opt/tower/bin/run\""},
            {"/nix/store/abc/bin", "/nix/store/abc/bin"},
            {"x /tmp/a/b", "x /tmp/a/b"},
            {"D:\\Games\\Tower\\tower.exe", "<folder>\\tower.exe"},
            {"C:\\file.txt", "<folder>\\file.txt"},
            {"C:\\Windows\\System32\\d3d9.dll", "C:\\Windows\\System32\\d3d9.dll"},
            {"C:\\Program Files (x86)\\Steam\\x.exe", "C:\\Program Files (x86)\\Steam\\x.exe"},
            {"C:\\ProgramData\\x", "C:\\ProgramData\\x"},
            {"see C:\\Games\\a b\\c.txt, and more", "see <folder>\\c.txt, and more"},
        },
        Orla());
}

// The key stays and only its value goes. A key word counts inside a longer word too, so tokens and
// secretary are caught. A plain value ends at a blank, as in "password=hunter2 next", but a cookie
// header is hidden through its last pair. An empty password value stays empty, whereas a bare
// "Bearer " still gets the mark.
TEST(PrivacyScrub, SecretsIncludingPrefixedKeysAndCookies) {
    Check(
        {
            {"Authorization: Basic dXNlcjpwYXNz", "Authorization: <secret>"},
            {"sent Bearer abc.def", "sent Bearer <secret>"},
            {"Bearer ", "Bearer <secret>"},
            {"password=hunter2 next", "password=<secret> next"},
            {"\"cookie\": \"abc\"", "\"cookie\": \"<secret>\""},
            {"password=", "password="},
            {"password=\"\"", "password=\"\""},
            {"tokens=12", "tokens=<secret>"},
            {"secretary: Bob", "secretary: <secret>"},
            {"friend code: 1234", "friend code: <secret>"},
            {"t eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.sig end", "t <secret> end"},
            {"t eyJa.b.c end", "t eyJa.b.c end"},
            // Keys that carry a prefix before the key word.
            {"DB_PASSWORD=swordfish", "DB_PASSWORD=<secret>"},
            {"client_secret=abc123", "client_secret=<secret>"},
            {"access_token: xyz", "access_token: <secret>"},
            {"GITHUB_TOKEN=ghp_123", "GITHUB_TOKEN=<secret>"},
            // Every value of a cookie header.
            {"Cookie: sid=abc; theme=dark; uid=7", "Cookie: <secret>"},
            {"Set-Cookie: sid=abc; Path=/", "Set-Cookie: <secret>"},
        },
        Orla());
}

// Names match as whole words in any letter case: quince-2 is hit because the dash ends the word,
// orla2 is not, and a name already in angle brackets is left alone. Cleanup turns CRLF into LF,
// keeps tabs, drops control characters and writes ? for a byte that is not valid UTF-8. The input
// literal is split so that a hex escape does not swallow the letter after it.
TEST(PrivacyScrub, NamesAndCleanup) {
    Check(
        {
            {"ORLA logged in", "<user> logged in"},
            {"name=orla", "name=<user>"},
            {"orla@quince", "<user>@<computer>"},
            {"the quince-2 box", "the <computer>-2 box"},
            {"orla2 and <orla>", "orla2 and <orla>"},
            {"line1\r\nline2\r\n", "line1\nline2\n"},
            {"a\tb\x01\x7f"
             "c\xc2\x85"
             "d\xff",
             "a\tbcd?"},
        },
        Orla());
    // Facts too common or too short to identify anyone must be ignored: replacing the letter x or
    // the root folder would spoil nearly every line.
    PrivateFacts generic;
    generic.user_names = {"deck", "x"};
    generic.home_folders = {"/"};
    generic.install_folders = {"C:\\"};
    Check({{"deck x / C:", "deck x / C:"}}, generic);
}

TEST(AddressScrub, IpAddressesAndEmails) {
    const Case cases[] = {
        {"from 192.168.1.20:8080 and 127.0.0.1 and 0.0.0.0",
         "from <ipv4>:8080 and 127.0.0.1 and 0.0.0.0"},
        {"Mesa 23.1.2.0 and version 1.2.3.4 and Version: 1.2.3.4",
         "Mesa 23.1.2.0 and version 1.2.3.4 and Version: <ipv4>"},
        {"driver (31.0.15.123)", "driver (31.0.15.123)"},
        {"10.0.0.256 1.2.3.4.5 1.2.3 a1.2.3.4 1.2.3.4a",
         "10.0.0.256 1.2.3.4.5 1.2.3 a1.2.3.4 1.2.3.4a"},
        {"01.002.3.4", "<ipv4>"},
        {"peer fe80::1%eth0 and ::1 and 2001:db8::8a2e:370:7334", "peer <ipv6> and ::1 and <ipv6>"},
        {"[2001:db8::1]:443", "[<ipv6>]:443"},
        {"fe80::", "<ipv6>"},
        {"::ffff:10.0.0.1", "<ipv6>"},
        {"1:2:3:4:5:6:7:8", "<ipv6>"},
        {"1:2:3:4:5:6:7", "1:2:3:4:5:6:7"},
        {"dead::beef", "dead::beef"},
        {"time 12:34:56 and mac aa:bb:cc:dd:ee:ff", "time 12:34:56 and mac aa:bb:cc:dd:ee:ff"},
    };
    for (const auto& c : cases) EXPECT_EQ(ScrubIpAddresses(c.in), c.out) << c.in;
    const Case mails[] = {
        {"mail kai.v+x@mail.example.co.", "mail <email>."},
        {"a@b.example.org- x", "<email>- x"},
        {"a@host b@x.y c@x.y1 @x.org", "a@host b@x.y c@x.y1 @x.org"},
        {"a@x.org b@y.org", "<email> <email>"},
    };
    for (const auto& c : mails) EXPECT_EQ(ScrubEmails(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace mb
