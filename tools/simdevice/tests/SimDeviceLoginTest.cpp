// Login (hash and RSA), keep-alive, configuration store, framing errors and the
// behaviour switches of the simulated device, driven over loopback by a raw client.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

#include <ctime>
#include <functional>
#include <thread>

#include "RawClient.h"
#include "simdevice/SimDevice.h"

using rawclient::Client;
using rawclient::Json;
using rawclient::LoginBody;
using rawclient::Packet;
using rawclient::SessionText;

namespace {

constexpr char kPass[] = "secret";
constexpr char kPassHash[] = "awAU3E4X";  // hash of "secret", worked out by hand from its MD5

// Gives each test a running device of its own. SetUp starts one with the password "secret"; a test
// that needs other options calls Start again, which replaces dev_ and destroys the earlier device.
// Behaviour, counters and stored configuration are reached through that object, so switches are
// set after Start, not before. Login and Command are the two round trips the tests share.
class SimDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    simdevice::Options o;
    o.password = kPass;
    o.rsaBits = 1024;
    Start(o);
  }
  void Start(const simdevice::Options& o) {
    dev_ = std::make_unique<simdevice::SimDevice>(o);
    ASSERT_EQ(0, dev_->Start());
    ASSERT_NE(0, dev_->Port());
  }
  // Logs in on c; returns the session id (0 on failure).
  uint32_t Login(Client& c, const std::string& user = "admin", const std::string& hash = kPassHash) {
    if (!c.Connect(dev_->Port())) return 0;
    c.Send(1000, 0, 16, LoginBody(user, hash));
    auto r = c.RecvId(1001);
    // Of the ways to return 0, only a wait without an answer is recorded as a failure. A refused
    // connection or login is left to the caller, so a test can expect it, as CredentialsCanChange
    // does.
    if (!r) ADD_FAILURE() << "no login answer " << xs::Within(std::chrono::seconds(3)) << "; " << c.Saw();
    if (!r || r->Ret() != 100) return 0;
    return rawclient::ParseSession(r->Member("SessionID"));
  }
  std::optional<Packet> Command(Client& c, uint32_t s, uint16_t id, const std::string& json, uint32_t seq = 24) {
    std::string body = json;
    // Replaces the closing brace: with session 26, {"Name":"SystemInfo"} becomes
    // {"Name":"SystemInfo","SessionID":"0x000000001a"}. The comma needs a member before it, so an
    // empty object must not be passed. Text that does not end in a brace is sent as it is.
    if (!body.empty() && body.back() == '}') {
      body.pop_back();
      body += ",\"SessionID\":\"" + SessionText(s) + "\"}";
    }
    c.Send(id, s, seq, Json(body));
    // An answer's id is the request's plus one, such as 1043 for 1042. The match is on the id
    // alone, so an answer with a spoiled body still reaches the caller, and the sequence number
    // goes unchecked.
    auto r = c.RecvId(uint16_t(id + 1));
    if (!r) ADD_FAILURE() << "no answer " << id + 1 << " " << xs::Within(std::chrono::seconds(3)) << "; " << c.Saw();
    return r;
  }
  std::unique_ptr<simdevice::SimDevice> dev_;
};

TEST(SimDeviceHash, MatchesHandWorkedValues) {
  EXPECT_EQ("tlJwpbo6", simdevice::LoginPasswordHash(""));
  EXPECT_EQ("6QNMIQGe", simdevice::LoginPasswordHash("admin"));
  EXPECT_EQ(kPassHash, simdevice::LoginPasswordHash(kPass));
}

TEST_F(SimDeviceTest, LoginOutcomes) {
  // Each row is one login on a link of its own. refuseRet and requireRsa are device switches; the
  // loop writes both in every row, since the rows share one device and would otherwise inherit the
  // setting of the row before.
  struct Case {
    const char* what;
    std::string user, hash;
    int refuseRet;
    bool requireRsa;
    int wantRet;
  } cases[] = {
      {"right hash", "admin", kPassHash, 0, false, 100},
      {"wrong hash", "admin", "tlJwpbo6", 0, false, 203},
      {"unknown user", "guest", kPassHash, 0, false, 205},
      {"refused by setting", "admin", kPassHash, 106, false, 106},
      {"plain login where RSA is required", "admin", kPassHash, 0, true, 124},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    dev_->UpdateBehaviour([&](simdevice::Behaviour& b) {
      b.loginRefuseRet = k.refuseRet;
      b.requireRsa = k.requireRsa;
    });
    Client c;
    ASSERT_TRUE(c.Connect(dev_->Port()));
    ASSERT_TRUE(c.Send(1000, 0, 16, LoginBody(k.user, k.hash)));
    auto r = c.Recv();
    ASSERT_TRUE(r);
    EXPECT_EQ(0xFF, r->head);
    EXPECT_EQ(1001, r->id);
    EXPECT_EQ(16u, r->seq);
    EXPECT_EQ('\0', r->body.back()) << "JSON bodies end in a NUL counted in the length";
    EXPECT_EQ(k.wantRet, r->Ret());
    const uint32_t s = rawclient::ParseSession(r->Member("SessionID"));
    // A successful login carries the new session id twice, in the header and as text in the body;
    // later requests are sent with it.
    if (k.wantRet == 100) {
      EXPECT_NE(0u, s);
      EXPECT_EQ(s, r->session);
      EXPECT_EQ("1", r->Member("ChannelNum"));
      // The blank at the end is part of the key; cJSON compares whole names, so it must stay.
      EXPECT_EQ("IPC", r->Member("DeviceType "));
    }
  }
  auto n = dev_->GetCounters();
  EXPECT_EQ(1, n.logins);
  EXPECT_EQ(4, n.loginsRefused);
}

TEST_F(SimDeviceTest, CredentialsCanChange) {
  dev_->SetCredentials("op", "pw");
  Client a, b;
  EXPECT_EQ(0u, Login(a));
  EXPECT_NE(0u, Login(b, "op", simdevice::LoginPasswordHash("pw")));
}

// Encrypts text with the public key the device sent ("N,E" hex) and gives the
// ciphertext as upper-case hex, the way a client sends RSA login fields.
std::string RsaHex(const std::string& publicKey, const std::string& text) {
  auto comma = publicKey.find(',');
  BIGNUM* n = nullptr;
  BIGNUM* e = nullptr;
  // BN_hex2bn allocates the number because the pointer is null. n and e must live until
  // OSSL_PARAM_BLD_to_param below, as the builder keeps only pointers to them until then.
  BN_hex2bn(&n, publicKey.substr(0, comma).c_str());
  BN_hex2bn(&e, publicKey.substr(comma + 1).c_str());
  OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
  OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_N, n);
  OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_E, e);
  OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(bld);
  EVP_PKEY_CTX* fctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
  EVP_PKEY* key = nullptr;
  EVP_PKEY_fromdata_init(fctx);
  EVP_PKEY_fromdata(fctx, &key, EVP_PKEY_PUBLIC_KEY, params);
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
  EVP_PKEY_encrypt_init(ctx);
  EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING);
  size_t len = 0;
  // With a null output this call only reports the largest size the ciphertext can have. The second
  // call encrypts and sets len to the bytes it wrote. PKCS #1 v1.5 padding is random, so the same
  // text gives different hex each time.
  EVP_PKEY_encrypt(ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  std::string out(len, '\0');
  EVP_PKEY_encrypt(ctx, reinterpret_cast<unsigned char*>(out.data()), &len,
                   reinterpret_cast<const unsigned char*>(text.data()), text.size());
  out.resize(len);
  // Through a BIGNUM the bytes become upper-case hex, but leading zero bytes are lost: a 2048-bit
  // key's 256 bytes usually give 512 digits, and 510 when just the first byte is zero.
  BIGNUM* c = BN_bin2bn(reinterpret_cast<const unsigned char*>(out.data()), int(out.size()), nullptr);
  char* hex = BN_bn2hex(c);
  std::string result = hex;
  OPENSSL_free(hex);
  BN_free(c);
  EVP_PKEY_CTX_free(ctx);
  EVP_PKEY_free(key);
  EVP_PKEY_CTX_free(fctx);
  OSSL_PARAM_free(params);
  OSSL_PARAM_BLD_free(bld);
  BN_free(n);
  BN_free(e);
  return result;
}

TEST_F(SimDeviceTest, RsaLoginAfterEncodingRefusal) {
  simdevice::Options o;
  o.password = kPass;  // default key size
  Start(o);
  dev_->UpdateBehaviour([](simdevice::Behaviour& b) { b.requireRsa = true; });
  Client plain;
  ASSERT_TRUE(plain.Connect(dev_->Port()));
  plain.Send(1000, 0, 16, LoginBody("admin", kPassHash));
  auto r = plain.Recv();
  ASSERT_TRUE(r);
  EXPECT_EQ(124, r->Ret());

  Client c;
  ASSERT_TRUE(c.Connect(dev_->Port()));
  c.Send(1010, 0, 24, "");
  auto info = c.Recv();
  ASSERT_TRUE(info);
  EXPECT_EQ(1011, info->id);
  EXPECT_EQ(24u, info->seq);
  EXPECT_EQ(100, info->Ret());
  EXPECT_EQ("RSA_V1.5", info->Member("EncryptAlgo"));
  EXPECT_EQ("2048", info->Member("Bits"));
  const std::string key = info->Member("PublicKey");
  EXPECT_EQ(dev_->PublicKeyText(), key);
  ASSERT_NE(std::string::npos, key.find(','));

  // What is encrypted is the user name and the password hash, not the password itself. The body
  // still says EncryptType MD5, as LoginBody writes it, yet the login goes through and is counted
  // as an RSA one.
  c.Send(1000, 0, 32, LoginBody(RsaHex(key, "admin"), RsaHex(key, kPassHash)));
  r = c.RecvId(1001);
  ASSERT_TRUE(r);
  EXPECT_EQ(100, r->Ret());
  EXPECT_EQ(1, dev_->GetCounters().rsaLogins);

  // RSA with the wrong password is refused like a plain one.
  Client bad;
  ASSERT_TRUE(bad.Connect(dev_->Port()));
  // The key is used on a new link without asking for it again; it belongs to the device, not to
  // the link.
  bad.Send(1000, 0, 40, LoginBody(RsaHex(key, "admin"), RsaHex(key, "tlJwpbo6")));
  r = bad.RecvId(1001);
  ASSERT_TRUE(r);
  EXPECT_EQ(203, r->Ret());

  // A device that refuses every encoding answers 124 to the RSA login as well.
  dev_->UpdateBehaviour([](simdevice::Behaviour& b) { b.refuseEncoding = true; });
  Client again;
  ASSERT_TRUE(again.Connect(dev_->Port()));
  again.Send(1000, 0, 48, LoginBody(RsaHex(key, "admin"), RsaHex(key, kPassHash)));
  r = again.RecvId(1001);
  ASSERT_TRUE(r);
  EXPECT_EQ(124, r->Ret());
}

TEST_F(SimDeviceTest, EncryptionInfoVariants) {
  dev_->UpdateBehaviour([](simdevice::Behaviour& b) { b.badPublicKey = true; });
  Client c;
  ASSERT_TRUE(c.Connect(dev_->Port()));
  c.Send(1010, 0, 16, "");
  auto r = c.Recv();
  ASSERT_TRUE(r);
  EXPECT_EQ(std::string::npos, r->Member("PublicKey").find(','));
  dev_->UpdateBehaviour([](simdevice::Behaviour& b) { b.encryptInfoRet = 106; });
  c.Send(1010, 0, 24, "");
  r = c.Recv();
  ASSERT_TRUE(r);
  EXPECT_EQ(106, r->Ret());
  EXPECT_EQ("", r->Member("PublicKey"));
  EXPECT_EQ(2, dev_->GetCounters().encryptInfoRequests);
}

TEST_F(SimDeviceTest, KeepAlive) {
  Client c;
  const uint32_t s = Login(c);
  ASSERT_NE(0u, s);
  auto body = Json("{\n\t\"Name\":\t\"KeepAlive\",\n\t\"SessionID\":\t\"" + SessionText(s) + "\"\n}");
  c.Send(1006, s, 0, body);
  auto r = c.Recv();
  ASSERT_TRUE(r);
  EXPECT_EQ(1007, r->id);
  EXPECT_EQ(100, r->Ret());
  EXPECT_EQ(s, r->session);

  // Only the header's session changes; the body still names s. A wrong id in the header is thus
  // enough for the 104.
  c.Send(1006, s + 1, 0, body);  // a session the device never gave
  r = c.Recv();
  ASSERT_TRUE(r);
  EXPECT_EQ(104, r->Ret());

  dev_->UpdateBehaviour([](simdevice::Behaviour& b) { b.answerKeepAlive = false; });
  c.Send(1006, s, 0, body);
  // A short wait for something that must not come, then closed() to tell silence from a dropped
  // link, since Recv gives none for both.
  EXPECT_FALSE(c.Recv(300));
  EXPECT_FALSE(c.closed());
  // Counts all three requests: the answered, the refused and the unanswered.
  EXPECT_EQ(3, dev_->GetCounters().keepAlives);
  ASSERT_EQ(3u, dev_->Received(1006).size());
  EXPECT_NE(std::string::npos, dev_->Received(1006)[0].body.find("KeepAlive"));
}

TEST_F(SimDeviceTest, ConfigurationStore) {
  Client c;
  const uint32_t s = Login(c);
  ASSERT_NE(0u, s);

  auto r = Command(c, s, 1020, "{\"Name\":\"SystemInfo\"}");
  ASSERT_TRUE(r);
  EXPECT_EQ(1021, r->id);
  EXPECT_EQ(100, r->Ret());
  EXPECT_NE(std::string::npos, r->Member("SystemInfo").find("\"SerialNo\":\"0123456789abcdef\""));
  EXPECT_NE(std::string::npos, r->Text().find("\"Ret\":\t100")) << "formatted, as the session looks for it";

  r = Command(c, s, 1360, "{\"Name\":\"SystemFunction\"}");
  ASSERT_TRUE(r);
  EXPECT_NE(std::string::npos, r->Member("SystemFunction").find("SupportRPSVideo"));

  r = Command(c, s, 1042, "{\"Name\":\"SystemInfo.[3]\"}");  // device-wide record asked per channel
  ASSERT_TRUE(r);
  EXPECT_EQ(100, r->Ret());

  // A write names the record in "Name" and carries the value in a member of that same name. The
  // device keeps the value, and both GetConfig and a read over the link must give it back
  // unchanged.
  r = Command(c, s, 1040,
              "{\"Name\":\"Camera.Param.[0]\",\"Camera.Param.[0]\":{\"BLCMode\":\"0x00000001\"}}");
  ASSERT_TRUE(r);
  EXPECT_EQ(1041, r->id);
  EXPECT_EQ(100, r->Ret());
  EXPECT_EQ("{\"BLCMode\":\"0x00000001\"}", dev_->GetConfig("Camera.Param.[0]"));
  r = Command(c, s, 1042, "{\"Name\":\"Camera.Param.[0]\"}");
  ASSERT_TRUE(r);
  EXPECT_EQ("{\"BLCMode\":\"0x00000001\"}", r->Member("Camera.Param.[0]"));

  dev_->SetConfig("Custom.Thing", "{\"A\":1}");
  r = Command(c, s, 1042, "{\"Name\":\"Custom.Thing\"}");
  ASSERT_TRUE(r);
  EXPECT_EQ("{\"A\":1}", r->Member("Custom.Thing"));

  struct Bad {
    uint16_t id;
    const char* body;
  } bad[] = {
      {1042, "{\"Name\":\"No.Such\"}"},
      {1040, "{\"Name\":\"General.General\"}"},  // no member of that name
  };
  // Both get 607: a read of a name the store does not hold, and a write without its value.
  for (const auto& b : bad) {
    r = Command(c, s, b.id, b.body);
    ASSERT_TRUE(r);
    EXPECT_EQ(607, r->Ret()) << b.body;
  }

  // Password change: the old hash must match.
  const std::string newHash = simdevice::LoginPasswordHash("new");
  // The refused change comes first and must leave the old hash in force, or the second request,
  // which gives that old hash, would fail.
  r = Command(c, s, 1488,
              "{\"EncryptType\":\"MD5\",\"NewPassWord\":\"" + newHash +
                  "\",\"PassWord\":\"tlJwpbo6\",\"UserName\":\"admin\"}");
  ASSERT_TRUE(r);
  EXPECT_EQ(203, r->Ret());
  r = Command(c, s, 1488,
              "{\"EncryptType\":\"MD5\",\"NewPassWord\":\"" + newHash + "\",\"PassWord\":\"" +
                  kPassHash + "\",\"UserName\":\"admin\"}");
  ASSERT_TRUE(r);
  EXPECT_EQ(100, r->Ret());
  Client d;
  EXPECT_NE(0u, Login(d, "admin", newHash));

  auto n = dev_->GetCounters();
  // Six reads: 1020, 1360 and four by 1042, the one for "No.Such" included. One write:
  // Camera.Param.[0]. SetConfig and the 1040 answered with 607 are not counted.
  EXPECT_EQ(6, n.configGets);
  EXPECT_EQ(1, n.configSets);
}

TEST_F(SimDeviceTest, CommandsNeedTheSessionOfTheLink) {
  Client c;
  ASSERT_TRUE(c.Connect(dev_->Port()));
  c.Send(1000, 0, 16, LoginBody("admin", "wrong"));
  ASSERT_TRUE(c.RecvId(1001));
  auto r = Command(c, 0x100, 1042, "{\"Name\":\"General.General\"}");
  ASSERT_TRUE(r);
  EXPECT_EQ(104, r->Ret());
  Client ok;
  const uint32_t s = Login(ok);
  r = Command(ok, s + 7, 1042, "{\"Name\":\"General.General\"}");
  ASSERT_TRUE(r);
  EXPECT_EQ(104, r->Ret());
}

TEST_F(SimDeviceTest, FramingErrorsCloseTheLink) {
  // The first row is a whole header whose head byte is not 0xFF. The second takes the first 16
  // header bytes from Frame and appends its own length, 01 00 10 00, low byte first: 0x00100001,
  // or 1048577, one more than 1 MiB. No body follows, so the device has to decide by the header.
  // The explicit 4 keeps the zero bytes in the string.
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"bad head byte", std::string(20, '\x01')},
      {"body above the limit", rawclient::Frame(1042, 0, 16, "").substr(0, 16) + std::string("\x01\x00\x10\x00", 4)},
  };
  int n = 0;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Client c;
    ASSERT_TRUE(c.Connect(dev_->Port()));
    c.SendRaw(k.bytes);
    EXPECT_FALSE(c.Recv());
    EXPECT_TRUE(c.closed());
    // The counter belongs to the device and grows over the rows, so row n expects n. WaitFor
    // avoids relying on the counter being raised before the client sees the close.
    ++n;
    EXPECT_TRUE(dev_->WaitFor([&](const simdevice::Counters& k2) { return k2.protocolErrors == n; }));
  }
}

TEST_F(SimDeviceTest, SplitAndJoinedPacketsAreRead) {
  Client c;
  ASSERT_TRUE(c.Connect(dev_->Port()));
  const std::string login = rawclient::Frame(1000, 0, 16, LoginBody("admin", kPassHash));
  // Three pieces: 7 bytes end inside the header; the next 30 finish it (13 bytes) and bring 17 of
  // the body; the rest follows. The pauses give each piece time to arrive by itself, since TCP may
  // join writes that follow closely.
  c.SendRaw(login.substr(0, 7));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  c.SendRaw(login.substr(7, 30));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  c.SendRaw(login.substr(37));
  auto r = c.Recv();
  ASSERT_TRUE(r);
  const uint32_t s = rawclient::ParseSession(r->Member("SessionID"));
  const std::string ka = rawclient::Frame(1006, s, 0, Json("{\"Name\":\"KeepAlive\"}"));
  // Two whole packets in one write; the device must go on with what is left after the first, or
  // the second RecvId times out.
  c.SendRaw(ka + ka);
  EXPECT_TRUE(c.RecvId(1007));
  EXPECT_TRUE(c.RecvId(1007));
}

TEST_F(SimDeviceTest, BehaviourSwitches) {
  // Reply delay.
  dev_->UpdateBehaviour([](simdevice::Behaviour& b) { b.replyDelayMs = 300; });
  Client c;
  ASSERT_TRUE(c.Connect(dev_->Port()));
  // Taken before the send, so the measured time includes the whole delay and cannot fall short of
  // 300 ms when the device keeps it.
  const auto t0 = std::chrono::steady_clock::now();
  c.Send(1000, 0, 16, LoginBody("admin", kPassHash));
  EXPECT_FALSE(c.Recv(100));
  ASSERT_TRUE(c.Recv());
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(300));

  // Silence: packets are read, nothing is answered.
  dev_->UpdateBehaviour([](simdevice::Behaviour& b) {
    b.replyDelayMs = 0;
    b.silent = true;
  });
  Client q;
  ASSERT_TRUE(q.Connect(dev_->Port()));
  q.Send(1000, 0, 16, LoginBody("admin", kPassHash));
  EXPECT_FALSE(q.Recv(300));
  EXPECT_FALSE(q.closed());

  // Dropping links closes what is open.
  dev_->DropLinks();
  EXPECT_FALSE(c.Recv());
  EXPECT_TRUE(c.closed());
  EXPECT_TRUE(dev_->WaitFor([](const simdevice::Counters& k) { return k.openConnections == 0; }));

  // A sleeping device closes every new connection at once.
  dev_->UpdateBehaviour([](simdevice::Behaviour& b) {
    b.silent = false;
    b.sleeping = true;
  });
  Client z;
  // Connect can succeed although the device sleeps: the system completes the TCP handshake for a
  // listening socket before the program accepts it. The close shows up at the read.
  ASSERT_TRUE(z.Connect(dev_->Port()));
  z.Send(1000, 0, 16, LoginBody("admin", kPassHash));
  EXPECT_FALSE(z.Recv());
  EXPECT_TRUE(z.closed());
  dev_->UpdateBehaviour([](simdevice::Behaviour& b) { b.sleeping = false; });
  Client w;
  EXPECT_NE(0u, Login(w));
}

TEST_F(SimDeviceTest, DelayOneRequestAndDropOnAnother) {
  dev_->UpdateBehaviour([](simdevice::Behaviour& b) {
    // With delayOnlyMsgId set, the 400 ms hold for that request id only; 1560 gets a closed link
    // instead of an answer. Both stay set to the end of the test, as the later update touches
    // another field.
    b.replyDelayMs = 400;
    b.delayOnlyMsgId = 1042;
    b.dropOnMsgId = 1560;
  });
  Client c;
  const uint32_t s = Login(c);  // not delayed
  ASSERT_NE(0u, s);
  // Sent back to back without waiting, so that the second request arrives while the first answer
  // is held back.
  c.Send(1042, s, 24, Json("{\"Name\":\"General.General\"}"));
  c.Send(1006, s, 0, Json("{\"Name\":\"KeepAlive\"}"));
  auto first = c.Recv();
  ASSERT_TRUE(first);
  EXPECT_EQ(1007, first->id) << "the keep-alive overtakes the delayed reply";
  auto second = c.Recv();
  ASSERT_TRUE(second);
  EXPECT_EQ(1043, second->id);
  EXPECT_EQ(24u, second->seq);
  dev_->UpdateBehaviour([](simdevice::Behaviour& b) { b.replySeqOffset = 3; });
  c.Send(1020, s, 16, Json("{\"Name\":\"SystemInfo\"}"));
  auto shifted = c.RecvId(1021);
  ASSERT_TRUE(shifted);
  EXPECT_EQ(19u, shifted->seq);
  c.Send(1560, s, 32, Json("{\"Name\":\"OPSNAP\"}"));
  EXPECT_FALSE(c.Recv());
  EXPECT_TRUE(c.closed());
}

TEST_F(SimDeviceTest, StopAndRestartOnTheSamePort) {
  Client c;
  ASSERT_NE(0u, Login(c));
  const uint16_t port = dev_->Port();
  dev_->Stop();
  EXPECT_FALSE(c.Recv());
  EXPECT_TRUE(c.closed());
  dev_->Stop();  // twice is harmless
  Client refused;
  // With the listening socket gone, loopback refuses the connection and Connect gives false.
  EXPECT_FALSE(refused.Connect(port));
  ASSERT_EQ(0, dev_->Start());
  EXPECT_EQ(port, dev_->Port());
  Client again;
  EXPECT_NE(0u, Login(again));
  EXPECT_EQ(3u, dev_->Recordings().size());
}

}  // namespace

namespace {

// Where a request's answer carries its values, for the reply-fault table.
struct FaultRequest {
  const char* what;
  simdevice::ReplyKind kind;
  const char* name;  // configuration name (reads and writes)
  uint16_t id;
  std::string body;
};

// The caller owns the tree and must delete it; null when the text does not parse.
cJSON* ParsedText(const Packet& p) { return cJSON_Parse(p.Text().c_str()); }

// The value the answer holds where the request's values go: the member of the name, the file
// list, or "Ret" for answers that carry nothing else.
const cJSON* ValueOf(const cJSON* root, const FaultRequest& r) {
  // The minute map falls under "Ret" as well, so the marks look up its "OPFileQuery" in root by
  // themselves. The pointer given back lies inside root and is gone once root is deleted; it is
  // null when root lacks the key.
  const char* key = r.kind == simdevice::ReplyKind::ConfigRead  ? r.name
                    : r.kind == simdevice::ReplyKind::FileQuery ? "OPFileQuery"
                                                                : "Ret";
  return cJSON_GetObjectItemCaseSensitive(root, key);
}

}  // namespace

// The reply-fault switch: every fault kind on every request kind spoils the answer the way the
// switch says (the raw client reads it apart from the device's codec); a spoiled write stores
// what it was sent (a refusal nothing); a slow answer waits, a cut link closes unanswered.
TEST_F(SimDeviceTest, ReplyFaultsSpoilEachRequestAsSaid) {
  simdevice::Options o;
  o.password = kPass;
  o.rsaBits = 1024;
  o.channels = 2;
  Start(o);
  const time_t now = time(nullptr);
  struct tm t {};
  localtime_r(&now, &t);
  char day[128];
  // The whole of today in local time, with the offsets of struct tm undone: tm_year 125 and tm_mon
  // 0 print as 2025-01. The text takes 65 characters of the 128.
  std::snprintf(day, sizeof day, "\"BeginTime\":\"%04d-%02d-%02d 00:00:00\",\"EndTime\":\"%04d-%02d-%02d 23:59:59\"",
                t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
  using K = simdevice::ReplyKind;
  const FaultRequest requests[] = {
      {"read", K::ConfigRead, "General.General", 1042, "{\"Name\":\"General.General\"}"},
      {"SystemInfo", K::ConfigRead, "SystemInfo", 1020, "{\"Name\":\"SystemInfo\"}"},
      {"per-channel list", K::ConfigRead, "Simplify.Encode", 1042, "{\"Name\":\"Simplify.Encode\"}"},
      {"write", K::ConfigWrite, "General.General", 1040,
       "{\"Name\":\"General.General\",\"General.General\":{\"OverWrite\":\"StopRecord\"}}"},
      {"PTZ", K::Ptz, "", 1400, "{\"Name\":\"OPPTZControl\",\"OPPTZControl\":{\"Command\":\"DirectionUp\"}}"},
      {"file query", K::FileQuery, "", 1440, "{\"Name\":\"OPFileQuery\",\"OPFileQuery\":{" + std::string(day) + ",\"Channel\":0}}"},
      {"minute map", K::MinuteMap, "", 1444,
       "{\"Name\":\"OPFileQuery\",\"OPFileQuery\":{" + std::string(day) + ",\"LowChannel\":1,\"HighChannel\":0}}"},
  };
  using F = simdevice::Fault;
  // Each fault's mark on an answer (p) to request r; the minute map is binary, the others JSON.
  struct Mark {
    F fault;
    std::function<bool(const Packet&, const FaultRequest&)> holds;
  };
  // Parses the answer, hands root and value to f and frees the tree. False when the text does not
  // parse, so with an f that is always true it answers just "is this JSON", which NotJson and NaN
  // use negated. The value is null when the member is absent.
  auto json = [](const Packet& p, const FaultRequest& r, const std::function<bool(const cJSON*, const cJSON*)>& f) {
    cJSON* root = ParsedText(p);
    const bool ok = root && f(root, ValueOf(root, r));
    cJSON_Delete(root);
    return ok;
  };
  auto isMap = [](const FaultRequest& r) { return r.kind == K::MinuteMap; };
  // Their answers hold no value besides Ret, so a fault falls on Ret or on the whole body.
  auto valueless = [](const FaultRequest& r) { return r.kind == K::ConfigWrite || r.kind == K::Ptz; };
  const Mark marks[] = {
      {F::NotJson, [&](const Packet& p, const FaultRequest& r) -> bool {
         // The text must not be empty, or a lost body would pass as broken JSON. A whole map is
         // binary and would not parse either, so for it a length under 728 bytes is asked as well.
         return !p.Text().empty() && !json(p, r, [](const cJSON*, const cJSON*) -> bool { return true; }) &&
                (!isMap(r) || p.body.size() < 728);
       }},
      {F::Missing, [&](const Packet& p, const FaultRequest& r) -> bool {
         return json(p, r, [&](const cJSON* root, const cJSON* v) -> bool {
           // The file list itself stays; it is the first entry that lacks its "FileName". For the
           // other kinds the value's own key is gone, which for writes and PTZ is "Ret".
           if (r.kind == K::FileQuery)
             return cJSON_IsArray(v) && v->child && !cJSON_GetObjectItemCaseSensitive(v->child, "FileName");
           if (isMap(r)) return !cJSON_GetObjectItemCaseSensitive(root, "OPFileQuery");
           return v == nullptr;
         });
       }},
      {F::Null, [&](const Packet& p, const FaultRequest& r) -> bool {
         return json(p, r, [&](const cJSON* root, const cJSON* v) -> bool {
           // cJSON_IsNull is false for an absent member, so this does not overlap with Missing.
           return cJSON_IsNull(isMap(r) ? cJSON_GetObjectItemCaseSensitive(root, "OPFileQuery") : v);
         });
       }},
      {F::EmptyObject, [&](const Packet& p, const FaultRequest& r) -> bool {
         if (valueless(r) || isMap(r)) return p.Text() == "{}";
         return json(p, r, [](const cJSON*, const cJSON* v) -> bool { return cJSON_IsObject(v) && !v->child; });
       }},
      {F::EmptyList, [&](const Packet& p, const FaultRequest& r) -> bool {
         if (valueless(r) || isMap(r)) return p.Text() == "[]";
         return json(p, r, [](const cJSON*, const cJSON* v) -> bool { return cJSON_IsArray(v) && !v->child; });
       }},
      {F::EmptyString, [&](const Packet& p, const FaultRequest& r) -> bool {
         if (isMap(r)) return p.body.empty();
         return json(p, r, [](const cJSON*, const cJSON* v) -> bool { return cJSON_IsString(v) && !*v->valuestring; });
       }},
      {F::WrongType, [&](const Packet& p, const FaultRequest& r) -> bool {
         // Numbers (in any form) as a text from which no reader reads a number.
         auto fraction = [](const cJSON* v) { return cJSON_IsString(v) && std::string(v->valuestring) == "none"; };
         return json(p, r, [&](const cJSON* root, const cJSON* v) -> bool {
           // Ret turns into true. The records below are checked for the swap in both directions: a
           // number has become the text "none" and a text has become a number.
           if (valueless(r)) return cJSON_IsTrue(v);
           if (isMap(r)) return cJSON_IsString(cJSON_GetObjectItemCaseSensitive(root, "OPFileQuery"));
           if (r.kind == K::FileQuery) return fraction(cJSON_GetObjectItemCaseSensitive(v->child, "FileLength"));
           if (std::string(r.name) == "Simplify.Encode")
             return fraction(cJSON_GetObjectItemCaseSensitive(
                 cJSON_GetObjectItemCaseSensitive(cJSON_GetObjectItemCaseSensitive(v->child, "MainFormat"), "Video"), "FPS"));
           const char* number = std::string(r.name) == "SystemInfo" ? "VideoInChannel" : "AutoLogout";
           const char* text = std::string(r.name) == "SystemInfo" ? "SerialNo" : "MachineName";
           return fraction(cJSON_GetObjectItemCaseSensitive(v, number)) && cJSON_IsNumber(cJSON_GetObjectItemCaseSensitive(v, text));
         });
       }},
      {F::OutOfRange, [&](const Packet& p, const FaultRequest& r) -> bool {
         if (isMap(r)) return p.body.size() > 23172;
         return json(p, r, [&](const cJSON*, const cJSON* v) -> bool {
           if (valueless(r)) return cJSON_IsNumber(v) && v->valuedouble < 0;
           if (r.kind == K::FileQuery)
           {
             // The "0x" word with a ninth digit before its eight: beyond 32 bits.
             const std::string f = cJSON_GetStringValue(cJSON_GetObjectItemCaseSensitive(v->child, "FileLength"));
             return f.size() == 11 && f.rfind("0x1", 0) == 0;
           }
           if (std::string(r.name) == "Simplify.Encode")
             return cJSON_GetObjectItemCaseSensitive(
                        cJSON_GetObjectItemCaseSensitive(cJSON_GetObjectItemCaseSensitive(v->child, "MainFormat"), "Video"), "FPS")
                        ->valuedouble == -1025;
           // Numbers move to -1000 minus their value, so the 2 channels read -1002. A "0x" text
           // gets a 1 before its eight digits instead: 0x00001D66 becomes 0x100001D66, past 32
           // bits.
           if (std::string(r.name) == "SystemInfo")
             return cJSON_GetObjectItemCaseSensitive(v, "VideoInChannel")->valuedouble == -1002 &&
                    std::string(cJSON_GetStringValue(cJSON_GetObjectItemCaseSensitive(v, "DeviceRunTime"))) == "0x100001D66";
           return cJSON_GetObjectItemCaseSensitive(v, "AutoLogout")->valuedouble == -1000;
         });
       }},
      {F::NaN, [&](const Packet& p, const FaultRequest& r) -> bool {
         // NaN is no JSON, so one such number makes the whole answer unreadable; the search for
         // the word tells this fault from NotJson.
         return p.Text().find("NaN") != std::string::npos && !json(p, r, [](const cJSON*, const cJSON*) -> bool { return true; });
       }},
      {F::ShortList, [&](const Packet& p, const FaultRequest& r) -> bool {
         if (isMap(r)) return p.body.size() == 364;
         return json(p, r, [&](const cJSON*, const cJSON* v) -> bool {
           if (std::string(r.name) == "Simplify.Encode") return cJSON_GetArraySize(v) == 1;
           if (r.kind == K::FileQuery) return cJSON_GetArraySize(v) == 3;  // nothing a client could tell: whole
           return p.Ret() == 100;  // no list to cut: answered as it is
         });
       }},
      {F::Refused, [&](const Packet& p, const FaultRequest& r) -> bool {
         // The rule gives no code, so 106 is the default. Except for the kinds where ValueOf finds
         // Ret itself, the value must be gone from a refusal.
         return p.Ret() == 106 && json(p, r, [&](const cJSON*, const cJSON* v) -> bool { return valueless(r) || isMap(r) || !v; });
       }},
  };
  Client c;
  // One login serves all rounds: a spoiled answer must leave link and session as they were.
  const uint32_t s = Login(c);
  ASSERT_NE(0u, s);
  uint32_t seq = 100;
  for (const FaultRequest& r : requests) {
    for (const Mark& m : marks) {
      SCOPED_TRACE(std::string(r.what) + " / " + simdevice::FaultName(m.fault));
      dev_->UpdateBehaviour([&](simdevice::Behaviour& b) {
        b.replyFaults.clear();
        b.SetReplyFault(r.kind, r.name, {m.fault});
      });
      // A copy of the record before the round. The writes put StopRecord into it, and without the
      // restore below the Refused round would find StopRecord from an earlier one.
      const std::string kept = dev_->GetConfig("General.General");
      auto p = Command(c, s, r.id, r.body, seq += 8);
      ASSERT_TRUE(p);
      EXPECT_TRUE(m.holds(*p, r)) << p->Text().substr(0, 400);
      if (r.kind == K::ConfigWrite) {
        // The device takes what it is sent, whatever its answer; only a refusal stores nothing.
        EXPECT_EQ(dev_->GetConfig("General.General").find("StopRecord") != std::string::npos, m.fault != F::Refused);
        dev_->SetConfig("General.General", kept);
      }
    }
  }
  // A rule for one name leaves the others; the plain name's rule holds for "X.[n]".
  dev_->UpdateBehaviour([&](simdevice::Behaviour& b) {
    b.replyFaults.clear();
    b.SetReplyFault(K::ConfigRead, "Record", {F::Null});
  });
  auto other = Command(c, s, 1042, "{\"Name\":\"General.General\"}", seq += 8);
  ASSERT_TRUE(other);
  EXPECT_NE(other->Member("General.General").find("OverWrite"), std::string::npos);
  auto channel = Command(c, s, 1042, "{\"Name\":\"Record.[1]\"}", seq += 8);
  ASSERT_TRUE(channel);
  EXPECT_EQ(channel->Member("Record.[1]"), "null");

  // Slow: the answer comes, later; cut: the link closes unanswered.
  dev_->UpdateBehaviour([&](simdevice::Behaviour& b) {
    b.replyFaults.clear();
    b.SetReplyFault(K::Ptz, "", {F::Slow, 106, 400});
  });
  // Sent without Command, which would wait for the answer at once and leave no chance to check the
  // first 100 ms.
  c.Send(1400, s, seq += 8, Json("{\"Name\":\"OPPTZControl\",\"SessionID\":\"" + SessionText(s) + "\"}"));
  EXPECT_FALSE(c.Recv(100)) << "not before its time";
  auto late = c.RecvId(1401);
  ASSERT_TRUE(late);
  EXPECT_EQ(late->Ret(), 100);
  dev_->UpdateBehaviour([&](simdevice::Behaviour& b) {
    b.replyFaults.clear();
    b.SetReplyFault(K::FileQuery, "", {F::Cut});
  });
  // Element 5 is the file query, so the order of the table matters here. Command is not used, as
  // it records a failure when no answer comes, and here none may.
  c.Send(1440, s, seq += 8, Json(requests[5].body));
  EXPECT_FALSE(c.Recv());
  EXPECT_TRUE(c.closed());
  // 7 requests times 11 marks make 77. More faults are set after the loop, hence at least and not
  // equal.
  EXPECT_GE(dev_->GetCounters().faultsServed, int(std::size(requests) * std::size(marks)));
}

// The number forms: every number of an answer as a JSON number, a decimal text or a "0x" text,
// or each member in one of them by a seeded choice that is the same at every answer; names,
// addresses and the session id keep their texts, and a fault spoils the numbers in their form.
// Other spellings of the numbers readers take, member by member; a member given twice; answers
// in GB 18030, and a write in GB 18030 read as the text it is.
TEST_F(SimDeviceTest, SpellingsAndGb18030) {
  simdevice::Options o;
  o.password = kPass;
  o.rsaBits = 1024;
  Start(o);
  dev_->SetConfig("General.General", "{\"AutoLogout\":25,\"LocalNo\":1,\"MachineName\":\"SimDevice\",\"OverWrite\":\"OverWrite\"}");
  // Comes after SetConfig, which writes "SimDevice" into MachineName and would undo the name. The
  // bytes are two characters of three bytes each in UTF-8.
  simdevice::NameDevice(*dev_, "\xe7\x9b\x91\xe6\x8e\xa7");
  Client c;
  const uint32_t s = Login(c);
  ASSERT_NE(0u, s);
  uint32_t seq = 100;
  // Each call replaces both switches, so the rules of an earlier read are gone. Gives the
  // formatted text, or an empty string when no answer came, in which the searches below find
  // nothing.
  auto read = [&](std::vector<simdevice::SpellingRule> rules, bool gb = false) {
    dev_->UpdateBehaviour([&](simdevice::Behaviour& b) {
      b.spellings = rules;
      b.gb18030 = gb;
    });
    auto p = Command(c, s, 1042, "{\"Name\":\"General.General\"}", seq += 8);
    return p ? p->Text() : std::string();
  };
  using Sp = simdevice::Spelling;
  // A rule is spelling, record, member; a part left empty covers all. Thus Plus alone turns 25
  // into "+25" and 1 into "+1", while a rule for AutoLogout leaves LocalNo as it is. UpperHex
  // writes 25 as 0X00000019. Boolean takes the 1 but not the 25. The last row names another record
  // and changes nothing.
  struct Case {
    std::vector<simdevice::SpellingRule> rules;
    const char* autoLogout;
    const char* localNo;
  } cases[] = {
      {{{Sp::Plus}}, "\"AutoLogout\":\t\"+25\"", "\"LocalNo\":\t\"+1\""},
      {{{Sp::BlankBefore, "General.General"}}, "\"AutoLogout\":\t\" 25\"", "\"LocalNo\":\t\" 1\""},
      {{{Sp::BlankAfter, "General.General", "AutoLogout"}}, "\"AutoLogout\":\t\"25 \"", "\"LocalNo\":\t1"},
      {{{Sp::Tail, "", "AutoLogout"}}, "\"AutoLogout\":\t\"25ab\"", "\"LocalNo\":\t1"},
      {{{Sp::UpperHex}}, "\"AutoLogout\":\t\"0X00000019\"", "\"LocalNo\":\t\"0X00000001\""},
      {{{Sp::Boolean}}, "\"AutoLogout\":\t25", "\"LocalNo\":\ttrue"},
      {{{Sp::Plus, "Other.Name"}}, "\"AutoLogout\":\t25", "\"LocalNo\":\t1"},
  };
  for (const Case& k : cases) {
    const std::string t = read(k.rules);
    EXPECT_NE(t.find(k.autoLogout), std::string::npos) << t;
    EXPECT_NE(t.find(k.localNo), std::string::npos) << t;
    EXPECT_NE(t.find("\"MachineName\":\t\"\xe7\x9b\x91\xe6\x8e\xa7\""), std::string::npos) << "a text keeps its form\n" << t;
  }
  // Twice: a value the device does not hold first, then its own.
  const std::string twice = read({{Sp::Twice, "General.General", "AutoLogout"}});
  // Searched in the text because a JSON lookup gives just one of two members with the same name.
  // The false value is 25 + 9000 and must come first.
  const size_t first = twice.find("\"AutoLogout\":\t9025"), second = twice.find("\"AutoLogout\":\t25");
  EXPECT_NE(first, std::string::npos) << twice;
  EXPECT_NE(second, std::string::npos) << twice;
  EXPECT_LT(first, second) << twice;
  // A rule for "Record" covers a channel's "Record.[0]".
  dev_->UpdateBehaviour([&](simdevice::Behaviour& b) { b.spellings = {{Sp::Twice, "Record", "PreRecord"}}; });
  auto rec = Command(c, s, 1042, "{\"Name\":\"Record.[0]\"}", seq += 8);
  ASSERT_TRUE(rec);
  EXPECT_NE(rec->Text().find("\"PreRecord\":\t9005"), std::string::npos) << rec->Text();
  // GB 18030: the name in its bytes.
  const std::string gb = read({}, true);
  EXPECT_NE(gb.find("\"MachineName\":\t\"\xbc\xe0\xbf\xd8\""), std::string::npos) << gb;
  // A write in GB 18030 is stored as the text it is.
  auto w = Command(c, s, 1040, "{\"Name\":\"General.General\",\"General.General\":{\"AutoLogout\":\"+25\",\"MachineName\":\"\xbc\xe0\"}}",
                   seq += 8);
  ASSERT_TRUE(w);
  // gb18030 is still on from the read above. The write's bytes bc e0 are the first character of
  // the name, and the store holds it in its three UTF-8 bytes.
  EXPECT_NE(dev_->GetConfig("General.General").find("\"MachineName\":\"\xe7\x9b\x91\""), std::string::npos) << dev_->GetConfig("General.General");
  // The device reads its own spelling back: "+25" stays 25 to it.
  const std::string again = read({{Sp::BlankAfter}});
  // Rests on the write above, which sent "+25": the device reads it as 25 and spells it anew with
  // the blank after, rather than passing the plus on.
  EXPECT_NE(again.find("\"AutoLogout\":\t\"25 \""), std::string::npos) << again;
  // The command line's words.
  simdevice::SpellingRule r;
  EXPECT_TRUE(simdevice::ParseSpelling("plus:Record", &r));
  EXPECT_EQ(r.spelling, Sp::Plus);
  EXPECT_EQ(r.config, "Record");
  EXPECT_TRUE(simdevice::ParseSpelling("tail:General.General/AutoLogout", &r));
  EXPECT_EQ(r.member, "AutoLogout");
  EXPECT_TRUE(simdevice::ParseSpelling("upper-hex", &r));
  // r still held a record from the parse before, so the empty config shows that a successful parse
  // resets it.
  EXPECT_EQ(r.config, "");
  // Refused are an empty text, an unknown word, a colon or slash with nothing after it, and a
  // capital letter, as case counts.
  for (const char* bad : {"", "sideways", "plus:", "plus:Record/", "Plus"}) EXPECT_FALSE(simdevice::ParseSpelling(bad, &r)) << bad;
}

TEST_F(SimDeviceTest, NumbersInEveryFormTheProtocolAllows) {
  simdevice::Options o;
  o.password = kPass;
  o.rsaBits = 1024;
  o.channels = 2;
  Start(o);
  Client c;
  const uint32_t s = Login(c);
  ASSERT_NE(0u, s);
  uint32_t seq = 100;
  using NF = simdevice::NumberForm;
  // Sets form and seed only, so a reply fault set before stays in force; the checks at the end
  // rely on that.
  auto read = [&](const char* name, NF form, uint32_t seed = 1) {
    dev_->UpdateBehaviour([&](simdevice::Behaviour& b) {
      b.numberForm = form;
      b.numberSeed = seed;
    });
    auto p = Command(c, s, 1042, std::string("{\"Name\":\"") + name + "\"}", seq += 8);
    return p ? p->Text() : std::string();
  };
  // Unlike Packet::Member it keeps the quotes of a text, so 34567 and "34567" come out different.
  // An absent member gives an empty string.
  auto member = [](const std::string& text, const char* name, const char* key) -> std::string {
    cJSON* root = cJSON_Parse(text.c_str());
    const cJSON* v = cJSON_GetObjectItemCaseSensitive(cJSON_GetObjectItemCaseSensitive(root, name), key);
    char* t = v ? cJSON_PrintUnformatted(v) : nullptr;
    std::string r = t ? t : "";
    cJSON_free(t);
    cJSON_Delete(root);
    return r;
  };
  // Expected JSON, quotes included. 34567 is 0x8707, and 0x1D66 is 7526. Ret becomes a text under
  // Decimal but stays a number under Hex.
  struct {
    NF form;
    const char* port;     // "TCPPort" 34567
    const char* runTime;  // SystemInfo "DeviceRunTime" 0x1D66
    const char* ret;
  } cases[] = {
      {NF::AsKept, "34567", "\"0x00001D66\"", "100"},
      {NF::Number, "34567", "7526", "100"},
      {NF::Decimal, "\"34567\"", "\"7526\"", "\"100\""},
      {NF::Hex, "\"0x00008707\"", "\"0x00001D66\"", "100"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(simdevice::NumberFormName(k.form));
    const std::string net = read("NetWork.NetCommon", k.form);
    EXPECT_EQ(member(net, "NetWork.NetCommon", "TCPPort"), k.port) << net;
    EXPECT_EQ(member(net, "NetWork.NetCommon", "HostIP"), "\"0x0100007F\"") << "an address keeps its text";
    EXPECT_EQ(member(net, "NetWork.NetCommon", "HostName"), "\"SimDevice\"");
    // Ret and SessionID lie at the top level, where member() cannot look, as it goes down into a
    // record first.
    cJSON* root = cJSON_Parse(net.c_str());
    char* ret = cJSON_PrintUnformatted(cJSON_GetObjectItemCaseSensitive(root, "Ret"));
    EXPECT_EQ(std::string(ret), k.ret);
    EXPECT_TRUE(cJSON_IsString(cJSON_GetObjectItemCaseSensitive(root, "SessionID")));
    cJSON_free(ret);
    cJSON_Delete(root);
    const std::string sys = read("SystemInfo", k.form);
    EXPECT_EQ(member(sys, "SystemInfo", "DeviceRunTime"), k.runTime) << sys;
    EXPECT_EQ(member(sys, "SystemInfo", "SerialNo"), "\"0123456789abcdef\"");
  }
  // The mix: the three forms among the members, each member's the same at every answer, and
  // another seed another mix.
  const std::string a = read("Simplify.Encode", NF::Mix, 7), b = read("Simplify.Encode", NF::Mix, 7);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, read("Simplify.Encode", NF::Mix, 8));
  EXPECT_NE(a.find("\"0x"), std::string::npos) << a;
  EXPECT_NE(a.find("\"2\""), std::string::npos) << a;  // GOP 2 of some stream as a decimal text
  // A fault spoils the numbers in their form: out of range in decimal texts, wrong kind in hex
  // (a text no reader reads a number from), out of range in "0x" texts with a ninth digit.
  dev_->UpdateBehaviour([&](simdevice::Behaviour& b) { b.SetReplyFault(simdevice::ReplyKind::ConfigRead, "", {simdevice::Fault::OutOfRange}); });
  // -1000 - 34567, written as a decimal text. A later SetReplyFault for the same kind and name
  // takes the place of the earlier one, so no clear is needed between these checks.
  EXPECT_EQ(member(read("NetWork.NetCommon", NF::Decimal), "NetWork.NetCommon", "TCPPort"), "\"-35567\"");
  dev_->UpdateBehaviour([&](simdevice::Behaviour& b) { b.SetReplyFault(simdevice::ReplyKind::ConfigRead, "", {simdevice::Fault::WrongType}); });
  EXPECT_EQ(member(read("NetWork.NetCommon", NF::Hex), "NetWork.NetCommon", "TCPPort"), "\"none\"");
  dev_->UpdateBehaviour([&](simdevice::Behaviour& b) { b.SetReplyFault(simdevice::ReplyKind::ConfigRead, "", {simdevice::Fault::OutOfRange}); });
  EXPECT_EQ(member(read("NetWork.NetCommon", NF::Hex), "NetWork.NetCommon", "TCPPort"), "\"0x100008707\"");
  // The command line's words.
  NF f = NF::AsKept;
  uint32_t seed = 1;
  EXPECT_TRUE(simdevice::ParseNumberForm("mix:42", &f, &seed));
  EXPECT_EQ(f, NF::Mix);
  EXPECT_EQ(seed, 42u);
  EXPECT_TRUE(simdevice::ParseNumberForm("hex", &f, &seed));
  EXPECT_EQ(f, NF::Hex);
  // hex takes no seed, and the seed of mix must be a number.
  EXPECT_FALSE(simdevice::ParseNumberForm("hex:3", &f, &seed));
  EXPECT_FALSE(simdevice::ParseNumberForm("octal", &f, &seed));
  EXPECT_FALSE(simdevice::ParseNumberForm("mix:x", &f, &seed));
}

// The command line's form of the switch.
TEST(SimDeviceFaultText, ParsesRulesAndRefusesOthers) {
  using F = simdevice::Fault;
  using K = simdevice::ReplyKind;
  // A text is a kind, an optional :name, then = and a fault with an optional :number. For refused
  // texts only ok counts and the other columns are fill-ins. An n of -1 means that no number is
  // given and none is checked.
  struct {
    const char* text;
    bool ok;
    K kind;
    const char* name;
    F fault;
    int n;  // ret, ms or count, as the fault takes it
  } cases[] = {
      {"read:General.General=empty-object", true, K::ConfigRead, "General.General", F::EmptyObject, -1},
      {"read=out-of-range", true, K::ConfigRead, "", F::OutOfRange, -1},
      {"write:General.General=not-json", true, K::ConfigWrite, "General.General", F::NotJson, -1},
      {"file-query=refused:106", true, K::FileQuery, "", F::Refused, 106},
      {"minute-map=short-list:100", true, K::MinuteMap, "", F::ShortList, 100},
      {"ptz=slow:2", true, K::Ptz, "", F::Slow, 2000},
      {"read:Simplify.Encode=short-list", true, K::ConfigRead, "Simplify.Encode", F::ShortList, -1},
      {"ptz:X=cut", false, K::Ptz, "", F::Off, 0},
      {"read=sideways", false, K::Ptz, "", F::Off, 0},
      {"talk=cut", false, K::Ptz, "", F::Off, 0},
      {"read=nan:3", false, K::Ptz, "", F::Off, 0},
      {"read=refused:x", false, K::Ptz, "", F::Off, 0},
      {"read", false, K::Ptz, "", F::Off, 0},
  };
  for (const auto& c : cases) {
    simdevice::ReplyFaultRule r;
    EXPECT_EQ(simdevice::ParseReplyFault(c.text, &r), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(r.request, c.kind) << c.text;
    EXPECT_EQ(r.name, c.name) << c.text;
    EXPECT_EQ(r.fault.kind, c.fault) << c.text;
    // The number lands in a field chosen by the fault: refused:106 in ret, short-list:100 in
    // count, slow:2 in ms as 2000, since the text gives seconds.
    if (c.n >= 0)
      EXPECT_EQ(c.fault == F::Refused ? r.fault.ret : c.fault == F::Slow ? r.fault.ms : r.fault.count, c.n) << c.text;
  }
}
