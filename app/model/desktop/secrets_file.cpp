// The encrypted file back-end: secret.key and secrets.enc.json (AES-256-GCM, Base64 members).
#include <algorithm>
#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "korvel/core/base64.hpp"
#include "korvel/core/file_io.hpp"
#include "korvel/core/json_reader.hpp"
#include "korvel/core/map_json.hpp"
#include "korvel/core/text.hpp"
#include "model/desktop/logging.hpp"
#include "model/desktop/secrets.hpp"
#include "model/saved/files.hpp"

namespace korvel::app {

namespace {

constexpr std::string_view kRandomFailedText = "the system's random source failed";

// Turns an errno value into the message text that results carry. Callers that must clean up first
// save errno beforehand, because close() and similar calls may overwrite it.
std::string os_text(int err) {
    return io_error_from_errno(err).text;
}

// The byte offset of the first invalid UTF-8 sequence, if any.
std::optional<std::size_t> first_invalid_utf8(std::string_view s) {
    // next_code_point moves i past what it read and gives U+FFFD for a broken sequence. That
    // character can also stand in the text legitimately, as the bytes EF BF BD, so the raw bytes
    // at the start position decide which case it is. The offset returned is where the broken
    // sequence starts, not where decoding stopped.
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t at = i;
        char32_t c = core::next_code_point(s, i);
        if (c == 0xFFFD && s.substr(at, 3) != "\xEF\xBF\xBD") return at;
    }
    return std::nullopt;
}

}  // namespace

// Builds "<connection id>:<kind>", the one name under which a secret is known: the member name in
// the file, the cache key and the keychain's "username" attribute. Changing the format would leave
// entries that are already stored unfindable.
std::string secret_entry_name(std::string_view connection_id, SecretKind kind) {
    return fmt::format("{}:{}", connection_id, engine::secret_kind_name(kind));
}

// ---- Base64 ----------------------------------------------------------------------------------

core::Result<std::string, std::string> base64_decode_strict(std::string_view text) {
    // Symbols run up to the first "="; only "=" may follow it.
    std::size_t symbols = text.find('=');
    if (symbols == std::string_view::npos) symbols = text.size();
    // The whole text is checked before anything is decoded, so the later loop can use symbol
    // values without testing for -1. For "QQ=A" symbols is 2; the "A" at offset 3 is not "=", and
    // the error names the "=" at offset 2 (symbol 61).
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        bool valid = i < symbols ? core::base64_symbol_value(c) >= 0 : c == '=';
        if (!valid) {
            // A "=" followed by more symbols is itself the misplaced byte.
            std::size_t bad = i < symbols ? i : symbols;
            return core::err(
                fmt::format("Invalid symbol {}, offset {}.", static_cast<unsigned char>(text[bad]), bad));
        }
    }
    std::size_t pad = text.size() - symbols;
    // Four symbols carry three bytes, so a remainder of 2 or 3 symbols yields one or two more
    // bytes, but a single left-over symbol has only 6 bits and can't make a byte. The order of the
    // checks decides the message: "QUJDR" reports its length, while "QQ" has a usable symbol count
    // and reports missing padding.
    if (symbols % 4 == 1) return core::err(fmt::format("Invalid input length: {}", text.size()));
    // The padding must fill the last group exactly: 2 symbols need "==", 3 need "=", and a full
    // group needs none. The second test also rejects "====", whose length is a multiple of 4 but
    // whose pad of 4 differs from the expected 0.
    if (text.size() % 4 != 0 || pad != (4 - symbols % 4) % 4)
        return core::err(std::string("Invalid padding"));

    std::string out;
    out.reserve(symbols / 4 * 3 + 2);
    // acc collects 6 bits per symbol and bits counts those not yet written out, at most 12 at a
    // time. Older bits are shifted off the top of the unsigned value, which is harmless because
    // the mask takes just the byte wanted. For "QQ==" the values 16 and 16 give 010000010000: the
    // byte 0x41 and four bits left over.
    unsigned acc = 0;
    int bits = 0;
    for (std::size_t i = 0; i < symbols; ++i) {
        acc = (acc << 6) |
              static_cast<unsigned>(core::base64_symbol_value(static_cast<unsigned char>(text[i])));
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((acc >> bits) & 0xFF);
        }
    }
    // The bits left over belong to no byte and must be zero.
    if (bits > 0 && (acc & ((1u << bits) - 1)) != 0) {
        std::size_t last = symbols - 1;
        auto c = static_cast<unsigned char>(text[last]);
        return core::err(fmt::format("Invalid last symbol {} ('{}') at offset {}, decoded as {}.", c,
                                     static_cast<char>(c), last, core::base64_symbol_value(c)));
    }
    return out;
}

// ---- The file's JSON ----------------------------------------------------------------------

std::string render_secret_file(const SecretFileMap& map) {
    if (map.empty()) return "{}";
    std::string out = "{";
    bool first = true;
    for (const auto& [key, value] : map) {
        if (!first) out += ',';
        first = false;
        out += "\n  ";
        core::append_json_string(out, key);
        out += ": ";
        core::append_json_string(out, value);
    }
    out += "\n}";
    return out;
}

// The values stay sealed here: parsing just collects the Base64 text, and open() decrypts a member
// when it is asked for. One damaged entry therefore doesn't keep the others from being read,
// whereas a syntax error fails the whole file.
core::Result<SecretFileMap, std::string> parse_secret_file(std::string_view text) {
    core::JsonReader r(text);
    SecretFileMap map;
    if (r.begin_object("a map of secret entries")) {
        std::string key;
        while (r.next_member(key)) {
            auto value = r.read_string("a string");
            // Leaving the loop is enough, since the reader keeps its error and finish() below
            // reports it. The entries gathered so far are then dropped with the map.
            if (!value) break;
            auto it = std::find_if(map.begin(), map.end(), [&](const auto& m) { return m.first == key; });
            if (it != map.end()) {
                it->second = std::move(*value);  // a repeated key keeps its last value
            } else {
                map.emplace_back(key, std::move(*value));
            }
        }
    }
    if (!r.finish()) return core::err(r.error()->text());
    return map;
}

// ---- The cipher -------------------------------------------------------------------------------

// An AES-256-GCM context keyed once; each operation works on its own copy, so the template is
// only read and calls may run concurrently.
struct FileSecretStore::Cipher {
    // Null means that set-up failed. The constructor doesn't report this; seal() and open() test
    // for it and return an error instead.
    EVP_CIPHER_CTX* keyed = nullptr;
    ~Cipher() { EVP_CIPHER_CTX_free(keyed); }  // frees and wipes the expanded key
};

namespace {

// Owns the working copy of the context for a single operation, so each return path frees it.
// Allocation may fail and leave ctx null; callers test for that, and EVP_CIPHER_CTX_free accepts
// null.
struct CtxGuard {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    ~CtxGuard() { EVP_CIPHER_CTX_free(ctx); }
};

}  // namespace

// Expands the key once into the template context and gives no nonce yet, since each secret has its
// own. The store doesn't keep the raw key array, so the caller may wipe it as soon as the
// constructor returns.
FileSecretStore::FileSecretStore(const std::array<unsigned char, kSecretKeyBytes>& key,
                                 std::filesystem::path secrets_file)
    : cipher_(std::make_unique<Cipher>()), path_(std::move(secrets_file)) {
    cipher_->keyed = EVP_CIPHER_CTX_new();
    if (cipher_->keyed != nullptr &&
        EVP_CipherInit_ex(cipher_->keyed, EVP_aes_256_gcm(), nullptr, key.data(), nullptr, 1) != 1) {
        EVP_CIPHER_CTX_free(cipher_->keyed);
        cipher_->keyed = nullptr;
    }
}

// Defined here, not in the header, because destroying the unique_ptr needs the complete Cipher
// type, which exists only in this source file.
FileSecretStore::~FileSecretStore() = default;

// Produces Base64 of nonce, ciphertext and tag, in that order, the layout open() takes apart. A
// fresh random nonce is drawn for each call, so sealing the same text twice gives different
// members. GCM loses its protection if a nonce is used twice with one key, which is why it must
// never be fixed or derived from the entry.
core::Result<std::string, std::string> FileSecretStore::seal(std::string_view plain) const {
    unsigned char nonce[kSecretNonceBytes];
    if (RAND_bytes(nonce, sizeof nonce) != 1) return core::err(std::string(kRandomFailedText));
    CtxGuard g;
    // The copy brings the expanded key along, so the init call passes null for cipher and key and
    // sets just the nonce and the direction.
    if (cipher_->keyed == nullptr || g.ctx == nullptr || EVP_CIPHER_CTX_copy(g.ctx, cipher_->keyed) != 1 ||
        EVP_CipherInit_ex(g.ctx, nullptr, nullptr, nullptr, nonce, 1) != 1) {
        return core::err(std::string("the cipher could not be set up"));
    }
    // GCM ciphertext is as long as the plain text, so the full size is known in advance and the
    // cipher can write straight into its place between nonce and tag.
    std::string sealed(kSecretNonceBytes + plain.size() + kSecretTagBytes, '\0');
    std::memcpy(sealed.data(), nonce, kSecretNonceBytes);
    auto* out = reinterpret_cast<unsigned char*>(sealed.data()) + kSecretNonceBytes;
    int len = 0;
    int fin = 0;
    bool good = true;
    // An empty secret skips the update and is still sealed: the result is a nonce and a tag with
    // nothing between them, and open() turns it back into an empty string.
    if (!plain.empty()) {
        good = EVP_CipherUpdate(g.ctx, out, &len, reinterpret_cast<const unsigned char*>(plain.data()),
                                static_cast<int>(plain.size())) == 1;
    }
    // The tag exists only after the final step, so the order within this condition matters. It
    // goes directly behind the ciphertext, at plain.size() bytes from out.
    good = good && EVP_CipherFinal_ex(g.ctx, out + len, &fin) == 1 &&
           EVP_CIPHER_CTX_ctrl(g.ctx, EVP_CTRL_GCM_GET_TAG, static_cast<int>(kSecretTagBytes),
                               out + plain.size()) == 1;
    if (!good) {
        OPENSSL_cleanse(sealed.data(), sealed.size());
        return core::err(std::string("encryption failed"));
    }
    std::string text = core::base64_encode(sealed);
    return text;
}

// Reverses seal(): decode, split into nonce, ciphertext and tag, decrypt, then check the text. An
// error comes back as a message, and the plain text is returned only once the tag has matched.
core::Result<std::string, std::string> FileSecretStore::open(std::string_view member) const {
    auto decoded = base64_decode_strict(member);
    if (!decoded) return decoded;
    const std::string& bytes = *decoded;
    // Two different messages: bytes too few for even a nonce are a corrupt entry, while a nonce
    // without room for a whole tag counts as a failed decryption. Both tests must come before n is
    // computed, because the unsigned subtraction would wrap around on a shorter input.
    if (bytes.size() < kSecretNonceBytes) return core::err(std::string(kCorruptEntryText));
    if (bytes.size() < kSecretNonceBytes + kSecretTagBytes) return core::err(std::string(kDecryptFailedText));

    const auto* nonce = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t n = bytes.size() - kSecretNonceBytes - kSecretTagBytes;
    const unsigned char* ct = nonce + kSecretNonceBytes;
    unsigned char tag[kSecretTagBytes];
    std::memcpy(tag, ct + n, kSecretTagBytes);

    CtxGuard g;
    // The template was keyed for encryption; the last argument 0 turns this copy to decryption and
    // leaves the template as it is.
    if (cipher_->keyed == nullptr || g.ctx == nullptr || EVP_CIPHER_CTX_copy(g.ctx, cipher_->keyed) != 1 ||
        EVP_CipherInit_ex(g.ctx, nullptr, nullptr, nullptr, nonce, 0) != 1) {
        return core::err(std::string("the cipher could not be set up"));
    }
    std::string plain(n, '\0');
    auto* out = reinterpret_cast<unsigned char*>(plain.data());
    int len = 0;
    int fin = 0;
    bool good = true;
    if (n > 0) good = EVP_CipherUpdate(g.ctx, out, &len, ct, static_cast<int>(n)) == 1;
    // The expected tag has to be set before the final call, which compares it with the one
    // computed. A wrong key, a changed byte or a cut-off entry all end here.
    good = good &&
           EVP_CIPHER_CTX_ctrl(g.ctx, EVP_CTRL_GCM_SET_TAG, static_cast<int>(kSecretTagBytes), tag) == 1 &&
           EVP_CipherFinal_ex(g.ctx, out + len, &fin) == 1;
    // The update step has already written decrypted bytes by now, but they are unverified until
    // the tag matches. They are wiped and not handed out.
    if (!good) {
        OPENSSL_cleanse(plain.data(), plain.size());
        return core::err(std::string(kDecryptFailedText));
    }
    // Decryption can succeed on bytes that aren't text. The message gives just the offset, so no
    // part of the secret gets into an error or a log.
    if (auto bad = first_invalid_utf8(plain)) {
        OPENSSL_cleanse(plain.data(), plain.size());
        return core::err(fmt::format("invalid UTF-8 sequence at byte {} of the secret", *bad));
    }
    return plain;
}

// ---- The file ---------------------------------------------------------------------------------

core::Result<SecretFileMap, std::string> FileSecretStore::load_secret_file() const {
    struct stat st {};
    if (::stat(path_.c_str(), &st) != 0) return SecretFileMap{};
    auto text = read_utf8_file(path_, kSecretsFileLimit);
    if (!text) return core::err(std::move(text).error().text);
    return parse_secret_file(*text);
}

// Replaces the whole file with the given map, so callers load, change and save while they hold
// write_mutex_. A failure comes back as text, and callers update the cache only after success.
SecretStatus FileSecretStore::save_secret_file(const SecretFileMap& map) const {
    std::string text = render_secret_file(map);
    // Loading reads the file only up to its limit: a longer file is never written.
    if (text.size() > kSecretsFileLimit) {
        OPENSSL_cleanse(text.data(), text.size());
        return core::err(fmt::format("the secrets would take more than the {} bytes the file may hold",
                                     core::fmt_count(std::uint64_t(kSecretsFileLimit))));
    }
    // The path is resolved first, and both the temporary name and the replacement are based on the
    // result. Mode 0600 keeps the file to its owner.
    auto target = core::resolve_save_path(path_);
    if (!target) return core::err(os_text(target.error()));
    auto r = core::replace_file(*target, temp_path_for(*target), text, 0600);
    if (!r) return core::err(os_text(r.error()));
    return secret_ok();
}

// ---- Operations -----------------------------------------------------------------------------

SecretValue FileSecretStore::get(const std::string& connection_id, SecretKind kind) {
    std::string name = secret_entry_name(connection_id, kind);
    {
        // Readers share this lock, and it is released before the file is read and decrypted, so a
        // slow disk doesn't hold up gets that the cache can answer.
        std::shared_lock lock(cache_mutex_);
        auto it = cache_.find(name);
        if (it != cache_.end()) return std::optional<std::string>(it->second);
    }
    auto map = load_secret_file();
    if (!map) return core::err(std::move(map).error());
    auto it = std::find_if(map->begin(), map->end(), [&](const auto& m) { return m.first == name; });
    // No entry is a success with an empty optional, distinct from an error and from a stored empty
    // string. The absence isn't cached, so the next get reads the file again.
    if (it == map->end()) return std::optional<std::string>();
    auto plain = open(it->second);
    if (!plain) return core::err(std::move(plain).error());
    {
        std::unique_lock lock(cache_mutex_);
        cache_.insert_or_assign(name, *plain);
    }
    return std::optional<std::string>(std::move(plain).value());
}

// Sealing comes first, so a cipher failure touches neither file nor cache and the work stays
// outside the lock. Locks are taken in the order write_mutex_, then cache_mutex_; keep that order
// wherever both are needed.
SecretStatus FileSecretStore::set(const std::string& connection_id, SecretKind kind,
                                  const std::string& value) {
    std::string name = secret_entry_name(connection_id, kind);
    auto sealed = seal(value);
    if (!sealed) return core::err(std::move(sealed).error());
    // Held from load to save. Without it two calls could load the same map, each add its own
    // entry, and the later save would drop the earlier one.
    std::lock_guard write(write_mutex_);
    auto map = load_secret_file();
    // A file that can't be read or parsed stops the change here. Going on with an empty map would
    // overwrite the entries still in it.
    if (!map) return core::err(std::move(map).error());
    auto it = std::find_if(map->begin(), map->end(), [&](const auto& m) { return m.first == name; });
    if (it != map->end()) {
        it->second = std::move(*sealed);
    } else {
        map->emplace_back(name, std::move(*sealed));
    }
    auto saved = save_secret_file(*map);
    // A failed save leaves the file as it was, so the cache still matches it.
    if (!saved) return saved;
    std::unique_lock lock(cache_mutex_);
    cache_.insert_or_assign(std::move(name), value);
    return secret_ok();
}

// Deleting an entry that doesn't exist succeeds and doesn't write the file. The cache entry goes
// last, once the file no longer holds the secret; if the save fails, both keep it.
SecretStatus FileSecretStore::delete_secret(const std::string& connection_id, SecretKind kind) {
    std::string name = secret_entry_name(connection_id, kind);
    std::lock_guard write(write_mutex_);
    auto map = load_secret_file();
    if (!map) return core::err(std::move(map).error());
    auto it = std::find_if(map->begin(), map->end(), [&](const auto& m) { return m.first == name; });
    if (it != map->end()) {
        map->erase(it);
        auto saved = save_secret_file(*map);
        if (!saved) return saved;
    }
    std::unique_lock lock(cache_mutex_);
    cache_.erase(name);
    return secret_ok();
}

// ---- Opening ----------------------------------------------------------------------------------

namespace {

// Creates the key file only when it does not exist; an existing file is never rewritten. The key is
// written and synced under a temporary name first and then linked into place, so a crash leaves either
// no key or a whole one. Returns false (and no error) when another process created it first.
core::Result<bool, std::string> create_key_file(const std::filesystem::path& path,
                                                std::array<unsigned char, kSecretKeyBytes>& key) {
    // The temporary file lies beside the key because link() and rename work only within one file
    // system. Its name, the key's name plus a dot and six characters, is the pattern
    // is_key_leftover_name() looks for.
    std::string tmp = path.string() + ".XXXXXX";
    // mkostemp creates the file 0600 with O_EXCL, so it is a new one of ours and no link is followed.
    int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) return core::err(os_text(errno));
    std::string_view bytes(reinterpret_cast<const char*>(key.data()), key.size());
    bool good = RAND_bytes(key.data(), static_cast<int>(key.size())) == 1;
    int e = good ? 0 : EIO;
    // The data is synced before the file gets its real name. Otherwise a crash could leave the
    // name on disk without the contents.
    if (good && (::fchmod(fd, 0600) != 0 || !core::write_all_fd(fd, bytes) || ::fsync(fd) != 0)) {
        e = errno;
        good = false;
    }
    // Closing can report a late write error, which counts as a failure. EINTR doesn't: the data is
    // already synced and Linux has released the descriptor by then.
    if (::close(fd) != 0 && good && errno != EINTR) {
        e = errno;
        good = false;
    }
    bool created = false;
    if (good) {
        // link() refuses to replace a key that exists; renameat2 does the same where hard links are not
        // supported.
        int rc = ::link(tmp.c_str(), path.c_str());
        if (rc != 0 && (errno == EPERM || errno == EOPNOTSUPP || errno == EMLINK))
            rc = ::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE);
        // After link() the temporary name still exists and is removed below; after renameat2 it is
        // already gone and the unlink simply finds nothing. EEXIST is no error: good stays true,
        // created stays false, and the caller reads the other process's key.
        if (rc == 0) {
            created = true;
        } else if (errno != EEXIST) {
            e = errno;
            good = false;
        }
    }
    ::unlink(tmp.c_str());
    core::sync_folder(path.parent_path());
    // The key array keeps its bytes only if this key is the one now on disk. A key that lost the
    // race must not be used, since nothing sealed with it could be opened after a restart.
    if (!good || !created) {
        OPENSSL_cleanse(key.data(), key.size());
        if (!good && e == EIO) return core::err(std::string(kRandomFailedText));
        if (!good) return core::err(os_text(e));
    }
    return created;
}

SecretStatus read_key_file(const std::filesystem::path& path,
                           std::array<unsigned char, kSecretKeyBytes>& key) {
    // O_NOFOLLOW makes a symbolic link fail with ELOOP, reported as a key that isn't ours.
    // O_NONBLOCK keeps the open from waiting if the name belongs to a FIFO, which the regular-file
    // test then rejects.
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ELOOP) return core::err(std::string(kKeyNotOwnedText));
        return core::err(os_text(errno));
    }
    struct stat st {};
    // The checks use the open descriptor, not the path, so they apply to the very file that is
    // read even if the name is changed meanwhile.
    if (::fstat(fd, &st) != 0) {
        int e = errno;
        ::close(fd);
        return core::err(os_text(e));
    }
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        return core::err(std::string(kKeyNotOwnedText));
    }
    // 077 covers all group and other bits: 0640 & 077 is 040, so that mode is tightened, while
    // 0600 and 0400 pass. If the change fails, the key is still used and a warning is logged.
    if ((st.st_mode & 077) != 0) {
        if (::fchmod(fd, 0600) == 0) {
            logf(Level::Warn, "secrets", "{} was open to other users (mode {:04o}); its mode is now 0600",
                 path.string(), st.st_mode & 07777);
        } else {
            logf(Level::Warn, "secrets",
                 "{} is open to other users (mode {:04o}) and could not be made 0600: {}", path.string(),
                 st.st_mode & 07777, os_text(errno));
        }
    }
    // One byte more than a key, to tell a longer file from a key.
    unsigned char buf[kSecretKeyBytes + 1];
    std::size_t got = 0;
    // read() may return fewer bytes than asked for, so the loop goes on until the buffer is full
    // or the file ends. A short file, an empty one and one with an extra byte all leave got
    // different from kSecretKeyBytes.
    while (got < sizeof buf) {
        ssize_t n = ::read(fd, buf + got, sizeof buf - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            int e = errno;
            ::close(fd);
            OPENSSL_cleanse(buf, sizeof buf);
            return core::err(os_text(e));
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (got != kSecretKeyBytes) {
        OPENSSL_cleanse(buf, sizeof buf);
        return core::err(std::string(kCorruptKeyText));
    }
    std::memcpy(key.data(), buf, kSecretKeyBytes);
    OPENSSL_cleanse(buf, sizeof buf);
    return secret_ok();
}

}  // namespace

namespace {

// Set while the program's static objects are initialised. It provides a moment before which a
// temporary key file must have come from an earlier run.
const std::chrono::system_clock::time_point g_loaded = std::chrono::system_clock::now();

// Accepts just the names create_key_file() can produce: the key's name, a dot and six letters or
// digits. The length is tested too, so neither the key itself nor a longer name such as a backup
// matches.
bool is_key_leftover_name(std::string_view name) {
    const std::string prefix = fmt::format("{}.", kSecretKeyFileName);
    if (name.size() != prefix.size() + 6 || !name.starts_with(prefix)) return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

}  // namespace

std::chrono::system_clock::time_point process_start_time() {
    return g_loaded;
}

// Clears temporary key files that a crash left between their creation and the unlink. It is best
// effort: a folder or file that can't be examined or removed is skipped without an error, and the
// result lists just what was really deleted.
std::vector<std::filesystem::path> remove_key_leftovers(const std::filesystem::path& folder,
                                                        std::chrono::system_clock::time_point before) {
    std::vector<std::filesystem::path> removed;
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return removed;
    // On success the stream takes over the descriptor. dir stays usable for fstatat and unlinkat
    // until closedir() closes it, so it needs closing by hand only when fdopendir() fails.
    DIR* list = ::fdopendir(dir);
    if (list == nullptr) {
        ::close(dir);
        return removed;
    }
    // Both times are compared as whole nanoseconds since the epoch; 5 s and 20 ns become
    // 5000000020. A file changed at or after the limit stays, since a key creation may still be
    // using it.
    const auto limit =
        std::chrono::duration_cast<std::chrono::nanoseconds>(before.time_since_epoch()).count();
    while (dirent* e = ::readdir(list)) {
        const std::string_view name = e->d_name;
        if (!is_key_leftover_name(name)) continue;
        struct stat st {};
        if (::fstatat(dir, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
        const long long changed =
            static_cast<long long>(st.st_mtim.tv_sec) * 1'000'000'000LL + st.st_mtim.tv_nsec;
        if (changed >= limit) continue;
        if (::unlinkat(dir, e->d_name, 0) == 0) removed.push_back(folder / std::string(name));
    }
    ::closedir(list);
    return removed;
}

core::Result<std::unique_ptr<FileSecretStore>, std::string> open_encrypted_file_store(
    const std::filesystem::path& folder) {
    std::optional<std::string> tightened;
    auto made = create_private_folder(folder, &tightened);
    if (tightened) log(Level::Warn, "secrets", *tightened);
    if (!made) return core::err(std::move(made).error().text);

    std::filesystem::path key_path = folder / std::string(kSecretKeyFileName);
    std::array<unsigned char, kSecretKeyBytes> key{};
    bool have_key = false;
    struct stat st {};
    int found = ::lstat(key_path.c_str(), &st);
    if (found == 0 && S_ISREG(st.st_mode) && st.st_size == 0 && st.st_uid == ::geteuid()) {
        // An empty key is what a start that died before writing it leaves; nothing can have been
        // encrypted with it, so a new key takes its place instead of the store staying unusable.
        if (::unlink(key_path.c_str()) == 0) {
            logf(Level::Warn, "secrets", "{} was empty; a new key is created", key_path.string());
            // These two values send control into the creation branch below as if lstat had found
            // nothing. errno is set after the logging call, which may change it.
            found = -1;
            errno = ENOENT;
        }
    }
    if (found != 0) {
        // Only a missing file is created: any other failure must not replace a key that may
        // still exist, since that would make every stored secret unreadable.
        if (errno != ENOENT) return core::err(os_text(errno));
        auto created = create_key_file(key_path, key);
        if (!created) return core::err(std::move(created).error());
        // False means another process put its key in place first. have_key then stays false and
        // the next step reads that key, so both processes end up using the same one.
        have_key = *created;
    }
    if (!have_key) {
        auto read = read_key_file(key_path, key);
        if (!read) {
            OPENSSL_cleanse(key.data(), key.size());
            return core::err(std::move(read).error());
        }
    }
    auto store = std::make_unique<FileSecretStore>(key, folder / std::string(kSecretsFileName));
    // The cipher context now holds its own expanded key, so this copy is wiped here, as it is
    // after a failed read.
    OPENSSL_cleanse(key.data(), key.size());
    return store;
}

}  // namespace korvel::app
