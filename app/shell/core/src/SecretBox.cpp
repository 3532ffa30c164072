#include "shell/SecretBox.h"
#include <cstring>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <map>
#include <mutex>
#include "shell/AppPaths.h"
#include "shell/PlistFile.h"
#include "shell/StoreNotice.h"

namespace SecretBox {

namespace {
const QString kPrefix1 = QStringLiteral("enc1:"); // older form: one key for the stream and the MAC
const QString kPrefix2 = QStringLiteral("enc2:");
constexpr int kKeyBytes = 32, kNonceBytes = 16, kTagBytes = 32;

std::mutex g_lock;
// A key and whether this run knows it is the key the store was sealed with: a key file of the
// current form carries a check of its key; an older one (the key alone) is proven by the first
// sealed text that opens under it.
struct KeyEntry {
    QByteArray key;
    bool proven = false;
};
std::map<QString, KeyEntry> g_keys; // by key file path
KeyState g_state = KeyState::Ok;

QByteArray RandomBytes(int n) {
    QByteArray b(n, 0);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(b.data()), n) != 1) return QByteArray();
    return b;
}

QString KeyPath() { return AppPaths::keys() + QStringLiteral("/keystore"); }

QByteArray KeyCheck(const QByteArray& key) {
    return QMessageAuthenticationCode::hash(QByteArrayLiteral("tesk-shell key check"), key, QCryptographicHash::Sha256);
}

QByteArray ReadKeyFile(const QString& path, bool* present) {
    QFile f(path);
    *present = f.exists();
    if (!*present || !f.open(QIODevice::ReadOnly)) return QByteArray();
    return f.read(2 * kKeyBytes + 1);
}

// Keeps the key file as ".damaged" for whoever can still use it and notes the loss for the
// user; the secrets it sealed no longer open and are asked for again. Caller holds g_lock.
void SetAsideLocked(const QString& path) {
    QFile::remove(path + QStringLiteral(".damaged"));
    QFile::rename(path, path + QStringLiteral(".damaged"));
    g_state = KeyState::Damaged;
    StoreNotice::note(StoreNotice::kPasswords);
    g_keys.erase(path);
}

// The key file's key; a missing one is made, an older one beside the data is moved to the key
// folder, and a damaged one (a length of neither form, or a key that fails its check) is set
// aside before a new key is made.
KeyEntry MasterKey() {
    const QString path = KeyPath();
    std::lock_guard<std::mutex> g(g_lock);
    auto it = g_keys.find(path);
    if (it != g_keys.end()) return it->second;
    const QString old = AppPaths::library() + QStringLiteral("/.keystore");
    if (!QFile::exists(path) && QFile::exists(old)) QFile::rename(old, path);
    bool present = false;
    const QByteArray file = ReadKeyFile(path, &present);
    KeyEntry e;
    if (file.size() == 2 * kKeyBytes) {
        e.key = file.left(kKeyBytes);
        const QByteArray check = KeyCheck(e.key);
        e.proven = CRYPTO_memcmp(check.constData(), file.constData() + kKeyBytes, kKeyBytes) == 0;
        if (!e.proven) e.key.clear();
    } else if (file.size() == kKeyBytes) {
        e.key = file; // the older form: proven by the first text that opens
    }
    if (present && e.key.isEmpty()) SetAsideLocked(path);
    if (e.key.isEmpty()) {
        e.key = RandomBytes(kKeyBytes);
        e.proven = true;
        if (e.key.isEmpty() || !PlistFile::WriteFileAtomic(path, e.key + KeyCheck(e.key))) return KeyEntry();
    }
    g_keys[path] = e;
    return e;
}

// The key of an older file opened a sealed text (or seals a new one): it is the store's key,
// written again with its check.
void Prove(const QByteArray& key) {
    const QString path = KeyPath();
    std::lock_guard<std::mutex> g(g_lock);
    auto it = g_keys.find(path);
    if (it == g_keys.end() || it->second.proven || it->second.key != key) return;
    it->second.proven = true;
    PlistFile::WriteFileAtomic(path, key + KeyCheck(key));
}

// The first sealed text tried under an older key file does not open: the file holds other
// bytes than the key the texts were sealed with.
void Disown(const QByteArray& key) {
    const QString path = KeyPath();
    std::lock_guard<std::mutex> g(g_lock);
    auto it = g_keys.find(path);
    if (it == g_keys.end() || it->second.proven || it->second.key != key) return;
    SetAsideLocked(path);
}

QByteArray Derive(const QByteArray& master, const char* info) {
    QByteArray out(kKeyBytes, 0);
    size_t len = (size_t)out.size();
    EVP_PKEY_CTX* c = EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr);
    const bool ok = c && EVP_PKEY_derive_init(c) == 1 && EVP_PKEY_CTX_set_hkdf_md(c, EVP_sha256()) == 1 &&
                    EVP_PKEY_CTX_set1_hkdf_key(c, reinterpret_cast<const unsigned char*>(master.constData()),
                                               (int)master.size()) == 1 &&
                    EVP_PKEY_CTX_add1_hkdf_info(c, reinterpret_cast<const unsigned char*>(info), (int)strlen(info)) == 1 &&
                    EVP_PKEY_derive(c, reinterpret_cast<unsigned char*>(out.data()), &len) == 1;
    EVP_PKEY_CTX_free(c);
    return ok && len == (size_t)kKeyBytes ? out : QByteArray();
}

QByteArray Ctr(const QByteArray& key, const QByteArray& nonce, const QByteArray& in) {
    QByteArray out(in.size(), 0);
    EVP_CIPHER_CTX* c = EVP_CIPHER_CTX_new();
    int n = 0, fin = 0;
    const bool ok = c &&
                    EVP_EncryptInit_ex(c, EVP_aes_256_ctr(), nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
                                       reinterpret_cast<const unsigned char*>(nonce.constData())) == 1 &&
                    EVP_EncryptUpdate(c, reinterpret_cast<unsigned char*>(out.data()), &n,
                                      reinterpret_cast<const unsigned char*>(in.constData()), (int)in.size()) == 1 &&
                    EVP_EncryptFinal_ex(c, reinterpret_cast<unsigned char*>(out.data()) + n, &fin) == 1;
    EVP_CIPHER_CTX_free(c);
    return ok ? out : QByteArray();
}

QByteArray Tag(const QByteArray& key, const QByteArray& data) {
    return QMessageAuthenticationCode::hash(data, key, QCryptographicHash::Sha256);
}

// The older form, read only: a SHA-256 counter stream and a 16-byte MAC under the one key.
QString OpenV1(const QString& stored, const QByteArray& key, bool* ok) {
    *ok = false;
    QByteArray all = QByteArray::fromBase64(stored.mid(kPrefix1.size()).toLatin1());
    if (all.size() < 32) return QString();
    QByteArray body = all.left(all.size() - 16);
    const QByteArray mac = QMessageAuthenticationCode::hash(body, key, QCryptographicHash::Sha256).left(16);
    if (CRYPTO_memcmp(mac.constData(), all.right(16).constData(), 16) != 0) return QString();
    QByteArray nonce = body.left(16), c = body.mid(16);
    QByteArray ks;
    for (quint32 counter = 0; ks.size() < c.size(); ++counter) {
        QCryptographicHash h(QCryptographicHash::Sha256);
        h.addData(key);
        h.addData(nonce);
        h.addData(QByteArray(reinterpret_cast<const char*>(&counter), 4));
        ks += h.result();
    }
    for (qsizetype i = 0; i < c.size(); ++i) c[i] = (char)(c[i] ^ ks[i]);
    *ok = true;
    return QString::fromUtf8(c);
}
} // namespace

bool isSealed(const QString& stored) { return stored.startsWith(kPrefix2) || stored.startsWith(kPrefix1); }

QString seal(const QString& plain) {
    const KeyEntry k = MasterKey();
    const QByteArray master = k.key;
    if (!master.isEmpty() && !k.proven) Prove(master);
    const QByteArray enc = Derive(master, "tesk-shell seal v2 encryption");
    const QByteArray mac = Derive(master, "tesk-shell seal v2 authentication");
    const QByteArray nonce = RandomBytes(kNonceBytes);
    if (master.isEmpty() || enc.isEmpty() || mac.isEmpty() || nonce.isEmpty()) return QString();
    const QByteArray c = Ctr(enc, nonce, plain.toUtf8());
    if (c.size() != plain.toUtf8().size()) return QString();
    const QByteArray body = nonce + c;
    return kPrefix2 + QString::fromLatin1((body + Tag(mac, kPrefix2.toLatin1() + body)).toBase64());
}

namespace {
// The sealed text under the key; *ok false (and a null text) when it does not open.
QString OpenWith(const QString& stored, const QByteArray& master, bool* ok) {
    *ok = false;
    if (stored.startsWith(kPrefix1)) return OpenV1(stored, master, ok);
    const QByteArray all = QByteArray::fromBase64(stored.mid(kPrefix2.size()).toLatin1());
    if (all.size() < kNonceBytes + kTagBytes) return QString();
    const QByteArray body = all.left(all.size() - kTagBytes);
    const QByteArray tag = Tag(Derive(master, "tesk-shell seal v2 authentication"), kPrefix2.toLatin1() + body);
    if (tag.size() != kTagBytes || CRYPTO_memcmp(tag.constData(), all.constData() + body.size(), kTagBytes) != 0)
        return QString();
    const QByteArray p = Ctr(Derive(master, "tesk-shell seal v2 encryption"), body.left(kNonceBytes), body.mid(kNonceBytes));
    if (p.size() != body.size() - kNonceBytes) return QString();
    *ok = true;
    return QString::fromUtf8(p);
}
} // namespace

QString open(const QString& stored) {
    if (!isSealed(stored)) return stored;
    const KeyEntry k = MasterKey();
    if (k.key.isEmpty()) return QString();
    bool ok = false;
    const QString plain = OpenWith(stored, k.key, &ok);
    if (!k.proven) {
        if (!ok) Disown(k.key);
        else Prove(k.key);
    } else if (!ok) {
        // A sealed text that does not open under a sound key (another key's text, or the text
        // damaged): the password is asked for again, and the user is told it was lost.
        StoreNotice::note(StoreNotice::kPasswords);
    }
    return plain;
}

KeyState keyState() {
    std::lock_guard<std::mutex> g(g_lock);
    return g_state;
}

void resetForTests() {
    std::lock_guard<std::mutex> g(g_lock);
    g_keys.clear();
    g_state = KeyState::Ok;
}

} // namespace SecretBox
