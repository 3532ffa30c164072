/*
 * Keeps secrets in the desktop's Secret Service through libsecret, with a cache in memory. The
 * connect step loads the items of the schema on a probe thread and gives up after a timeout; on
 * success they become the cache. Afterwards open resolves references from the cache, while keep
 * and forget change it at once and queue the same change for a background drain. Cache, queue and
 * counters share one mutex in State, and settle waits for the queue to empty and tells whether a
 * write failed.
 */
#include "shell/SecretServiceStore.h"
// GLib's headers use a member named "signals", which Qt defines as a word of its own.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")
#include <QByteArray>
#include <QFileInfo>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include "shell/BackgroundWork.h"
#include "shell/SecretBox.h"
#include "shell/AppLog.h"

namespace {

const SecretSchema* Schema() {
    static const SecretSchema s = {SecretServiceStore::kSchemaName,
                                   SECRET_SCHEMA_NONE,
                                   {{"kind", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                    {"id", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                    {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                   0,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr};
    return &s;
}

using Key = std::pair<QString, QString>;  // kind, id

// Wipes the bytes of a text that held a secret before its memory is given back.
void Wipe(QByteArray& b) {
    b.fill('\0');
    b.clear();
}

// Asking for the session bus without an address would start a bus of its own (autolaunch);
// with neither an address nor the per-user socket there is no bus to ask.
bool SessionBusExpected() {
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

// Shared by connect and the probe thread through a shared_ptr, so after a timeout the thread still
// has valid memory to write its result to.
struct Probe {
    std::mutex mu;
    std::condition_variable cv;
    bool done = false;
    bool ok = false;
    std::map<Key, QString> items;
    GCancellable* cancel = g_cancellable_new();
    ~Probe() { g_object_unref(cancel); }
};

// On its own thread: the service, then every item of our schema with its secret.
void RunProbe(const std::shared_ptr<Probe>& p) {
    GError* err = nullptr;
    // Results gather in locals without the lock, since the bus calls may block for longer than the
    // waiter is willing to wait.
    bool ok = false;
    std::map<Key, QString> items;
    SecretService* svc = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, p->cancel, &err);
    if (svc) {
        // An empty attribute table matches every item of the schema.
        GHashTable* none = g_hash_table_new(g_str_hash, g_str_equal);
        GList* found = secret_service_search_sync(
            svc, Schema(), none,
            SecretSearchFlags(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS), p->cancel, &err);
        g_hash_table_unref(none);
        // An error from the search makes the whole probe fail, even if some items were found.
        ok = err == nullptr;
        for (GList* l = found; l; l = l->next) {
            SecretItem* item = SECRET_ITEM(l->data);
            GHashTable* attrs = secret_item_get_attributes(item);
            SecretValue* value = secret_item_get_secret(item);
            const char* kind = attrs ? static_cast<const char*>(g_hash_table_lookup(attrs, "kind")) : nullptr;
            const char* id = attrs ? static_cast<const char*>(g_hash_table_lookup(attrs, "id")) : nullptr;
            const char* text = value ? secret_value_get_text(value) : nullptr;
            // A locked item (its unlock refused) has no secret: it is asked for again.
            if (kind && id && text) items[{QString::fromUtf8(kind), QString::fromUtf8(id)}] = QString::fromUtf8(text);
            // Both getters handed over a reference, so both are released here.
            if (value) secret_value_unref(value);
            if (attrs) g_hash_table_unref(attrs);
        }
        g_list_free_full(found, g_object_unref);
        g_object_unref(svc);
    }
    if (err) g_error_free(err);
    std::lock_guard<std::mutex> g(p->mu);
    p->done = true;
    p->ok = ok;
    p->items = std::move(items);
    p->cv.notify_all();
}

} // namespace

// Held by shared_ptr because a queued drain can outlive the store object.
struct SecretServiceStore::State {
    std::mutex mu;
    std::condition_variable idle;
    std::map<Key, QString> cache;
    struct Op {
        Key key;
        bool erase = false;
        QByteArray value;
    };
    std::deque<Op> ops;
    // True from the moment Queue schedules a drain until that drain finds the queue empty.
    bool draining = false;
    int failures = 0;  // since the last settle
};

namespace {

// Writes the queued changes in the order they were made; one drain at a time.
void Drain(const std::shared_ptr<SecretServiceStore::State>& s) {
    std::unique_lock<std::mutex> lock(s->mu);
    while (!s->ops.empty()) {
        SecretServiceStore::State::Op op = std::move(s->ops.front());
        s->ops.pop_front();
        // The lock is dropped during the service call, so keep, open and forget do not wait on a
        // slow bus.
        lock.unlock();
        // The table is made without copy or free functions and stores bare pointers, so these two
        // arrays must live until it is released.
        const QByteArray kind = op.key.first.toUtf8(), id = op.key.second.toUtf8();
        GHashTable* attrs = g_hash_table_new(g_str_hash, g_str_equal);
        g_hash_table_insert(attrs, (gpointer) "kind", (gpointer)kind.constData());
        g_hash_table_insert(attrs, (gpointer) "id", (gpointer)id.constData());
        GError* err = nullptr;
        if (op.erase) {
            // Finding nothing to remove sets no error, so forgetting an absent item does not count
            // as a failure.
            secret_password_clearv_sync(Schema(), attrs, nullptr, &err);
        } else {
            // Kind "wifi" and id "Home" give the label "tesk wifi Home".
            const QByteArray label = "tesk " + kind + " " + id;
            secret_password_storev_sync(Schema(), attrs, SECRET_COLLECTION_DEFAULT, label.constData(), op.value.constData(),
                                        nullptr, &err);
            Wipe(op.value);
        }
        g_hash_table_unref(attrs);
        const bool failed = err != nullptr;
        if (err) {
            // The message names the kind only; never the secret.
            qCWarning(lcApp, "secret store: the Secret Service did not %s a %s secret: %s", op.erase ? "remove" : "keep",
                     kind.constData(), err->message);
            g_error_free(err);
        }
        lock.lock();
        // A failed change is not queued again; this count is how settle learns of it.
        if (failed) ++s->failures;
    }
    // Cleared under the same lock that saw the queue empty, so a new change is either picked up by
    // this drain or starts another; none is left waiting.
    s->draining = false;
    s->idle.notify_all();
}

void Queue(const std::shared_ptr<SecretServiceStore::State>& s, SecretServiceStore::State::Op op) {
    std::lock_guard<std::mutex> g(s->mu);
    s->ops.push_back(std::move(op));
    if (s->draining) return;
    s->draining = true;
    BackgroundWork::Run(nullptr, [s] { Drain(s); });
}

} // namespace

// Returns null when no bus is expected, the probe fails or the time runs out; otherwise a store
// with a filled cache.
std::unique_ptr<SecretServiceStore> SecretServiceStore::connect(int timeoutMs) {
    if (!SessionBusExpected()) return nullptr;
    auto p = std::make_shared<Probe>();
    // Detached: a hung bus keeps only this thread, which the cancel below lets go.
    std::thread([p] { RunProbe(p); }).detach();
    std::unique_lock<std::mutex> lock(p->mu);
    // The predicate covers a probe that finished before the wait began as well as spurious
    // wakeups.
    if (!p->cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return p->done; })) {
        g_cancellable_cancel(p->cancel);
        qCWarning(lcApp, "secret store: no answer from the Secret Service in %d ms, passwords stay in the sealed file",
                 timeoutMs);
        return nullptr;
    }
    if (!p->ok) return nullptr;
    auto s = std::make_shared<State>();
    s->cache = std::move(p->items);
    return std::unique_ptr<SecretServiceStore>(new SecretServiceStore(std::move(s)));
}

SecretServiceStore::SecretServiceStore(std::shared_ptr<State> s) : s_(std::move(s)) {}

// Does not wait for queued writes; the drain holds State and carries on. Call settle first when
// the outcome matters.
SecretServiceStore::~SecretServiceStore() = default;

QString SecretServiceStore::keep(const QString& kind, const QString& id, const QString& plain) {
    State::Op op;
    op.key = {kind, id};
    op.value = plain.toUtf8();
    {
        std::lock_guard<std::mutex> g(s_->mu);
        // The cache changes before the write is queued, so open returns the new secret even while
        // the service still has the old one.
        s_->cache[op.key] = plain;
    }
    // The block above has released the mutex, which Queue locks again; holding it here would
    // deadlock.
    Queue(s_, std::move(op));
    // The same reference text stands for every secret; kind and id tell them apart, so the caller
    // must keep both.
    return Secrets::kServiceReference;
}

QString SecretServiceStore::open(const QString& kind, const QString& id, const QString& stored) {
    // Text other than the reference was not kept by this store and goes to SecretBox, so files
    // holding both forms stay readable.
    if (stored != Secrets::kServiceReference) return SecretBox::open(stored);
    std::lock_guard<std::mutex> g(s_->mu);
    auto it = s_->cache.find({kind, id});
    return it == s_->cache.end() ? QString() : it->second;
}

void SecretServiceStore::forget(const QString& kind, const QString& id) {
    State::Op op;
    op.key = {kind, id};
    op.erase = true;
    {
        std::lock_guard<std::mutex> g(s_->mu);
        s_->cache.erase(op.key);
    }
    Queue(s_, std::move(op));
}

bool SecretServiceStore::settle(int timeoutMs) {
    std::unique_lock<std::mutex> lock(s_->mu);
    const bool done = s_->idle.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                        [&] { return !s_->draining && s_->ops.empty(); });
    const bool ok = done && s_->failures == 0;
    // Failures are reported once: if one of three writes failed, this call returns false and the
    // next starts from zero. After a timeout the count is kept for a later call.
    if (done) s_->failures = 0;
    return ok;
}
