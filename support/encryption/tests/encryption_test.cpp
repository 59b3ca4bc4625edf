// Password obfuscation and password jobs through the exports of Encryption.
#include "encryption/encryption.h"

#include "platform/os/loader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const BYTE* bytes(const std::string& s) {
    return reinterpret_cast<const BYTE*>(s.data());
}

std::string text(const std::vector<BYTE>& v, int len) {
    return std::string(reinterpret_cast<const char*>(v.data()), static_cast<size_t>(len));
}

// Nine bytes: the hex escape ends at '%', which is no hex digit.
const std::string kUel = "\x1B%-12345X";

// Runs an export twice as callers do: a size query, then into a buffer of that size.
template <typename Fn> std::string twoStep(Fn&& call) {
    int size = 0;
    EXPECT_EQ(call(nullptr, &size), 0);
    // The extra byte keeps the vector non-empty, so out.data() is not null even if the query
    // reported 0.
    std::vector<BYTE> out(static_cast<size_t>(size) + 1, 0xEE);
    const int len = call(out.data(), &size);
    EXPECT_GT(len, 0);
    return len > 0 ? text(out, len) : std::string();
}

TEST(Obfuscation, PairsCarryNoZeroNoCrAndDecodeBack) {
    std::string all;
    // Masks are random, so each value from 1 to 255 is tried 40 times to give a forbidden pair a
    // chance to appear.
    for (int round = 0; round < 40; ++round) {
        for (int c = 1; c < 256; ++c) {
            all.push_back(static_cast<char>(c));
        }
    }
    all.push_back('\0'); // a zero byte inside the text is carried too
    all.push_back('\r');
    const int len = static_cast<int>(all.size());
    int size = 2 * len;
    std::vector<BYTE> out(size);
    // The output size is exactly 2 * len, so this also shows that a buffer with no spare byte is
    // accepted.
    ASSERT_EQ(Encryption(bytes(all), len, out.data(), &size, ENCRYPTION_MODE_SCRAMBLE), 2 * len);
    for (int i = 0; i < len; ++i) {
        const BYTE c = static_cast<BYTE>(all[i]);
        const BYTE m = out[2 * i];
        const BYTE x = out[2 * i + 1];
        ASSERT_NE(m, 0) << i;
        ASSERT_NE(m, c) << i;
        ASSERT_NE(m, 0x0D) << i;
        ASSERT_NE(x, 0x0D) << i;
        ASSERT_NE(x, 0) << i;
        ASSERT_EQ(static_cast<BYTE>(m ^ x), c) << i;
    }
    std::vector<BYTE> back(len);
    int backSize = len;
    ASSERT_EQ(Decryption(out.data(), 2 * len, back.data(), &backSize, ENCRYPTION_MODE_SCRAMBLE),
              len);
    EXPECT_EQ(text(back, len), all);
}

TEST(Obfuscation, ThreeBytesRoundTripAndMasksVary) {
    const std::string abc = "abc";
    const std::string first = twoStep([&](BYTE* out, int* size) {
        return Encryption(bytes(abc), 3, out, size, ENCRYPTION_MODE_SCRAMBLE);
    });
    ASSERT_EQ(first.size(), 6u);
    const std::string decoded = twoStep([&](BYTE* out, int* size) {
        return Decryption(bytes(first), 6, out, size, ENCRYPTION_MODE_SCRAMBLE);
    });
    EXPECT_EQ(decoded, abc);
    bool differs = false;
    // Each letter has 252 possible masks, so two results agree about once in 16 million tries;
    // stopping at the first difference keeps a chance match from failing the test.
    for (int i = 0; i < 20 && !differs; ++i) {
        differs = twoStep([&](BYTE* out, int* size) {
                      return Encryption(bytes(abc), 3, out, size, ENCRYPTION_MODE_SCRAMBLE);
                  }) != first;
    }
    EXPECT_TRUE(differs) << "the masks are random";
}

TEST(Obfuscation, SizeQueryAndZeroFill) {
    const std::string five = "hello";
    int size = 0;
    EXPECT_EQ(Encryption(bytes(five), 5, nullptr, &size, ENCRYPTION_MODE_SCRAMBLE), 0);
    EXPECT_EQ(size, 10);
    std::vector<BYTE> out(16, 0xEE);
    size = 9; // too small: another query
    EXPECT_EQ(Encryption(bytes(five), 5, out.data(), &size, ENCRYPTION_MODE_SCRAMBLE), 0);
    EXPECT_EQ(size, 10);
    // The refused call must leave the buffer untouched and change only the size.
    EXPECT_EQ(out[0], 0xEE);

    // Mode 0 copies and zero-fills the rest of the caller's size.
    size = 8;
    EXPECT_EQ(Encryption(bytes(five), 5, out.data(), &size, ENCRYPTION_MODE_COPY), 5);
    EXPECT_EQ(text(out, 5), five);
    EXPECT_EQ(out[5], 0);
    EXPECT_EQ(out[7], 0);
    // Zero-filling stops at the size passed in, 8, not at the end of the 16-byte vector.
    EXPECT_EQ(out[8], 0xEE);

    // Mode 1 decoding writes only the decoded bytes; an odd last byte is ignored.
    const std::vector<BYTE> seven = {0x41, 0x00, 0x10, 0x52, 0x20, 0x63, 0x99};
    std::vector<BYTE> plain(8, 0xEE);
    size = 0;
    EXPECT_EQ(Decryption(seven.data(), 7, nullptr, &size, ENCRYPTION_MODE_SCRAMBLE), 0);
    EXPECT_EQ(size, 3);
    EXPECT_EQ(Decryption(seven.data(), 7, plain.data(), &size, ENCRYPTION_MODE_SCRAMBLE), 3);
    EXPECT_EQ(text(plain, 3), "ABC");
    // The query set size to 3, so the fourth byte lies outside the buffer as the call knows it.
    EXPECT_EQ(plain[3], 0xEE);
}

TEST(Obfuscation, RefusesBadArguments) {
    const std::string abc = "abc";
    // A single zero byte stands for the empty text. A zero further in is accepted, as the pair
    // test shows.
    const std::string empty(1, '\0');
    std::vector<BYTE> out(16);
    int size = 16;
    // The two functions have separate expected results because the last row differs: one scrambled
    // byte holds no full pair, so Decryption returns 0 decoded bytes.
    struct Case {
        const char* what;
        const BYTE* in;
        int len;
        int* size;
        int mode;
        int encryption;
        int decryption;
    };
    const Case cases[] = {
        {"mode 2", bytes(abc), 3, &size, 2, ENCRYPTION_ERROR_MODE, ENCRYPTION_ERROR_MODE},
        {"mode -1", bytes(abc), 3, &size, -1, ENCRYPTION_ERROR_MODE, ENCRYPTION_ERROR_MODE},
        {"length 0", bytes(abc), 0, &size, 1, ENCRYPTION_ERROR_PARAMETER,
         ENCRYPTION_ERROR_PARAMETER},
        {"negative length", bytes(abc), -3, &size, 1, ENCRYPTION_ERROR_PARAMETER,
         ENCRYPTION_ERROR_PARAMETER},
        {"no input", nullptr, 3, &size, 1, ENCRYPTION_ERROR_PARAMETER, ENCRYPTION_ERROR_PARAMETER},
        {"no size", bytes(abc), 3, nullptr, 1, ENCRYPTION_ERROR_PARAMETER,
         ENCRYPTION_ERROR_PARAMETER},
        // An empty text is refused by Encryption only: scrambled bytes may start with anything.
        {"empty text", bytes(empty), 1, &size, 1, ENCRYPTION_ERROR_PARAMETER, 0},
    };
    for (const Case& c : cases) {
        // Reset before each call, since a call may store a needed size in it and so affect the
        // next one.
        size = 16;
        EXPECT_EQ(Encryption(c.in, c.len, out.data(), c.size, c.mode), c.encryption) << c.what;
        size = 16;
        EXPECT_EQ(Decryption(c.in, c.len, out.data(), c.size, c.mode), c.decryption) << c.what;
    }
}

TEST(PasswordJobs, CertificationJobByteForByte) {
    const std::string pw = "secret12";
    int size = 0;
    EXPECT_EQ(MakePasswordCertificationCommnad(bytes(pw), 8, nullptr, &size, 0), 0);
    // The query reports the bound 80 + 8, not the exact length. The job is 86 bytes, because
    // SIZE=11 uses two of the three digits allowed for and the bound has one byte to spare.
    EXPECT_EQ(size, 88);
    const std::string job = twoStep([&](BYTE* out, int* sz) {
        return MakePasswordCertificationCommnad(bytes(pw), 8, out, sz, ENCRYPTION_MODE_COPY);
    });
    const std::string expected = kUel +
                                 "@PJL QORRESOURCEREADDATA LOCATION=\"DEVICESETUP\" SIZE=11\r\n" +
                                 std::string("\x01\x00\x08", 3) + "secret12" + kUel;
    EXPECT_EQ(job, expected);
    EXPECT_EQ(job.size(), 86u);
}

TEST(PasswordJobs, ScrambledCertificationJob) {
    // An 8-character password in mode 1: n = 16, SIZE=19, 94 bytes; the query asks for 96.
    const std::string pw = "Adm1n#pw";
    int size = 0;
    EXPECT_EQ(MakePasswordCertificationCommnad(bytes(pw), 8, nullptr, &size, 1), 0);
    EXPECT_EQ(size, 96);
    std::vector<BYTE> out(96, 0xEE);
    ASSERT_EQ(MakePasswordCertificationCommnad(bytes(pw), 8, out.data(), &size, 1), 94);
    const std::string job = text(out, 94);
    const std::string head =
        kUel + "@PJL QORRESOURCEREADDATA LOCATION=\"DEVICESETUP\" SIZE=19\r\n\x01\x01\x10";
    ASSERT_EQ(job.substr(0, head.size()), head);
    // The head is 69 bytes and the pairs take 16, so the closing sequence starts at 85 = 94 - 9.
    EXPECT_EQ(job.substr(94 - kUel.size()), kUel);
    std::string decoded;
    for (size_t i = 0; i < 8; ++i) {
        decoded.push_back(
            static_cast<char>(job[head.size() + 2 * i] ^ job[head.size() + 2 * i + 1]));
    }
    EXPECT_EQ(decoded, pw);
    // The two bytes between the job's 94 and the 96 passed in must be zero-filled.
    EXPECT_EQ(out[94], 0);
    EXPECT_EQ(out[95], 0);
}

TEST(PasswordJobs, SettingJobByteForByte) {
    const std::string oldPw = "old";
    const std::string newPw = "newpass";
    int size = 0;
    EXPECT_EQ(MakePasswordSettingCommnad(bytes(oldPw), 3, bytes(newPw), 7, nullptr, &size, 0), 0);
    // 81 + 3 + 7. The job itself takes 89 bytes: 18 for the two sequences, 53 for the job line, 2
    // digits, CR LF and a request of 14.
    EXPECT_EQ(size, 91);
    const std::string job = twoStep([&](BYTE* out, int* sz) {
        return MakePasswordSettingCommnad(bytes(oldPw), 3, bytes(newPw), 7, out, sz, 0);
    });
    const std::string expected = kUel +
                                 "@PJL QORRESOURCEREADDATA LOCATION=\"DEVICESETUP\" SIZE=14\r\n" +
                                 std::string("\x02\x00\x03", 3) + "old" + "\x07" + "newpass" + kUel;
    EXPECT_EQ(job, expected);

    // Mode 1: both passwords as pairs, SIZE = 6 + 14 + 4.
    const std::string scrambled = twoStep([&](BYTE* out, int* sz) {
        return MakePasswordSettingCommnad(bytes(oldPw), 3, bytes(newPw), 7, out, sz, 1);
    });
    const std::string head =
        kUel + "@PJL QORRESOURCEREADDATA LOCATION=\"DEVICESETUP\" SIZE=24\r\n\x02\x01\x06";
    ASSERT_EQ(scrambled.substr(0, head.size()), head);
    // The new password's length byte, 14, follows directly after the six bytes of the old one.
    EXPECT_EQ(scrambled[head.size() + 6], '\x0E');
    EXPECT_EQ(scrambled.size(), head.size() + 6 + 1 + 14 + kUel.size());
}

TEST(PasswordJobs, LongPasswordsAreRefusedNotWrapped) {
    struct Case {
        size_t oldLen;
        size_t newLen;
        int mode;
        bool accepted;
    };
    // Each mode is tried at its limit and one character past it, on either side. Unrefused, a form
    // of 256 bytes would put 0 in the length byte.
    const Case cases[] = {
        {127, 127, 1, true}, {128, 3, 1, false}, {3, 128, 1, false},
        {255, 255, 0, true}, {256, 3, 0, false}, {3, 256, 0, false},
    };
    for (const Case& c : cases) {
        const std::string oldPw(c.oldLen, 'o');
        const std::string newPw(c.newLen, 'n');
        int size = 4096;
        std::vector<BYTE> out(4096);
        const int cert = MakePasswordCertificationCommnad(bytes(oldPw), static_cast<int>(c.oldLen),
                                                          out.data(), &size, c.mode);
        // Certification uses the old password alone, so its outcome follows from n and not from
        // accepted: the row {3, 128, 1} certifies but cannot set.
        const size_t n = c.mode == 1 ? 2 * c.oldLen : c.oldLen;
        if (n <= 255) {
            const size_t digits = std::to_string(n + 3).size();
            // 76 is two sequences of 9, the job line's 53, CR LF and three request bytes. For 127
            // characters in mode 1, n = 254, SIZE=257 has 3 digits and the job is 333 bytes.
            EXPECT_EQ(cert, static_cast<int>(76 + n + digits)) << c.oldLen;
            // Skips the opening sequence, job line, digits, CR LF, then the command and mode
            // bytes.
            EXPECT_EQ(out[kUel.size() + 53 + digits + 2 + 2], n) << "length byte";
        } else {
            EXPECT_EQ(cert, ENCRYPTION_ERROR_PARAMETER) << c.oldLen;
        }
        size = 4096;
        const int set =
            MakePasswordSettingCommnad(bytes(oldPw), static_cast<int>(c.oldLen), bytes(newPw),
                                       static_cast<int>(c.newLen), out.data(), &size, c.mode);
        if (c.accepted) {
            EXPECT_GT(set, 0);
        } else {
            EXPECT_EQ(set, ENCRYPTION_ERROR_PARAMETER) << c.oldLen << "/" << c.newLen;
        }
    }
}

TEST(PasswordJobs, RefuseBadArguments) {
    const std::string pw = "pw";
    const std::string empty(1, '\0');
    // 200 exceeds the bound of these short jobs, so a wrongly accepted call returns a positive
    // length rather than the 0 of a size query.
    int size = 200;
    std::vector<BYTE> out(200);
    // The literal -1 pins the numeric value callers see, for a bad mode as well as for bad
    // pointers and lengths.
    EXPECT_EQ(MakePasswordCertificationCommnad(nullptr, 2, out.data(), &size, 0), -1);
    EXPECT_EQ(MakePasswordCertificationCommnad(bytes(pw), 0, out.data(), &size, 0), -1);
    EXPECT_EQ(MakePasswordCertificationCommnad(bytes(pw), 2, out.data(), nullptr, 0), -1);
    EXPECT_EQ(MakePasswordCertificationCommnad(bytes(empty), 1, out.data(), &size, 0), -1);
    EXPECT_EQ(MakePasswordCertificationCommnad(bytes(pw), 2, out.data(), &size, 2), -1);
    EXPECT_EQ(MakePasswordSettingCommnad(bytes(pw), 2, nullptr, 2, out.data(), &size, 0), -1);
    EXPECT_EQ(MakePasswordSettingCommnad(bytes(pw), 2, bytes(pw), -1, out.data(), &size, 0), -1);
    EXPECT_EQ(MakePasswordSettingCommnad(bytes(empty), 1, bytes(pw), 2, out.data(), &size, 1), -1);
    EXPECT_EQ(MakePasswordSettingCommnad(bytes(pw), 2, bytes(pw), 2, out.data(), nullptr, 1), -1);
    EXPECT_EQ(MakePasswordSettingCommnad(bytes(pw), 2, bytes(pw), 2, out.data(), &size, 5), -1);
}

TEST(EncryptionExports, ResolveFromTheSuiteFolder) {
    platform::os::Module module("Encryption.dll");
    // An assertion, because the lookups below need a loaded module.
    ASSERT_TRUE(module) << platform::os::moduleLoadError();
    // These strings must match the exported spelling letter by letter; the compiler cannot check
    // them.
    for (const char* name : {"Encryption", "Decryption", "MakePasswordCertificationCommnad",
                             "MakePasswordSettingCommnad"}) {
        EXPECT_NE(module.symbol<void*>(name), nullptr) << name;
    }
}

} // namespace
