/*
 * Computes the SHA-256 of a file by reading it from start to end in 1 MiB chunks through OpenSSL's
 * EVP interface, and returns the digest as lower-case hex. Descriptor and DigestFreer close the
 * file and free the context on every return path. Any failure (opening, setting up the digest,
 * reading, updating or finishing) gives an empty string.
 */
#include "audiofile/filedigest.h"

#include <openssl/evp.h>

#include <cerrno>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::size_t readSize = 1 << 20;

struct DigestFreer {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

struct Descriptor {
    // Non-blocking, so opening a FIFO returns at once; a read on it with no data then fails with
    // EAGAIN and the digest comes back empty.
    explicit Descriptor(const std::string& path) : fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)) {}
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    const int fd;
};

std::string hex(const unsigned char* bytes, unsigned int count)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < count; ++i) {
        // High nibble first, so the byte 0xa5 becomes "a5".
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

} // namespace

// OpenSSL's SHA-256 uses the processor's SHA instructions where there are
// any: ten times the speed of a plain implementation, which matters for
// hour-long files.
std::string FileDigest::sha256(const std::string& path)
{
    const Descriptor file(path);
    const std::unique_ptr<EVP_MD_CTX, DigestFreer> context(EVP_MD_CTX_new());
    if (file.fd < 0 || !context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        return {};
    std::vector<unsigned char> buffer(readSize);
    for (;;) {
        const ssize_t n = ::read(file.fd, buffer.data(), buffer.size());
        // An interrupted read is retried, not counted as an error.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return {};
        if (n == 0)
            break;
        if (EVP_DigestUpdate(context.get(), buffer.data(), std::size_t(n)) != 1)
            return {};
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1)
        return {};
    // SHA-256 yields 32 bytes, so the result is 64 hex characters.
    return hex(digest, length);
}
